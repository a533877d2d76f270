// HEIF files at the level of their boxes: a file's items, their properties
// and references read into plain structs that can be edited, and written
// back as one file laid out as phones lay theirs out. Reads what libheif's
// writer lays out; anything it cannot follow raises std::runtime_error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testpictures {

// A property box associated with an item: the whole box, header included.
struct HeifProperty {
    std::string box;
    bool essential = false;
    std::string Type() const { return box.substr(4, 4); }
};

struct HeifItem {
    uint32_t id = 0;
    std::string type;  // "hvc1", "av01", "grid", "Exif"
    bool hidden = false;  // not to be shown on its own, as a grid's tiles
    std::vector<HeifProperty> properties;  // in their order of association
    std::string data;
    bool inIdat = false;  // kept in the meta box's idat rather than in mdat
};

// An iref entry: `from` refers to each of `to` in order.
struct HeifReference {
    std::string type;  // "dimg", "auxl", "cdsc", "thmb"
    uint32_t from = 0;
    std::vector<uint32_t> to;
};

struct HeifStructure {
    std::string majorBrand;
    std::vector<std::string> compatibleBrands;
    uint32_t primary = 0;
    std::vector<HeifItem> items;
    std::vector<HeifReference> references;

    HeifItem& Item(uint32_t id);
    const HeifItem& Item(uint32_t id) const;
    HeifItem& Primary() { return Item(primary); }
    uint32_t UnusedId() const;
};

HeifStructure ParseHeif(const std::string& file);

// ftyp, then meta (hdlr, pitm, iinf, iref, iprp with the properties
// shared by items written once, idat, iloc), then mdat.
std::string Assemble(const HeifStructure& structure);

std::string Box(const std::string& type, const std::string& content);
std::string FullBox(const std::string& type, uint8_t version, uint32_t flags, const std::string& content);
void PutBigEndian(std::string& out, uint64_t value, int bytes);

// The item's first property of that type, or null.
const HeifProperty* PropertyOf(const HeifItem& item, const std::string& type);

// Associates the property with the item where the format wants it:
// descriptive properties before the transformative ones, and those in the
// order clap, irot, imir.
void Associate(HeifItem& item, const HeifProperty& property);

}  // namespace testpictures
