/*
 * Takes a HEIF file apart into a HeifStructure and writes such a structure out as a file again.
 * ParseHeif walks the boxes with bounded Readers, gathers locations, properties and associations,
 * and joins them to the items only at the end, since the boxes may come in any order. Assemble has
 * MetaBox lay out the meta box and gather the items' bytes, twice, because the offsets depend on
 * the size of the box that holds them. Writing uses fixed forms (16-bit ids, 32-bit offsets, one
 * extent an item), so a file read and written again may differ in its bytes. Malformed input
 * raises std::runtime_error.
 */
#include "tools/HeifBoxes.h"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace testpictures {

namespace {

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error("HEIF boxes: " + what); }

// Reads numbers and boxes from bytes[at, end).
struct Reader {
    const std::string& bytes;
    size_t at, end;

    bool More() const { return at < end; }
    // Big endian. A size of 0 reads nothing and gives 0, which ReadLocations relies on for fields
    // that a file leaves out.
    uint64_t Number(int size) {
        // at never passes end, so the subtraction cannot wrap, whereas at + size could.
        if (end - at < size_t(size)) Fail("a box ends too soon");
        uint64_t value = 0;
        for (int i = 0; i < size; ++i) value = value << 8 | uint8_t(bytes[at++]);
        return value;
    }
    std::string Text(size_t size) {
        if (end - at < size) Fail("a box ends too soon");
        at += size;
        return bytes.substr(at - size, size);
    }
};

// One box: its type and content, which a Reader reads.
struct Span {
    std::string type;
    size_t begin, content, end;
    // The Reader keeps a reference to the bytes, so they must outlive it.
    Reader In(const std::string& bytes) const { return {bytes, content, end}; }
};

Span NextBox(Reader& r) {
    Span box{};
    box.begin = r.at;
    uint64_t size = r.Number(4);
    box.type = r.Text(4);
    // A size of 1 means that the real size follows the type in 8 bytes; 0 means that the box runs
    // to the end of what encloses it.
    if (size == 1) size = r.Number(8);
    if (size == 0) size = r.end - box.begin;
    // The size counts the header, so one smaller than the header just read is refused, as is one
    // that reaches past the enclosing box. This also makes each call move forward, so loops over
    // boxes end.
    if (size < r.at - box.begin || size > r.end - box.begin) Fail("the " + box.type + " box's size is wrong");
    box.content = r.at;
    // Leaves the reader behind the whole box, whether or not its content is read; unknown boxes
    // are skipped that way.
    box.end = r.at = box.begin + size_t(size);
    return box;
}

struct FullHeader {
    unsigned version;
    uint32_t flags;
};
FullHeader ReadFullHeader(Reader& r) {
    // One word holds both: 0x02000001 is version 2 with flags 1.
    const uint32_t word = uint32_t(r.Number(4));
    return {word >> 24, word & 0xFFFFFF};
}

// Where an item's bytes lie, as its iloc entry says.
struct Location {
    unsigned method = 0;  // 0: in the file, 1: in idat
    std::vector<std::pair<uint64_t, uint64_t>> extents;  // offset (base included), length
};

std::map<uint32_t, Location> ReadLocations(Reader r) {
    const FullHeader header = ReadFullHeader(r);
    const unsigned sizes = unsigned(r.Number(2));
    // Four bits for each field width in bytes: 0x4400, which MetaBox writes, means offsets and
    // lengths of 4 bytes and no base offset. The last four bits are an index width only from
    // version 1 on.
    const int offsetSize = int(sizes >> 12), lengthSize = int(sizes >> 8 & 15), baseSize = int(sizes >> 4 & 15);
    const int indexSize = header.version >= 1 ? int(sizes & 15) : 0;
    const int idSize = header.version < 2 ? 2 : 4;
    std::map<uint32_t, Location> locations;
    for (uint64_t count = r.Number(idSize), i = 0; i < count; ++i) {
        const uint32_t id = uint32_t(r.Number(idSize));
        Location& location = locations[id];
        if (header.version >= 1) location.method = unsigned(r.Number(2) & 15);
        r.Number(2);  // data reference index
        const uint64_t base = r.Number(baseSize);
        for (uint64_t extents = r.Number(2), e = 0; e < extents; ++e) {
            r.Number(indexSize);
            const uint64_t offset = r.Number(offsetSize);
            location.extents.push_back({base + offset, r.Number(lengthSize)});
        }
    }
    return locations;
}

void ReadItemInfos(Reader r, HeifStructure& structure) {
    const FullHeader header = ReadFullHeader(r);
    // The count is passed over, as the loop runs to the end of the box.
    r.Number(header.version == 0 ? 2 : 4);
    while (r.More()) {
        const Span box = NextBox(r);
        if (box.type != "infe") continue;
        Reader infe = box.In(r.bytes);
        const FullHeader entry = ReadFullHeader(infe);
        // Entries of versions 0 and 1 carry no four-character item type.
        if (entry.version < 2) Fail("an item info entry older than version 2");
        HeifItem item;
        item.id = uint32_t(infe.Number(entry.version == 2 ? 2 : 4));
        infe.Number(2);  // protection index
        item.type = infe.Text(4);
        item.hidden = entry.flags & 1;
        structure.items.push_back(item);
    }
}

std::map<uint32_t, std::vector<std::pair<unsigned, bool>>> ReadAssociations(Reader r) {
    const FullHeader header = ReadFullHeader(r);
    std::map<uint32_t, std::vector<std::pair<unsigned, bool>>> associations;
    for (uint64_t count = r.Number(4), i = 0; i < count; ++i) {
        auto& list = associations[uint32_t(r.Number(header.version < 1 ? 2 : 4))];
        for (uint64_t n = r.Number(1), a = 0; a < n; ++a) {
            const bool wide = header.flags & 1;
            // The top bit marks the property as essential and the rest is its index: 0x83 is
            // property 3, essential, as is 0x8003 in the wide form.
            const uint64_t value = r.Number(wide ? 2 : 1), top = wide ? 0x8000 : 0x80;
            list.push_back({unsigned(value & (top - 1)), (value & top) != 0});
        }
    }
    return associations;
}

void ReadReferences(Reader r, HeifStructure& structure) {
    const int idSize = ReadFullHeader(r).version == 0 ? 2 : 4;
    while (r.More()) {
        const Span box = NextBox(r);
        Reader entry = box.In(r.bytes);
        HeifReference reference{box.type, uint32_t(entry.Number(idSize)), {}};
        for (uint64_t count = entry.Number(2), i = 0; i < count; ++i)
            reference.to.push_back(uint32_t(entry.Number(idSize)));
        structure.references.push_back(reference);
    }
}

std::string DataAt(const std::string& file, const Location& location, const Span& idat) {
    std::string data;
    for (auto [offset, length] : location.extents) {
        // Offsets count from idat's content for method 1 and from the start of the file for method
        // 0.
        const size_t start = location.method == 1 ? idat.content : 0,
                     end = location.method == 1 ? idat.end : file.size();
        // Compared by subtraction, in this order, so that huge 64-bit offsets or lengths cannot
        // wrap around and pass.
        if (location.method > 1 || offset > end - start || length > end - start - offset)
            Fail("an item's data out of reach");
        // A length of 0 stands for everything from the offset to the end of the file or of idat.
        data += file.substr(start + offset, length ? length : end - start - offset);
    }
    return data;
}

std::string BigEndian(uint64_t value, int bytes) {
    std::string out;
    PutBigEndian(out, value, bytes);
    return out;
}

// The box versions written here hold item ids in two bytes, so a larger id must fail instead of
// being cut.
uint16_t Id16(uint32_t id) {
    if (id > 0xFFFF) Fail("an item id beyond 16 bits");
    return uint16_t(id);
}

// Where a property goes among an item's: the descriptive ones first, then
// the transformative ones in the order that the format sets.
int Rank(const std::string& type) {
    if (type == "clap") return 1;
    if (type == "irot") return 2;
    if (type == "imir") return 3;
    return 0;
}

struct Meta {
    std::string box;
    std::string idat;  // the items' bytes kept in idat
    std::string mdat;  // and those kept in mdat
};

std::string ItemInfos(const HeifStructure& structure) {
    std::string entries = BigEndian(structure.items.size(), 2);
    for (const HeifItem& item : structure.items)
        entries += FullBox("infe", 2, item.hidden ? 1 : 0,
                           BigEndian(Id16(item.id), 2) + BigEndian(0, 2) + item.type + std::string(1, '\0'));
    return FullBox("iinf", 0, 0, entries);
}

std::string References(const HeifStructure& structure) {
    std::string references;
    for (const HeifReference& reference : structure.references) {
        std::string entry = BigEndian(Id16(reference.from), 2) + BigEndian(reference.to.size(), 2);
        for (uint32_t to : reference.to) entry += BigEndian(Id16(to), 2);
        references += Box(reference.type, entry);
    }
    return references.empty() ? std::string() : FullBox("iref", 0, 0, references);
}

// ipco with each distinct property once, and ipma pointing into it.
std::string Properties(const HeifStructure& structure) {
    std::vector<std::string> boxes;
    std::string associations;
    uint32_t associated = 0;
    for (const HeifItem& item : structure.items) {
        if (item.properties.empty()) continue;
        ++associated;
        associations += BigEndian(Id16(item.id), 2) + BigEndian(item.properties.size(), 1);
        for (const HeifProperty& property : item.properties) {
            // Equal means the same bytes, header included, so items with identical properties
            // share one entry in ipco.
            auto at = std::find(boxes.begin(), boxes.end(), property.box);
            if (at == boxes.end()) at = boxes.insert(at, property.box);
            // Indexes count from 1, as 0 means no property in ipma. The third distinct property,
            // if essential, is written as 0x83.
            const uint64_t index = uint64_t(at - boxes.begin()) + 1;
            if (index > 0x7F) Fail("more properties than ipma's short indexes reach");
            associations += BigEndian(index | (property.essential ? 0x80 : 0), 1);
        }
    }
    std::string ipco;
    for (const std::string& box : boxes) ipco += box;
    return Box("iprp", Box("ipco", ipco) + FullBox("ipma", 0, 0, BigEndian(associated, 4) + associations));
}

// The meta box with the items' offsets counted from `mdatData`, where the
// bytes of mdat's first item will be in the file.
Meta MetaBox(const HeifStructure& structure, uint64_t mdatData) {
    Meta meta;
    std::string locations = BigEndian(0x4400, 2) + BigEndian(structure.items.size(), 2);
    for (const HeifItem& item : structure.items) {
        std::string& store = item.inIdat ? meta.idat : meta.mdat;
        // Taken before the item's data is appended, so it is where that data begins. With mdatData
        // at 500 and a first item of 120 bytes in mdat, the next one there starts at 620; offsets
        // in idat start from 0.
        const uint64_t offset = item.inIdat ? store.size() : mdatData + store.size();
        if (offset + item.data.size() > 0xFFFFFFFF) Fail("a file beyond 32-bit offsets");
        // The fields are the id, the construction method, data reference 0 (this file), a count of
        // one extent, then its offset and length.
        locations += BigEndian(Id16(item.id), 2) + BigEndian(item.inIdat ? 1 : 0, 2) + BigEndian(0, 2) +
                     BigEndian(1, 2) + BigEndian(offset, 4) + BigEndian(item.data.size(), 4);
        store += item.data;
    }
    const std::string handler = BigEndian(0, 4) + "pict" + std::string(12, '\0') + std::string(1, '\0');
    // iloc is written as version 1 because version 0 has no construction method and could not
    // point into idat.
    meta.box = FullBox("meta", 0, 0,
                       FullBox("hdlr", 0, 0, handler) + FullBox("pitm", 0, 0, BigEndian(Id16(structure.primary), 2)) +
                           ItemInfos(structure) + References(structure) + Properties(structure) +
                           (meta.idat.empty() ? std::string() : Box("idat", meta.idat)) +
                           FullBox("iloc", 1, 0, locations));
    return meta;
}

}  // namespace

// Shares the search of the const overload; casting const away is sound since this structure is not
// const itself.
HeifItem& HeifStructure::Item(uint32_t id) {
    return const_cast<HeifItem&>(static_cast<const HeifStructure&>(*this).Item(id));
}

const HeifItem& HeifStructure::Item(uint32_t id) const {
    for (const HeifItem& item : items)
        if (item.id == id) return item;
    Fail("no item " + std::to_string(id));
}

// One above the highest id, without filling gaps: ids 3 and 7 give 8, no items give 1.
uint32_t HeifStructure::UnusedId() const {
    uint32_t id = 0;
    for (const HeifItem& item : items) id = std::max(id, item.id);
    return id + 1;
}

HeifStructure ParseHeif(const std::string& file) {
    HeifStructure structure;
    Reader top{file, 0, file.size()};
    Span meta{}, idat{};
    std::map<uint32_t, Location> locations;
    std::vector<std::string> properties;
    std::map<uint32_t, std::vector<std::pair<unsigned, bool>>> associations;
    while (top.More()) {
        const Span box = NextBox(top);
        if (box.type == "ftyp") {
            Reader r = box.In(file);
            structure.majorBrand = r.Text(4);
            r.Number(4);
            while (r.More()) structure.compatibleBrands.push_back(r.Text(4));
        }
        if (box.type == "meta") meta = box;
    }
    if (meta.type.empty()) Fail("no meta box");
    Reader inMeta = meta.In(file);
    // meta is a full box: its version and flags must be read before its children.
    ReadFullHeader(inMeta);
    while (inMeta.More()) {
        const Span box = NextBox(inMeta);
        Reader r = box.In(file);
        // The header is read while the argument is worked out, so Number then starts at the id
        // itself.
        if (box.type == "pitm") structure.primary = uint32_t(r.Number(ReadFullHeader(r).version == 0 ? 2 : 4));
        if (box.type == "iinf") ReadItemInfos(r, structure);
        if (box.type == "iloc") locations = ReadLocations(r);
        if (box.type == "iref") ReadReferences(r, structure);
        if (box.type == "idat") idat = box;
        if (box.type != "iprp") continue;
        while (r.More()) {
            const Span child = NextBox(r);
            Reader c = child.In(file);
            if (child.type == "ipma") associations = ReadAssociations(c);
            if (child.type != "ipco") continue;
            while (c.More()) {
                const Span property = NextBox(c);
                // Kept whole, header included, so that Properties can compare it and write it back
                // unchanged.
                properties.push_back(file.substr(property.begin, property.end - property.begin));
            }
        }
    }
    // Only now are all tables complete. An item without an iloc entry gets an empty location and
    // so no data; one without associations gets no properties.
    for (HeifItem& item : structure.items) {
        item.inIdat = locations[item.id].method == 1;
        item.data = DataAt(file, locations[item.id], idat);
        for (auto [index, essential] : associations[item.id]) {
            if (index == 0 || index > properties.size()) Fail("a property index beyond ipco");
            item.properties.push_back({properties[index - 1], essential});
        }
    }
    return structure;
}

std::string Assemble(const HeifStructure& structure) {
    std::string ftyp = structure.majorBrand + BigEndian(0, 4);
    for (const std::string& brand : structure.compatibleBrands) ftyp += brand;
    ftyp = Box("ftyp", ftyp);
    // Offsets take four bytes whatever their value, so the size found with a start of 0 holds for
    // the second pass too. The 8 is mdat's own header: with 24 bytes of ftyp and 400 of meta, the
    // data begins at 432.
    const size_t metaSize = MetaBox(structure, 0).box.size();
    const Meta meta = MetaBox(structure, ftyp.size() + metaSize + 8);
    return ftyp + meta.box + Box("mdat", meta.mdat);
}

std::string Box(const std::string& type, const std::string& content) {
    return BigEndian(content.size() + 8, 4) + type + content;
}

std::string FullBox(const std::string& type, uint8_t version, uint32_t flags, const std::string& content) {
    return Box(type, BigEndian(uint32_t(version) << 24 | flags, 4) + content);
}

// Writes the lowest `bytes` bytes, highest first: 0x1234 in two bytes is 12 34. Higher bits are
// dropped, so callers must check the range.
void PutBigEndian(std::string& out, uint64_t value, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) out += char((value >> shift) & 0xFF);
}

// Gives the first match, or null if there is none. The pointer leads into the item's own list and
// may dangle after Associate adds to it.
const HeifProperty* PropertyOf(const HeifItem& item, const std::string& type) {
    for (const HeifProperty& property : item.properties)
        if (property.Type() == type) return &property;
    return nullptr;
}

void Associate(HeifItem& item, const HeifProperty& property) {
    item.properties.push_back(property);
    // A stable sort keeps properties of equal rank in the order added: a clap added to an item
    // that has an irot goes before it but after the descriptive ones.
    std::stable_sort(item.properties.begin(), item.properties.end(),
                     [](const HeifProperty& a, const HeifProperty& b) { return Rank(a.Type()) < Rank(b.Type()); });
}

}  // namespace testpictures
