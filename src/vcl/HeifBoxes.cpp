// Reading the boxes of a HEIF file's meta box.
#include "vcl/HeifBoxes.h"

namespace vcl::heif {

namespace {

// Reads big-endian numbers off the front of a box's content; once a read
// runs past its end, every read gives 0 and Ok() is false.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    uint64_t Read(int count) {
        // An iloc box may give a field a width of zero bytes; such a field reads as 0 without
        // counting as a failure, even at the end of the content.
        if (count == 0) return 0;
        if (!ok_ || at_ + size_t(count) > bytes_.size()) {
            ok_ = false;
            return 0;
        }
        uint64_t value = 0;
        // The cast to uint8_t matters where char is signed: a byte such as 0xFF would otherwise
        // sign-extend and set all the higher bits. The bytes 01 2C give 1 << 8 | 0x2C = 300.
        for (int i = 0; i < count; ++i) value = value << 8 | uint8_t(bytes_[at_ + size_t(i)]);
        at_ += size_t(count);
        return value;
    }
    std::string_view Rest() const { return ok_ ? bytes_.substr(at_) : std::string_view(); }
    bool Ok() const { return ok_; }

private:
    std::string_view bytes_;
    size_t at_ = 0;
    bool ok_ = true;
};

// Maps item ids to the four-letter types in their infe entries. The types are views into the box,
// and a later entry with the same id replaces an earlier one.
std::map<uint32_t, std::string_view> ItemTypes(std::string_view iinf) {
    std::map<uint32_t, std::string_view> types;
    Reader reader(iinf);
    const uint64_t version = reader.Read(1);
    reader.Read(3);
    reader.Read(version == 0 ? 2 : 4);  // the entry count: the boxes say it
    std::string_view entries = reader.Rest();
    while (const std::optional<Box> infe = NextBox(entries)) {
        if (infe->type != "infe") continue;
        Reader entry(infe->content);
        const uint64_t entryVersion = entry.Read(1);
        entry.Read(3);
        // Entries before version 2 have no four-letter type field, so their items stay out of the
        // map. Version 2 has a 16-bit id, later ones a 32-bit id.
        if (entryVersion < 2) continue;
        const uint32_t id = uint32_t(entry.Read(entryVersion == 2 ? 2 : 4));
        // Steps over the protection index, which lies between the id and the type.
        entry.Read(2);
        const std::string_view rest = entry.Rest();
        if (entry.Ok() && rest.size() >= 4) types[id] = rest.substr(0, 4);
    }
    return types;
}

std::map<uint32_t, Location> Locations(std::string_view iloc) {
    std::map<uint32_t, Location> locations;
    Reader reader(iloc);
    const uint64_t version = reader.Read(1);
    reader.Read(3);
    const uint64_t sizes = reader.Read(2);
    // Each four bits give a field's width in bytes: 0x4440 means 4 for offsets, 4 for lengths, 4
    // for base offsets and no extent index. Version 0 has no index field, so its lowest four bits
    // are ignored.
    const int offsetSize = int(sizes >> 12 & 0xF), lengthSize = int(sizes >> 8 & 0xF);
    const int baseOffsetSize = int(sizes >> 4 & 0xF), indexSize = version >= 1 ? int(sizes & 0xF) : 0;
    const uint64_t count = reader.Read(version < 2 ? 2 : 4);
    // The count comes from the file and may be far larger than the box can hold; Ok() ends the
    // loop soon after the bytes run out.
    for (uint64_t i = 0; i < count && reader.Ok(); ++i) {
        const uint32_t id = uint32_t(reader.Read(version < 2 ? 2 : 4));
        Location location;
        if (version >= 1) location.method = int(reader.Read(2) & 0xF);
        reader.Read(2);  // the data reference index: this file
        const uint64_t base = reader.Read(baseOffsetSize);
        const uint64_t extents = reader.Read(2);
        // Every extent is read, even of an item that will not be kept, because the next item's
        // entry starts only after the last one. The location then holds the last extent, which is
        // the whole item only when there is exactly one.
        for (uint64_t e = 0; e < extents; ++e) {
            reader.Read(indexSize);
            location.offset = base + reader.Read(offsetSize);
            location.length = reader.Read(lengthSize);
        }
        if (reader.Ok() && extents == 1) locations[id] = location;
    }
    return locations;
}

std::map<uint32_t, std::vector<uint32_t>> Associations(std::string_view ipma) {
    std::map<uint32_t, std::vector<uint32_t>> associations;
    Reader reader(ipma);
    const uint64_t version = reader.Read(1);
    const bool wideIndexes = (reader.Read(3) & 1) != 0;
    for (uint64_t entries = reader.Read(4); entries > 0 && reader.Ok(); --entries) {
        const uint32_t id = uint32_t(reader.Read(version < 1 ? 2 : 4));
        for (uint64_t count = reader.Read(1); count > 0; --count) {
            // The top bit marks a property as essential and is not part of the index, so it is
            // masked off: in the one-byte form 0x83 is index 3.
            const uint64_t index = reader.Read(wideIndexes ? 2 : 1) & (wideIndexes ? 0x7FFF : 0x7F);
            // Without the check, a box cut short would add a 0 for each index it promises but
            // lacks.
            if (reader.Ok()) associations[id].push_back(uint32_t(index));
        }
    }
    return associations;
}

}  // namespace

// Does no bounds check: the caller must know that at + count lies within the bytes. The result has
// 32 bits, so count may be at most 4.
uint32_t BigEndian(std::string_view bytes, size_t at, int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 8 | uint8_t(bytes[at + size_t(i)]);
    return value;
}

// On failure `rest` is left as it was and the caller's loop ends there, so boxes behind a
// malformed one are not reached.
std::optional<Box> NextBox(std::string_view& rest) {
    if (rest.size() < 8) return std::nullopt;
    uint64_t size = BigEndian(rest, 0, 4);
    size_t header = 8;
    // A size of 1 means that the real size follows the type as 64 bits, making the header 16
    // bytes; a size of 0 means that the box runs to the end of `rest`.
    if (size == 1) {
        if (rest.size() < 16) return std::nullopt;
        size = uint64_t(BigEndian(rest, 8, 4)) << 32 | BigEndian(rest, 12, 4);
        header = 16;
    } else if (size == 0) {
        size = rest.size();
    }
    // The size counts the header too, so a smaller one would make the content's length wrap
    // around. It also ensures that each box takes at least 8 bytes off `rest`, so loops over
    // NextBox come to an end.
    if (size < header || size > rest.size()) return std::nullopt;
    const Box box{rest.substr(4, 4), rest.substr(0, size_t(size)), rest.substr(header, size_t(size) - header)};
    rest.remove_prefix(size_t(size));
    return box;
}

std::optional<Box> FindBox(std::string_view boxes, std::string_view type) {
    while (const std::optional<Box> box = NextBox(boxes))
        if (box->type == type) return box;
    return std::nullopt;
}

// Needs a meta box with pitm and iprp in it; without iinf, iloc or idat the matching members just
// stay empty. What it returns views `file`, whose bytes must outlive it.
std::optional<Meta> ReadMeta(std::string_view file) {
    const std::optional<Box> box = FindBox(file, "meta");
    if (!box || box->content.size() < 4) return std::nullopt;
    Meta meta{*box, box->content.substr(4), 0, {}, {}, {}, {}, std::nullopt};
    const std::optional<Box> pitm = FindBox(meta.children, "pitm");
    const std::optional<Box> iprp = FindBox(meta.children, "iprp");
    if (!pitm || !iprp || pitm->content.size() < 6) return std::nullopt;
    // After 4 bytes of version and flags, version 0 holds a 16-bit id, which the size check above
    // covers. Later versions hold 32 bits and need 8 bytes; a shorter one leaves the primary item
    // 0.
    meta.primary = pitm->content[0] == 0 ? BigEndian(pitm->content, 4, 2)
                   : pitm->content.size() >= 8 ? BigEndian(pitm->content, 4, 4)
                                               : 0;
    std::string_view properties = iprp->content;
    while (const std::optional<Box> child = NextBox(properties)) {
        if (child->type == "ipco") {
            std::string_view ipco = child->content;
            while (const std::optional<Box> property = NextBox(ipco)) meta.properties.push_back(*property);
        } else if (child->type == "ipma") {
            // There may be several ipma boxes, so an item's indexes are appended to those already
            // found. They are resolved only on lookup, so ipma may also come before ipco.
            for (auto& [id, indexes] : Associations(child->content))
                meta.associations[id].insert(meta.associations[id].end(), indexes.begin(), indexes.end());
        }
    }
    if (const std::optional<Box> iinf = FindBox(meta.children, "iinf")) meta.types = ItemTypes(iinf->content);
    if (const std::optional<Box> iloc = FindBox(meta.children, "iloc")) meta.locations = Locations(iloc->content);
    meta.idat = FindBox(meta.children, "idat");
    return meta;
}

// Indexes count from 1, and 0 stands for no property; those outside the list are passed over.
std::optional<Box> Meta::Property(uint32_t item, std::string_view type) const {
    const auto found = associations.find(item);
    if (found == associations.end()) return std::nullopt;
    for (const uint32_t index : found->second)
        if (index > 0 && index <= properties.size() && properties[index - 1].type == type) return properties[index - 1];
    return std::nullopt;
}

std::vector<uint32_t> Meta::References(std::string_view type, uint32_t from) const {
    const std::optional<Box> iref = FindBox(children, "iref");
    if (!iref || iref->content.size() < 4) return {};
    const int idBytes = iref->content[0] == 0 ? 2 : 4;
    std::string_view references = iref->content.substr(4);
    while (const std::optional<Box> reference = NextBox(references)) {
        Reader reader(reference->content);
        // The type is compared first, so the id is read only from a matching reference, which
        // leaves the reader at the count.
        if (reference->type != type || reader.Read(idBytes) != from) continue;
        std::vector<uint32_t> to;
        for (uint64_t count = reader.Read(2); count > 0 && reader.Ok(); --count)
            to.push_back(uint32_t(reader.Read(idBytes)));
        // A list cut short is dropped whole, so that a caller does not take part of it for all.
        return reader.Ok() ? to : std::vector<uint32_t>{};
    }
    return {};
}

std::string_view Meta::Data(std::string_view file, uint32_t item) const {
    const auto found = locations.find(item);
    if (found == locations.end()) return {};
    const Location& location = found->second;
    const std::string_view in = location.method == 0 ? file : location.method == 1 && idat ? idat->content : "";
    // Comparing with what remains after the offset avoids the overflow that offset + length could
    // have: with 100 bytes, offset 90 and length 20, 20 > 10 gives nothing.
    if (location.offset > in.size() || location.length > in.size() - location.offset) return {};
    return in.substr(size_t(location.offset), size_t(location.length));
}

}  // namespace vcl::heif
