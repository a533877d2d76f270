// The boxes of a HEIF file that the reader follows itself, beside libheif:
// the primary item, the items' types, properties and references, and where
// an item's data lies. Views into the file's bytes; every read is bounded
// by the box it is in, and a box that cannot be followed gives nothing.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

namespace vcl::heif {

struct Box {
    std::string_view type;
    std::string_view whole;    // header included
    std::string_view content;  // after the header (and, of a full box, not past its version and flags)
};

// The box at the front of `rest`, taken off it; none at the end or when
// its size does not fit.
std::optional<Box> NextBox(std::string_view& rest);
// The first box of that type among the boxes.
std::optional<Box> FindBox(std::string_view boxes, std::string_view type);

uint32_t BigEndian(std::string_view bytes, size_t at, int count);

// Where an item's data lies: one extent in the file (construction method
// 0) or in the meta box's idat (1).
struct Location {
    int method = 0;
    uint64_t offset = 0, length = 0;
};

struct Meta {
    Box box;                        // the top-level meta box
    std::string_view children;      // its boxes
    uint32_t primary = 0;
    std::vector<Box> properties;    // ipco's, in order: property i is properties[i - 1]
    std::map<uint32_t, std::vector<uint32_t>> associations;  // ipma: an item's property indexes, in order
    std::map<uint32_t, std::string_view> types;              // iinf: an item's type
    std::map<uint32_t, Location> locations;                  // iloc, of items in one extent
    std::optional<Box> idat;

    // The item's first property of that type.
    std::optional<Box> Property(uint32_t item, std::string_view type) const;
    // The items that `from` refers to by references of that type, in order.
    std::vector<uint32_t> References(std::string_view type, uint32_t from) const;
    // The item's data; empty when it does not lie whole in the file or idat.
    std::string_view Data(std::string_view file, uint32_t item) const;
};

std::optional<Meta> ReadMeta(std::string_view file);

}  // namespace vcl::heif
