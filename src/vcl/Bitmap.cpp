/*
 * Reads BMP files into rasters of 0x00RRGGBB pixels and serves them through TBMPImage and TBitmap.
 * ReadLayout checks the headers, the palette and the extent of the pixel data first;
 * ReadBitmapFile then picks the run-length or the plain decoder by the compression. The plain
 * decoder reads rows without further bounds checks, so it depends on ReadLayout having passed. A
 * malformed header ends in EInvalidGraphic, data that stops too early in EReadError.
 */
#include <algorithm>
#include <array>
#include <bit>

#include "rtl/SysUtils.h"
#include "vcl/Graphics.h"
#include "vcl/PictureReaders.h"
#include "vcl/Resampler.h"
#include "vcl/System.h"

namespace vcl {

namespace {

constexpr uint32_t BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3;
constexpr uint64_t kFileHeaderSize = 14;
constexpr int64_t kMaxSide = 32767;
constexpr int64_t kMaxPixels = MaxPicturePixels;

[[noreturn]] void Invalid() { throw rtl::EInvalidGraphic(rtl::BitmapImageIsNotValid); }
[[noreturn]] void Truncated() { throw rtl::EReadError(rtl::StreamReadError); }

// Little-endian reads; every read past the end of the file is a read error.
class FileBytes {
public:
    explicit FileBytes(const std::string& bytes) : bytes_(bytes) {}
    uint64_t Size() const { return bytes_.size(); }
    // Compares count with what is left instead of adding it to offset, since the sum could wrap
    // around for large values.
    void Need(uint64_t offset, uint64_t count) const {
        if (offset > Size() || count > Size() - offset) Truncated();
    }
    uint8_t U8(uint64_t offset) const {
        Need(offset, 1);
        return static_cast<uint8_t>(bytes_[offset]);
    }
    uint16_t U16(uint64_t offset) const {
        Need(offset, 2);
        return uint16_t(Raw(offset) | Raw(offset + 1) << 8);
    }
    uint32_t U32(uint64_t offset) const {
        Need(offset, 4);
        return Raw(offset) | Raw(offset + 1) << 8 | Raw(offset + 2) << 16 | Raw(offset + 3) << 24;
    }
    // Unchecked, unlike the other reads: the caller must have had the whole range confirmed by
    // Need.
    const uint8_t* At(uint64_t offset) const { return reinterpret_cast<const uint8_t*>(bytes_.data()) + offset; }

private:
    uint32_t Raw(uint64_t offset) const { return static_cast<uint8_t>(bytes_[offset]); }
    const std::string& bytes_;
};

// One channel of a packed pixel, widened to 8 bits.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    // Takes the lowest unbroken run of ones in the mask. 0x7C00 gives shift 10 and 5 bits; a zero
    // mask leaves bits at 0, and Of then returns 0 for every pixel.
    explicit Channel(uint32_t m) : mask(m) {
        if (!mask) return;
        shift = std::countr_zero(mask);
        bits = std::countr_one(mask >> shift);
    }
    uint32_t Of(uint32_t pixel) const {
        if (!bits) return 0;
        const uint32_t v = (pixel & mask) >> shift;
        // Wider channels keep their top 8 bits. Narrower ones are scaled with rounding so that the
        // highest value becomes 255: 16 of 31 gives (4080 + 15) / 31 = 132.
        if (bits >= 8) return (v >> (bits - 8)) & 0xFF;
        const uint32_t top = (1u << bits) - 1;
        return ((v & top) * 255 + top / 2) / top;
    }
};

struct Layout {
    int width = 0;
    int height = 0;
    bool topDown = false;
    int bpp = 0;
    uint32_t compression = BI_RGB;
    uint32_t masks[3] = {0, 0, 0};
    std::vector<uint32_t> palette;
    uint64_t dataStart = 0;
    uint64_t dataSize = 0;  // compressed data; uncompressed rows are sized by the layout
};

// The 12-byte core header has no compression field, so it passes only with BI_RGB, and there
// without 16 or 32 bits per pixel.
bool ValidFormat(bool core, int bpp, uint32_t compression) {
    switch (compression) {
    case BI_RGB:
        return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24 || (!core && (bpp == 16 || bpp == 32));
    case BI_RLE8:
        return !core && bpp == 8;
    case BI_RLE4:
        return !core && bpp == 4;
    case BI_BITFIELDS:
        return !core && (bpp == 16 || bpp == 32);
    default:
        return false;
    }
}

// Rows are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3 words, so 12
// bytes. The 64-bit arithmetic keeps the product from overflowing.
uint64_t RowStride(int width, int bpp) { return (uint64_t(width) * uint64_t(bpp) + 31) / 32 * 4; }

Layout ReadLayout(const FileBytes& file) {
    if (file.Size() < kFileHeaderSize) Truncated();
    if (file.U8(0) != 'B' || file.U8(1) != 'M') Invalid();
    const uint32_t pixelOffset = file.U32(10);
    const uint32_t infoSize = file.U32(kFileHeaderSize);
    if (infoSize != 12 && infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 108 && infoSize != 124)
        Invalid();
    file.Need(kFileHeaderSize, infoSize);
    const uint64_t info = kFileHeaderSize;
    const bool core = infoSize == 12;

    Layout layout;
    int64_t width, height;
    uint32_t planes, colorsUsed = 0;
    // The core header's sides are unsigned 16-bit numbers, so such a picture is never top-down. In
    // the longer headers they are signed, and a negative height marks rows stored from the top.
    if (core) {
        width = file.U16(info + 4);
        height = file.U16(info + 6);
        planes = file.U16(info + 8);
        layout.bpp = file.U16(info + 10);
    } else {
        width = int32_t(file.U32(info + 4));
        height = int32_t(file.U32(info + 8));
        planes = file.U16(info + 12);
        layout.bpp = file.U16(info + 14);
        layout.compression = file.U32(info + 16);
        layout.dataSize = file.U32(info + 20);
        colorsUsed = file.U32(info + 32);
    }
    if (planes != 1) Invalid();
    layout.topDown = height < 0;
    height = height < 0 ? -height : height;
    // Each side is limited before the product is taken. Height was negated in 64 bits, so even the
    // lowest 32-bit value turns positive and is refused here.
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || width * height > kMaxPixels) Invalid();
    if (!ValidFormat(core, layout.bpp, layout.compression)) Invalid();
    const bool rle = layout.compression == BI_RLE8 || layout.compression == BI_RLE4;
    // DecodeRunLength places rows bottom-up without looking at topDown.
    if (rle && layout.topDown) Invalid();
    layout.width = int(width);
    layout.height = int(height);

    uint64_t tableStart = info + infoSize;
    if (layout.compression == BI_BITFIELDS) {
        // After a 40-byte header the masks are extra data that push the colour table back by 12
        // bytes. Longer headers hold them inside, at the same offset, so tableStart is already
        // past them.
        const uint64_t at = infoSize == 40 ? tableStart : info + 40;
        for (int i = 0; i < 3; ++i) layout.masks[i] = file.U32(at + 4 * uint64_t(i));
        if (infoSize == 40) tableStart += 12;
    } else if (layout.bpp == 16) {
        layout.masks[0] = 0x7C00, layout.masks[1] = 0x03E0, layout.masks[2] = 0x001F;
    } else if (layout.bpp == 32) {
        layout.masks[0] = 0xFF0000, layout.masks[1] = 0xFF00, layout.masks[2] = 0xFF;
    }

    uint64_t tableEnd = tableStart;
    if (layout.bpp <= 8) {
        const uint64_t entrySize = core ? 3 : 4;
        // A count of 0 means a full table. One larger than the pixel values can address still
        // moves tableEnd by its full size, but only the addressable entries are kept.
        const uint64_t entries = colorsUsed ? colorsUsed : uint64_t(1) << layout.bpp;
        file.Need(tableStart, entries * entrySize);
        tableEnd = tableStart + entries * entrySize;
        layout.palette.resize(size_t(std::min<uint64_t>(entries, uint64_t(1) << layout.bpp)));
        for (size_t i = 0; i < layout.palette.size(); ++i) {
            const uint64_t at = tableStart + i * entrySize;
            layout.palette[i] = uint32_t(file.U8(at + 2)) << 16 | uint32_t(file.U8(at + 1)) << 8 | file.U8(at);
        }
    }

    // Some writers leave the offset of the pixels at 0 or point it into the
    // headers; the pixels then follow the colour table.
    layout.dataStart = pixelOffset >= tableEnd ? pixelOffset : tableEnd;
    if (rle) {
        // Without a stated size the run-length data extends to the end of the file. If the pixels
        // would start past that end, the size is 0 and Need below still refuses the offset.
        if (layout.dataSize == 0) layout.dataSize = file.Size() > layout.dataStart ? file.Size() - layout.dataStart : 0;
    } else {
        layout.dataSize = RowStride(layout.width, layout.bpp) * uint64_t(layout.height);
    }
    // Checked before either decoder allocates its raster; DecodeUncompressed relies on it for its
    // raw row pointers.
    file.Need(layout.dataStart, layout.dataSize);
    return layout;
}

// A palette may be shorter than the pixel values allow; an index past its end gives black.
uint32_t PaletteColor(const Layout& layout, uint32_t index) {
    return index < layout.palette.size() ? layout.palette[index] : 0;
}

void DecodeRow(const Layout& layout, const uint8_t* row, const Channel* channels, uint32_t* out) {
    const int w = layout.width;
    switch (layout.bpp) {
    case 1:
    case 4:
    case 8: {
        const int perByte = 8 / layout.bpp;
        const uint32_t valueMask = (1u << layout.bpp) - 1;
        for (int x = 0; x < w; ++x) {
            // The leftmost pixel sits in the highest bits: at 4 bits per pixel, x = 0 shifts by 4
            // and x = 1 by 0.
            const int shift = 8 - layout.bpp * (x % perByte + 1);
            out[x] = PaletteColor(layout, (row[x / perByte] >> shift) & valueMask);
        }
        break;
    }
    case 16:
    case 32:
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = row + size_t(x) * (layout.bpp / 8);
            const uint32_t v = layout.bpp == 16 ? uint32_t(p[0] | p[1] << 8)
                                                : uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24);
            out[x] = channels[0].Of(v) << 16 | channels[1].Of(v) << 8 | channels[2].Of(v);
        }
        break;
    case 24:
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = row + size_t(x) * 3;
            out[x] = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        }
        break;
    }
}

Raster DecodeUncompressed(const FileBytes& file, const Layout& layout) {
    Raster out(layout.width, layout.height);
    const Channel channels[3] = {Channel(layout.masks[0]), Channel(layout.masks[1]), Channel(layout.masks[2])};
    const uint64_t stride = RowStride(layout.width, layout.bpp);
    for (int y = 0; y < layout.height; ++y) {
        const int target = layout.topDown ? y : layout.height - 1 - y;
        DecodeRow(layout, file.At(layout.dataStart + uint64_t(y) * stride), channels, &out.at(0, target));
    }
    return out;
}

// Run-length data: pairs (count, value) with escapes 0 = end of line,
// 1 = end of picture, 2 = move by (dx, dy), n >= 3 = n literal pixels padded
// to a 16-bit boundary. Rows run bottom-up; pixels never reached stay black.
Raster DecodeRunLength(const FileBytes& file, const Layout& layout) {
    Raster out(layout.width, layout.height);
    const bool nibbles = layout.compression == BI_RLE4;
    const uint64_t end = layout.dataStart + layout.dataSize;
    uint64_t at = layout.dataStart;
    // Stops at the end of the picture's data, not of the file, so bytes stored after it are never
    // taken for codes.
    auto next = [&]() -> uint32_t {
        if (at >= end) Truncated();
        return file.U8(at++);
    };
    int64_t x = 0, y = 0;
    // Pixels beyond the right edge are dropped, not wrapped to the next row; x still advances, and
    // only an end-of-line code sets it back to 0.
    auto put = [&](uint32_t index) {
        if (x < layout.width && y < layout.height) out.at(int(x), layout.height - 1 - int(y)) = PaletteColor(layout, index);
        ++x;
    };
    // Filling the last row and ending its line is enough to finish; an end-of-picture code need
    // not follow.
    while (y < layout.height) {
        const uint32_t count = next(), value = next();
        if (count > 0) {
            // With nibbles the value holds two colours used in turn, upper first: count 3 and
            // value 0x12 draw 1, 2, 1.
            for (uint32_t i = 0; i < count; ++i) put(nibbles ? (i % 2 ? value & 0x0F : value >> 4) : value);
        } else if (value == 0) {
            x = 0;
            ++y;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            // Both distances are unsigned bytes, so a move goes only right and up the picture. One
            // that passes the top row ends the loop.
            x += next();
            y += next();
        } else {
            const uint32_t bytes = nibbles ? (value + 1) / 2 : value;
            for (uint32_t i = 0; i < bytes; ++i) {
                const uint32_t b = next();
                if (!nibbles) {
                    put(b);
                    continue;
                }
                put(b >> 4);
                // For 5 literal nibbles, 3 bytes are read and the last one's lower half is
                // skipped, since 2 * 2 + 1 is not below 5. Three being odd, one padding byte
                // follows and must be consumed to stay in step with the codes.
                if (2 * i + 1 < value) put(b & 0x0F);
            }
            if (bytes % 2) next();
        }
    }
    return out;
}

}  // namespace

Raster ReadBitmapFile(const std::string& bytes) {
    // Empty input is an empty raster, not a read error.
    if (bytes.empty()) return Raster();
    const FileBytes file(bytes);
    const Layout layout = ReadLayout(file);
    if (layout.compression == BI_RLE8 || layout.compression == BI_RLE4) return DecodeRunLength(file, layout);
    return DecodeUncompressed(file, layout);
}

// ----------------------------------------------------------------- TBMPImage

bool TBMPImage::Holds(std::string_view head) { return head.starts_with("BM"); }

// Decodes no pixels, but ReadLayout still checks that the pixel data is there, so a file cut short
// throws here too.
TEncodedImage::Header TBMPImage::ReadHeader(const std::string& bytes) const {
    const Layout layout = ReadLayout(FileBytes(bytes));
    return {layout.width, layout.height, {}};
}

// The whole picture is decoded for each call, however small the part.
Raster TBMPImage::DecodePart(const std::string& bytes, int w, int h, const TRect& part) const {
    return ResamplePart(ReadBitmapFile(bytes), w, h, part);
}

// ------------------------------------------------------------------- TBitmap

TBitmap::TBitmap() : surface_(pixels_), canvas_(&surface_) {}
TBitmap::~TBitmap() = default;

// Reading and decoding finish before the assignment, so when either throws, the bitmap keeps its
// former pixels.
void TBitmap::LoadFromFile(const std::string& path) { pixels_ = ReadBitmapFile(ReadWholeFile(path)); }

void TBitmap::Assign(Raster pixels) { pixels_ = std::move(pixels); }

Raster TBitmap::RenderPart(int w, int h, const TRect& part) {
    // Requests over the limits get an empty raster, not an exception. The area is multiplied in 64
    // bits so that a large part can't overflow its way past the test.
    if (w > MaxStretchSide || h > MaxStretchSide || int64_t(part.Width()) * part.Height() > MaxPicturePixels)
        return Raster();
    return ResamplePart(pixels_, w, h, part);
}

}  // namespace vcl
