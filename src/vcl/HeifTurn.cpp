// The irot and imir properties of a HEIF file's primary image.
#include "vcl/HeifTurn.h"

#include <cstdint>
#include <vector>

namespace vcl {

namespace {

uint32_t BigEndian(std::string_view bytes, size_t at, int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 8 | uint8_t(bytes[at + size_t(i)]);
    return value;
}

// The boxes one after another in `rest`, each taken off its front.
struct Box {
    std::string_view type, content;
};

std::optional<Box> NextBox(std::string_view& rest) {
    if (rest.size() < 8) return std::nullopt;
    uint64_t size = BigEndian(rest, 0, 4);
    size_t header = 8;
    if (size == 1) {
        if (rest.size() < 16) return std::nullopt;
        size = uint64_t(BigEndian(rest, 8, 4)) << 32 | BigEndian(rest, 12, 4);
        header = 16;
    } else if (size == 0) {
        size = rest.size();
    }
    if (size < header || size > rest.size()) return std::nullopt;
    const Box box{rest.substr(4, 4), rest.substr(header, size_t(size) - header)};
    rest.remove_prefix(size_t(size));
    return box;
}

std::optional<std::string_view> FindBox(std::string_view boxes, std::string_view type) {
    while (const std::optional<Box> box = NextBox(boxes))
        if (box->type == type) return box->content;
    return std::nullopt;
}

std::optional<uint32_t> PrimaryItem(std::string_view meta) {
    const std::optional<std::string_view> pitm = FindBox(meta, "pitm");
    if (!pitm || pitm->size() < 6) return std::nullopt;
    if ((*pitm)[0] == 0) return BigEndian(*pitm, 4, 2);
    if (pitm->size() < 8) return std::nullopt;
    return BigEndian(*pitm, 4, 4);
}

// The 1-based indexes into ipco of the item's properties, in order, from
// one ipma box; false when it cannot be read.
bool AddAssociations(std::string_view ipma, uint32_t item, std::vector<uint32_t>& indexes) {
    if (ipma.size() < 8) return false;
    const bool wideIds = ipma[0] != 0, wideIndexes = (ipma[3] & 1) != 0;
    size_t at = 8;
    for (uint32_t entries = BigEndian(ipma, 4, 4); entries > 0; --entries) {
        const size_t idBytes = wideIds ? 4 : 2, indexBytes = wideIndexes ? 2 : 1;
        if (at + idBytes + 1 > ipma.size()) return false;
        const uint32_t id = BigEndian(ipma, at, int(idBytes));
        const size_t count = uint8_t(ipma[at + idBytes]);
        at += idBytes + 1;
        if (at + count * indexBytes > ipma.size()) return false;
        for (size_t i = 0; i < count; ++i, at += indexBytes)
            if (id == item) indexes.push_back(BigEndian(ipma, at, int(indexBytes)) & (wideIndexes ? 0x7FFF : 0x7F));
    }
    return true;
}

// Quarter turns anticlockwise and mirrors after the turn so far: the
// stored pixel that each upright one is, worked out a step further.
void TurnAnticlockwise(Orientation& o) {
    const bool across = o.mirroredAcross;
    o.transposed = !o.transposed;
    o.mirroredAcross = o.mirroredDown;
    o.mirroredDown = !across;
}

}  // namespace

std::optional<Orientation> HeifPrimaryTurn(std::string_view file) {
    const std::optional<std::string_view> meta = FindBox(file, "meta");
    if (!meta || meta->size() < 4) return std::nullopt;
    const std::string_view children = meta->substr(4);
    const std::optional<uint32_t> primary = PrimaryItem(children);
    const std::optional<std::string_view> iprp = FindBox(children, "iprp");
    if (!primary || !iprp) return std::nullopt;
    std::vector<Box> properties;
    std::vector<uint32_t> indexes;
    std::string_view rest = *iprp;
    while (const std::optional<Box> box = NextBox(rest)) {
        if (box->type == "ipco") {
            std::string_view ipco = box->content;
            while (const std::optional<Box> property = NextBox(ipco)) properties.push_back(*property);
        } else if (box->type == "ipma" && !AddAssociations(box->content, *primary, indexes)) {
            return std::nullopt;
        }
    }
    Orientation turn;
    for (const uint32_t index : indexes) {
        if (index == 0 || index > properties.size()) continue;
        const Box& property = properties[index - 1];
        if (property.type == "clap") return std::nullopt;
        if ((property.type == "irot" || property.type == "imir") && property.content.empty()) return std::nullopt;
        if (property.type == "irot")
            for (int quarter = property.content[0] & 3; quarter > 0; --quarter) TurnAnticlockwise(turn);
        else if (property.type == "imir" && (property.content[0] & 1))
            turn.mirroredAcross = !turn.mirroredAcross;
        else if (property.type == "imir")
            turn.mirroredDown = !turn.mirroredDown;
    }
    return turn;
}

}  // namespace vcl
