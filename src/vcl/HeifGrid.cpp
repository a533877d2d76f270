// Cutting a HEIF grid down to some of its tiles.
#include "vcl/HeifGrid.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "vcl/HeifBoxes.h"

namespace vcl {

namespace {

// Overwrites `count` bytes in place, which must already exist in `out`; higher bits of the value
// that do not fit are dropped.
void PutBigEndian(std::string& out, size_t at, uint64_t value, int count) {
    for (int i = 0; i < count; ++i) out[at + size_t(i)] = char(value >> (8 * (count - 1 - i)) & 0xFF);
}

void AppendBigEndian(std::string& out, uint64_t value, int count) {
    out.append(size_t(count), '\0');
    PutBigEndian(out, out.size() - size_t(count), value, count);
}

// Holds only when `part` is a view into `file`, as the boxes and item data from heif::ReadMeta
// are. The offset serves equally for a copy of the file of the same layout.
size_t OffsetIn(std::string_view file, std::string_view part) { return size_t(part.data() - file.data()); }

// A grid item's data: its rows and columns, and the size of its picture.
struct Grid {
    int rows = 0, columns = 0;
    uint32_t width = 0, height = 0;
    int sizeBytes = 2;  // of width and height
};

std::optional<Grid> ReadGrid(std::string_view data) {
    if (data.size() < 8 || data[0] != 0) return std::nullopt;
    // Rows and columns are stored less one, so a byte of 7 means 8 and neither can be 0. Bit 0 of
    // the flags selects 32-bit sizes, which raises the bytes needed from 8 to 12.
    Grid grid{uint8_t(data[2]) + 1, uint8_t(data[3]) + 1, 0, 0, (data[1] & 1) ? 4 : 2};
    if (data.size() < size_t(4 + 2 * grid.sizeBytes)) return std::nullopt;
    grid.width = heif::BigEndian(data, 4, grid.sizeBytes);
    grid.height = heif::BigEndian(data, 4 + size_t(grid.sizeBytes), grid.sizeBytes);
    return grid;
}

// A property's width and height, of an ispe box.
std::optional<std::pair<uint32_t, uint32_t>> Extent(const std::optional<heif::Box>& ispe) {
    if (!ispe || ispe->content.size() < 12) return std::nullopt;
    return std::pair{heif::BigEndian(ispe->content, 4, 4), heif::BigEndian(ispe->content, 8, 4)};
}

// Whether only one item is associated with the property: it can change
// without changing another's.
bool OwnProperty(const heif::Meta& meta, const heif::Box& property) {
    // Properties are compared by their place in the file, not their content, so equal boxes count
    // apart. Each listing counts, so an item that lists the property twice also fails the test.
    int users = 0;
    for (const auto& [item, indexes] : meta.associations)
        for (const uint32_t index : indexes)
            users += index > 0 && index <= meta.properties.size() &&
                     meta.properties[index - 1].whole.data() == property.whole.data();
    return users == 1;
}

// The iref box with the grid's dimg reference naming only `tiles`.
std::string CutReferences(const heif::Box& iref, uint32_t grid, const std::vector<uint32_t>& tiles) {
    const int idBytes = iref.content[0] == 0 ? 2 : 4;
    std::string content(iref.content.substr(0, 4));
    std::string_view references = iref.content.substr(4);
    while (const std::optional<heif::Box> reference = heif::NextBox(references)) {
        // BigEndian does not check bounds, so the length test must come before it. References of
        // other types or from other items are copied unchanged.
        if (reference->type != "dimg" || reference->content.size() < size_t(idBytes) ||
            heif::BigEndian(reference->content, 0, idBytes) != grid) {
            content += reference->whole;
            continue;
        }
        std::string cut;
        // The size is the 8-byte header, the grid's id, a 2-byte count and the tiles' ids: for 4
        // tiles with 2-byte ids, 8 + 2 + 2 + 8 = 20.
        AppendBigEndian(cut, 8 + size_t(idBytes) + 2 + tiles.size() * size_t(idBytes), 4);
        cut += "dimg";
        AppendBigEndian(cut, grid, idBytes);
        AppendBigEndian(cut, tiles.size(), 2);
        for (const uint32_t tile : tiles) AppendBigEndian(cut, tile, idBytes);
        content += cut;
    }
    std::string box;
    AppendBigEndian(box, 8 + content.size(), 4);
    return box + "iref" + content;
}

}  // namespace

std::optional<GridPart> CutGrid(std::string_view file, const TRect& area) {
    const std::optional<heif::Meta> meta = heif::ReadMeta(file);
    // Accepts only a meta box with the short 8-byte header, the form in which the new one is
    // written below.
    if (!meta || meta->box.whole.size() != meta->box.content.size() + 8) return std::nullopt;
    const auto type = meta->types.find(meta->primary);
    const std::string_view data = meta->Data(file, meta->primary);
    if (type == meta->types.end() || type->second != "grid" || data.empty()) return std::nullopt;
    const std::optional<Grid> grid = ReadGrid(data);
    const std::vector<uint32_t> tiles = meta->References("dimg", meta->primary);
    const std::optional<heif::Box> ispe = meta->Property(meta->primary, "ispe");
    const std::optional<heif::Box> iref = heif::FindBox(meta->children, "iref");
    // The ispe is rewritten in place, so no other item may share it. The grid has at least one
    // tile, so the count test also ensures that tiles.front() exists and that iref holds the 4
    // bytes CutReferences takes for granted.
    if (!grid || !ispe || !iref || !OwnProperty(*meta, *ispe) || tiles.size() != size_t(grid->rows * grid->columns))
        return std::nullopt;
    const auto tile = Extent(meta->Property(tiles.front(), "ispe"));
    // A zero tile side would divide by zero below, and tiles too small for the picture would put
    // the area's tiles out of range. Only the first tile's size is read and used for all. The
    // area's signs are tested before its edges are cast to unsigned.
    if (!tile || tile->first == 0 || tile->second == 0 || uint64_t(tile->first) * uint64_t(grid->columns) < grid->width ||
        uint64_t(tile->second) * uint64_t(grid->rows) < grid->height || area.Left < 0 || area.Top < 0 ||
        area.Left >= area.Right || area.Top >= area.Bottom || uint32_t(area.Right) > grid->width ||
        uint32_t(area.Bottom) > grid->height)
        return std::nullopt;

    const int tw = int(tile->first), th = int(tile->second);
    // Right and Bottom are exclusive, hence the - 1: with tiles 512 wide, an area from 600 to 1024
    // needs only column 1, as 1023 / 512 = 1, and covers 512 to 1024.
    const int firstColumn = area.Left / tw, lastColumn = (area.Right - 1) / tw;
    const int firstRow = area.Top / th, lastRow = (area.Bottom - 1) / th;
    const int columns = lastColumn - firstColumn + 1, rows = lastRow - firstRow + 1;
    if (columns == grid->columns && rows == grid->rows) return std::nullopt;
    // The last tiles may reach past the picture: 8 columns of 512 make 4096, cut to 4032 in a grid
    // of that width.
    const TRect covered{firstColumn * tw, firstRow * th, std::min(int(grid->width), (lastColumn + 1) * tw),
                        std::min(int(grid->height), (lastRow + 1) * th)};
    std::vector<uint32_t> kept;
    for (int r = firstRow; r <= lastRow; ++r)
        for (int c = firstColumn; c <= lastColumn; ++c) kept.push_back(tiles[size_t(r * grid->columns + c)]);

    // The edits below keep the copy's length, so offsets found in `file` hold in `out` too.
    std::string out(file);
    const size_t at = OffsetIn(file, data);
    out[at + 2] = char(rows - 1);
    out[at + 3] = char(columns - 1);
    // The new sizes fit the field's width, since they are no larger than those read from it.
    PutBigEndian(out, at + 4, uint32_t(covered.Width()), grid->sizeBytes);
    PutBigEndian(out, at + 4 + size_t(grid->sizeBytes), uint32_t(covered.Height()), grid->sizeBytes);
    const size_t ispeAt = OffsetIn(file, ispe->content);
    PutBigEndian(out, ispeAt + 4, uint32_t(covered.Width()), 4);
    PutBigEndian(out, ispeAt + 8, uint32_t(covered.Height()), 4);

    std::string children;
    std::string_view boxes = meta->children;
    // Children are copied from `out`, not `file`, so they carry the new ispe and, where the grid's
    // data lies in idat, the new grid. The edits above must therefore come first.
    while (const std::optional<heif::Box> box = heif::NextBox(boxes))
        children += box->type == "iref" ? CutReferences(*iref, meta->primary, kept)
                                        : out.substr(OffsetIn(file, box->whole), box->whole.size());
    std::string cutMeta;
    // 12 is the 8-byte header plus the 4 bytes of version and flags, copied from the old box.
    AppendBigEndian(cutMeta, 12 + children.size(), 4);
    cutMeta += "meta";
    cutMeta += meta->box.content.substr(0, 4);
    // Four letters replace four, so the file offsets in iloc still point at the same data.
    out.replace(OffsetIn(file, meta->box.whole) + 4, 4, "free");
    return GridPart{out + cutMeta + children, covered};
}

}  // namespace vcl
