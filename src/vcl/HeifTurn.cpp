// The irot and imir properties of a HEIF file's primary image.
#include "vcl/HeifTurn.h"

#include "vcl/HeifBoxes.h"

namespace vcl {

namespace {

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
    const std::optional<heif::Meta> meta = heif::ReadMeta(file);
    if (!meta) return std::nullopt;
    Orientation turn;
    const auto associated = meta->associations.find(meta->primary);
    if (associated == meta->associations.end()) return turn;
    for (const uint32_t index : associated->second) {
        if (index == 0 || index > meta->properties.size()) continue;
        const heif::Box& property = meta->properties[index - 1];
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
