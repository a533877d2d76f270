/*
 * Builds BMP files byte by byte in memory and checks what vcl::ReadBitmapFile makes of them: the
 * exact pixels for each supported format, or the class and message of the exception for broken
 * input. A BmpShape holds the header fields and the stored pixels, the Pack functions encode one
 * small indexed picture into those pixels, and BuildBmp joins everything into a file. Expected
 * gives the same picture as a top-down Raster, so both sides of a comparison come from kIndex.
 * Malformed files are made by patching or cutting valid ones at fixed offsets. The last tests load
 * such files into a TBitmap through the simulated machine and draw on its canvas.
 */
#include <gtest/gtest.h>


#include <array>
#include <bit>
#include <cstdio>
#include <functional>

#include "FileOnMachine.h"
#include "LittleMemory.h"
#include "rtl/SysUtils.h"
#include "vcl/Graphics.h"

using vcl::Raster;

// Fixtures name only the header fields that differ from the defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// ------------------------------------------------------------ file builder

void Put16(std::string& s, size_t at, uint32_t v) {
    // Low byte first, as BMP stores its numbers: 0x1234 becomes 34 12. The bytes are overwritten
    // in place, so the string must already reach at + 2; indexing does not grow it.
    s[at] = char(v & 0xFF);
    s[at + 1] = char((v >> 8) & 0xFF);
}
void Put32(std::string& s, size_t at, uint32_t v) {
    Put16(s, at, v & 0xFFFF);
    Put16(s, at + 2, v >> 16);
}
// Grows the string before writing, because Put32 only overwrites.
void Append32(std::string& s, uint32_t v) {
    s.resize(s.size() + 4);
    Put32(s, s.size() - 4, v);
}

// The defaults describe an uncompressed 24-bit file with a 40-byte header, so a case needs to name
// only what it changes. Nothing checks that the fields agree with each other, which lets the
// malformed cases use the same builder.
struct BmpShape {
    uint32_t infoSize = 40;
    int32_t width = 0;
    int32_t height = 0;  // negative: top-down
    uint16_t planes = 1;
    uint16_t bpp = 24;
    uint32_t compression = 0;
    uint32_t colorsUsed = 0;
    std::vector<uint32_t> palette;  // 0x00RRGGBB
    std::vector<uint32_t> masks;    // written inside the header or after a 40-byte one
    std::string pixels;             // exactly as stored
};

// Lays out the 14-byte file header, the info header, the masks and colour table, then the pixels.
// Sizes and offsets are computed from the parts, while the other fields go in exactly as the shape
// gives them.
std::string BuildBmp(const BmpShape& shape) {
    std::string info(shape.infoSize, '\0');
    Put32(info, 0, shape.infoSize);
    // The 12-byte header has 16-bit dimensions and ends after the bit count, so compression,
    // colour count and masks have no place in it.
    if (shape.infoSize == 12) {
        Put16(info, 4, uint32_t(shape.width));
        Put16(info, 6, uint32_t(shape.height));
        Put16(info, 8, shape.planes);
        Put16(info, 10, shape.bpp);
    } else {
        Put32(info, 4, uint32_t(shape.width));
        Put32(info, 8, uint32_t(shape.height));
        Put16(info, 12, shape.planes);
        Put16(info, 14, shape.bpp);
        Put32(info, 16, shape.compression);
        Put32(info, 20, uint32_t(shape.pixels.size()));
        Put32(info, 32, shape.colorsUsed);
        // Headers longer than 40 bytes carry the masks inside, from offset 40: 52 bytes hold
        // exactly three and 56 hold four. More masks than the header has room for would write past
        // the end of info.
        if (shape.infoSize > 40)
            for (size_t i = 0; i < shape.masks.size(); ++i) Put32(info, 40 + 4 * i, shape.masks[i]);
    }
    std::string table;
    // A 40-byte header has no room for masks, so they follow it, ahead of any palette, and count
    // towards the pixel offset.
    if (shape.infoSize == 40)
        for (uint32_t m : shape.masks) Append32(table, m);
    // Entries are stored blue, green, red. The 12-byte header uses three bytes for each; the
    // others add a fourth, zero byte.
    for (uint32_t c : shape.palette) {
        table += char(c & 0xFF);
        table += char((c >> 8) & 0xFF);
        table += char((c >> 16) & 0xFF);
        if (shape.infoSize != 12) table += '\0';
    }
    std::string file(14, '\0');
    file[0] = 'B';
    file[1] = 'M';
    // With a 40-byte header and 256 colours this is 14 + 40 + 1024 = 1078; without a table it is
    // 54. Several malformed cases cut the file at positions counted from that 54.
    const uint32_t offset = uint32_t(14 + info.size() + table.size());
    Put32(file, 2, uint32_t(offset + shape.pixels.size()));
    Put32(file, 10, offset);
    return file + info + table + shape.pixels;
}

// The test picture, 5 x 3 (odd width, so rows need padding), top row first.
constexpr int kW = 5, kH = 3;
// Indices into the colour list, not colours. The middle row is all index 0, black in each colour
// list used here, so an RLE stream may skip it and still give the same picture.
const int kIndex[kH][kW] = {{1, 1, 1, 2, 3}, {0, 0, 0, 0, 0}, {4, 4, 5, 5, 5}};
const std::vector<uint32_t> kPalette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x808000};

// Rows in file order, each padded to 4 bytes.
std::string PackRows(bool topDown, const std::function<void(std::string&, int x, int y)>& putPixel, int bpp) {
    std::string data;
    // Rounds the row's bits up to whole 32-bit words. At 24 bpp, 5 * 24 = 120 bits give 151 / 32 =
    // 4 words, or 16 bytes: 15 of pixels and one of padding.
    const size_t stride = (size_t(kW) * bpp + 31) / 32 * 4;
    for (int i = 0; i < kH; ++i) {
        // Picks the picture row for file row i. Bottom-up files start with the last one, so i = 0
        // is y = 2.
        const int y = topDown ? i : kH - 1 - i;
        std::string row;
        for (int x = 0; x < kW; ++x) putPixel(row, x, y);
        row.resize(stride, '\0');
        data += row;
    }
    return data;
}

// Packs several pixels into a byte, the leftmost in the highest bits. indexMask reduces the
// indices to what the depth can hold: at 1 bpp a mask of 1 turns 2 into 0 and 3 into 1, and
// Expected must be given the same mask.
std::string PackIndexed(int bpp, bool topDown, int indexMask = 0xFF) {
    std::string data;
    const size_t stride = (size_t(kW) * bpp + 31) / 32 * 4;
    for (int i = 0; i < kH; ++i) {
        const int y = topDown ? i : kH - 1 - i;
        std::string row(stride, '\0');
        for (int x = 0; x < kW; ++x) {
            const int bit = x * bpp;
            // At 4 bpp pixel 0 is shifted by 4 and pixel 1 by 0, so row 0 (1 1 1 2 3) becomes 11
            // 12 30. The row starts zeroed, which the OR below relies on.
            const int shift = 8 - bpp - bit % 8;
            row[bit / 8] = char(row[bit / 8] | ((kIndex[y][x] & indexMask) << shift));
        }
        data += row;
    }
    return data;
}

// Scales 0..255 to the given number of bits, rounding to nearest. For 0x80 in 5 bits: (128 * 31 +
// 127) / 255 = 16. With 8 bits the value is unchanged.
uint32_t Quantize(uint32_t channel, int bits) { return (channel * ((1u << bits) - 1) + 127) / 255; }

// Direct-colour pixels: each channel quantised to its mask and packed.
std::string PackDirect(int bpp, const std::array<uint32_t, 3>& masks, bool topDown, const std::vector<uint32_t>& colors) {
    return PackRows(
        topDown,
        [&](std::string& row, int x, int y) {
            const uint32_t c = colors[kIndex[y][x]];
            const uint32_t channels[3] = {(c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF};
            uint32_t v = 0;
            for (int i = 0; i < 3; ++i) {
                // The mask's trailing zeros give the position and its set bits the width, so each
                // mask must be one unbroken run. For 0xF800 that is a shift of 11 and 5 bits.
                const int shift = std::countr_zero(masks[i]);
                v |= Quantize(channels[i], std::popcount(masks[i])) << shift;
            }
            // Low byte first. At 32 bpp the fourth byte is written too, and is 0 with the masks
            // used here.
            for (int b = 0; b < bpp / 8; ++b) row += char((v >> (8 * b)) & 0xFF);
        },
        bpp);
}

std::string Pack24(bool topDown, const std::vector<uint32_t>& colors) {
    return PackRows(
        topDown,
        [&](std::string& row, int x, int y) {
            const uint32_t c = colors[kIndex[y][x]];
            row += char(c & 0xFF);
            row += char((c >> 8) & 0xFF);
            row += char((c >> 16) & 0xFF);
        },
        24);
}

// Applies no rounding of its own, so for 16-bit formats the caller must pass colours that survive
// the loss of bits.
Raster Expected(const std::vector<uint32_t>& colors, int indexMask = 0xFF) {
    Raster r(kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) r.at(x, y) = colors[kIndex[y][x] & indexMask];
    return r;
}

// A colour count of 0 in the header means a full table of 2^bpp entries, so the six colours have
// to be filled up. The filler occurs nowhere in the picture, so a wrong index shows up as a wrong
// colour.
std::vector<uint32_t> Padded(std::vector<uint32_t> palette, size_t size) {
    palette.resize(size, 0x123456);
    return palette;
}

// Run-length streams of the test picture (bottom row first).
const std::string kRle8 = std::string(
    "\x02\x04" "\x03\x05" "\x00\x00"      // row 2: 4 4 5 5 5, end of line
    "\x00\x02\x00\x01"                  // move down one row: row 1 stays black
    "\x02\x01" "\x00\x03\x01\x02\x03\x00"  // row 0: 1 1, literal 1 2 3 (padded)
    "\x00\x01",                          // end of picture
    20);
// The length is given because the stream contains zero bytes, which would otherwise end the string
// early. A run byte holds two 4-bit indices, and the literal's three pixels take two bytes, the
// last half being padding.
const std::string kRle4 = std::string(
    "\x02\x44" "\x03\x55" "\x00\x00"  // row 2
    "\x05\x00" "\x00\x00"              // row 1: five of index 0
    "\x02\x11" "\x00\x03\x12\x30"      // row 0: 1 1, literal 1 2 3
    "\x00\x01",
    18);

struct FormatCase {
    const char* name;
    BmpShape shape;
    Raster expected;
};

std::vector<FormatCase> FormatCases() {
    // The last colour is 0x808000 after a trip through fewer bits. Five bits store 0x80 as 16,
    // which widens to 16 * 255 / 31, about 132 or 0x84; the six green bits of 565 store 32, which
    // widens to about 130 or 0x82.
    const std::vector<uint32_t> mid555 = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x848400};
    const std::vector<uint32_t> mid565 = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x848200};
    const std::array<uint32_t, 3> m555 = {0x7C00, 0x03E0, 0x001F}, m565 = {0xF800, 0x07E0, 0x001F};
    const std::array<uint32_t, 3> rgbx = {0xFF0000, 0xFF00, 0xFF}, swapped = {0xFF, 0xFF00, 0xFF0000};
    const std::vector<uint32_t> mono = {0x000000, 0xFFFFFF};
    std::vector<FormatCase> cases;
    auto add = [&](const char* name, BmpShape shape, Raster expected) {
        shape.width = kW;
        // A height left at 0 becomes bottom-up; the top-down cases set -kH themselves and keep it.
        if (shape.height == 0) shape.height = kH;
        cases.push_back({name, shape, expected});
    };
    add("core 1 bpp", {.infoSize = 12, .bpp = 1, .palette = mono, .pixels = PackIndexed(1, false, 1)}, Expected(mono, 1));
    add("core 4 bpp", {.infoSize = 12, .bpp = 4, .palette = Padded(kPalette, 16), .pixels = PackIndexed(4, false)},
        Expected(kPalette));
    add("core 8 bpp", {.infoSize = 12, .bpp = 8, .palette = Padded(kPalette, 256), .pixels = PackIndexed(8, false)},
        Expected(kPalette));
    add("core 24 bpp", {.infoSize = 12, .bpp = 24, .pixels = Pack24(false, kPalette)}, Expected(kPalette));
    add("1 bpp", {.bpp = 1, .palette = mono, .pixels = PackIndexed(1, false, 1)}, Expected(mono, 1));
    add("4 bpp", {.bpp = 4, .palette = Padded(kPalette, 16), .pixels = PackIndexed(4, false)}, Expected(kPalette));
    // Only six entries are stored, so the pixels start at 14 + 40 + 24 = 78 and the reader has to
    // go by the colour count, not by the 256 that the depth allows.
    add("8 bpp, short colour table",
        {.bpp = 8, .colorsUsed = 6, .palette = kPalette, .pixels = PackIndexed(8, false)}, Expected(kPalette));
    add("8 bpp top-down",
        {.height = -kH, .bpp = 8, .palette = Padded(kPalette, 256), .pixels = PackIndexed(8, true)},
        Expected(kPalette));
    // No masks are stored here: uncompressed 16-bit pixels are 5-5-5 by definition.
    add("16 bpp 555", {.bpp = 16, .pixels = PackDirect(16, m555, false, mid555)}, Expected(mid555));
    add("16 bpp 565 masks after header",
        {.bpp = 16, .compression = 3, .masks = {m565.begin(), m565.end()}, .pixels = PackDirect(16, m565, false, mid565)},
        Expected(mid565));
    add("16 bpp 565 in a version 4 header",
        {.infoSize = 108, .bpp = 16, .compression = 3, .masks = {m565.begin(), m565.end()},
         .pixels = PackDirect(16, m565, false, mid565)},
        Expected(mid565));
    add("24 bpp", {.bpp = 24, .pixels = Pack24(false, kPalette)}, Expected(kPalette));
    add("24 bpp top-down", {.height = -kH, .bpp = 24, .pixels = Pack24(true, kPalette)}, Expected(kPalette));
    add("24 bpp version 5 header", {.infoSize = 124, .bpp = 24, .pixels = Pack24(false, kPalette)}, Expected(kPalette));
    add("32 bpp", {.bpp = 32, .pixels = PackDirect(32, rgbx, false, kPalette)}, Expected(kPalette));
    add("32 bpp swapped masks after header",
        {.bpp = 32, .compression = 3, .masks = {swapped.begin(), swapped.end()},
         .pixels = PackDirect(32, swapped, false, kPalette)},
        Expected(kPalette));
    add("32 bpp masks in a version 2 header",
        {.infoSize = 52, .bpp = 32, .compression = 3, .masks = {swapped.begin(), swapped.end()},
         .pixels = PackDirect(32, swapped, false, kPalette)},
        Expected(kPalette));
    // The fourth mask covers the top byte, which the pixels leave at 0; it must not change the
    // colours.
    add("32 bpp masks in a version 3 header",
        {.infoSize = 56, .bpp = 32, .compression = 3, .masks = {0xFF, 0xFF00, 0xFF0000, 0xFF000000},
         .pixels = PackDirect(32, swapped, false, kPalette)},
        Expected(kPalette));
    add("RLE8", {.bpp = 8, .compression = 1, .palette = Padded(kPalette, 256), .pixels = kRle8}, Expected(kPalette));
    add("RLE4", {.bpp = 4, .compression = 2, .palette = Padded(kPalette, 16), .pixels = kRle4}, Expected(kPalette));
    return cases;
}

// Turns size and pixels into text, so a failed comparison prints both pictures. A stray value in a
// pixel's top byte also shows, as more than six digits.
std::string Describe(const Raster& r) {
    std::string s = std::to_string(r.width) + "x" + std::to_string(r.height) + ":";
    char buf[16];
    for (uint32_t p : r.pixels) {
        std::snprintf(buf, sizeof buf, " %06X", p);
        s += buf;
    }
    return s;
}

TEST(ReadBitmapFile, DecodesEveryFormat) {
    for (const FormatCase& c : FormatCases()) {
        SCOPED_TRACE(c.name);
        const Raster got = vcl::ReadBitmapFile(BuildBmp(c.shape));
        EXPECT_EQ(Describe(got), Describe(c.expected));
    }
}

// Zero bytes count as a picture without pixels and raise nothing, unlike a file of one byte, which
// is refused below.
TEST(ReadBitmapFile, EmptyFileGivesEmptyPicture) {
    const Raster r = vcl::ReadBitmapFile("");
    EXPECT_TRUE(r.empty());
    EXPECT_TRUE(r.pixels.empty());
}

// The stored indices go up to 5 while the table has two entries; such a file is still read, not
// refused.
TEST(ReadBitmapFile, PaletteIndexBeyondTheTableIsBlack) {
    BmpShape shape{.width = kW, .height = kH, .bpp = 8, .colorsUsed = 2, .palette = {0x112233, 0x445566},
                 .pixels = PackIndexed(8, false)};
    const Raster r = vcl::ReadBitmapFile(BuildBmp(shape));
    EXPECT_EQ(r.at(0, 0), 0x445566u);  // index 1
    EXPECT_EQ(r.at(3, 0), 0u);         // index 2, beyond the two colours
}

// ------------------------------------------------------------ malformed

std::string Valid24() { return BuildBmp({.width = kW, .height = kH, .bpp = 24, .pixels = Pack24(false, kPalette)}); }
std::string Valid8() {
    return BuildBmp({.width = kW, .height = kH, .bpp = 8, .palette = Padded(kPalette, 256), .pixels = PackIndexed(8, false)});
}
// Works on a copy, so the valid file can be patched again. Offsets count from the start of the
// file, 14 more than in the info header: 14 header size, 18 width, 22 height, 26 planes, 28 bits
// per pixel, 30 compression, 46 colour count.
std::string With32(std::string file, size_t at, uint32_t v) {
    Put32(file, at, v);
    return file;
}
std::string With16(std::string file, size_t at, uint32_t v) {
    Put16(file, at, v);
    return file;
}

struct Outcome {
    std::string className;
    std::string message;
};

// Reports "none" when nothing is raised, which matches neither expected class, so an accepted bad
// file fails its case.
Outcome ReadOutcome(const std::string& bytes) {
    try {
        vcl::ReadBitmapFile(bytes);
    } catch (const rtl::Exception& e) {
        return {e.ClassName(), e.Message()};
    }
    return {"none", ""};
}

// Used for data that ends too early; kInvalid is for fields that are wrong in themselves.
constexpr const char* kRead = "EReadError";
constexpr const char* kInvalid = "EInvalidGraphic";

TEST(ReadBitmapFile, RefusesMalformedFiles) {
    const std::string v24 = Valid24(), v8 = Valid8();
    struct Case {
        const char* name;
        std::string bytes;
        const char* className;
    };
    // Which class applies depends on what is noticed first. A 10000 x 10000 picture has allowed
    // dimensions, so the missing data is the error; 32767 x 32767 is refused as invalid although
    // each side alone is within range. The RLE cuts fall inside the move (9 bytes), inside the
    // literal (16) and just before the end marker (18), the last with height 50 so that the
    // picture is still unfinished when the data stops.
    const std::vector<Case> cases = {
        {"one byte", "B", kRead},
        {"thirteen bytes", v24.substr(0, 13), kRead},
        {"not BM", "BX" + v24.substr(2), kInvalid},
        {"text file", "Hello, this is not a bitmap at all", kInvalid},
        {"ends inside the header size", v24.substr(0, 16), kRead},
        {"ends inside the info header", v24.substr(0, 30), kRead},
        {"two planes", With16(v24, 26, 2), kInvalid},
        {"no planes", With16(v24, 26, 0), kInvalid},
        {"unknown header size", With32(v24, 14, 64), kInvalid},
        {"header size absurd", With32(v24, 14, 0xFFFFFFF0), kInvalid},
        {"width 0", With32(v24, 18, 0), kInvalid},
        {"width negative", With32(v24, 18, uint32_t(-5)), kInvalid},
        {"height 0", With32(v24, 22, 0), kInvalid},
        {"width above 32767", With32(v24, 18, 40000), kInvalid},
        {"height below -32767", With32(v24, 22, uint32_t(-40000)), kInvalid},
        {"lowest height", With32(v24, 22, 0x80000000), kInvalid},
        {"7 bits per pixel", With16(v24, 28, 7), kInvalid},
        {"0 bits per pixel", With16(v24, 28, 0), kInvalid},
        {"embedded JPEG", With32(v24, 30, 4), kInvalid},
        {"unknown compression", With32(v24, 30, 99), kInvalid},
        {"RLE8 at 24 bits", With32(v24, 30, 1), kInvalid},
        {"RLE4 at 8 bits", With32(v8, 30, 2), kInvalid},
        {"bit fields at 24 bits", With32(v24, 30, 3), kInvalid},
        {"top-down RLE", With32(With32(v8, 30, 1), 22, uint32_t(-kH)), kInvalid},
        {"ends inside the colour table", v8.substr(0, 54 + 100), kRead},
        {"colour count absurd", With32(v8, 46, 0xFFFFFFFF), kRead},
        {"ends one byte before the pixels end", v24.substr(0, v24.size() - 1), kRead},
        {"ends right after the headers", v24.substr(0, 54), kRead},
        {"pixel offset beyond the file", With32(v24, 10, 0x7FFFFFFF), kRead},
        {"masks cut off", BuildBmp({.width = kW, .height = kH, .bpp = 32, .compression = 3}).substr(0, 58), kRead},
        {"huge height, tiny file", With32(v24, 22, 32767), kRead},
        {"10000 x 10000, tiny file", With32(With32(v24, 18, 10000), 22, 10000), kRead},
        {"32767 x 32767", With32(With32(v24, 18, 32767), 22, 32767), kInvalid},
        {"RLE data cut", BuildBmp({.width = kW, .height = kH, .bpp = 8, .compression = 1,
                                   .palette = Padded(kPalette, 256), .pixels = kRle8.substr(0, 9)}), kRead},
        {"RLE literal cut", BuildBmp({.width = kW, .height = kH, .bpp = 8, .compression = 1,
                                      .palette = Padded(kPalette, 256), .pixels = kRle8.substr(0, 16)}), kRead},
        {"RLE without end", BuildBmp({.width = kW, .height = 50, .bpp = 8, .compression = 1,
                                      .palette = Padded(kPalette, 256), .pixels = kRle8.substr(0, 18)}), kRead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome got = ReadOutcome(c.bytes);
        EXPECT_EQ(got.className, c.className);
        // className is a plain pointer, so it is made a string to compare the text and not the
        // addresses.
        EXPECT_EQ(got.message, std::string(c.className) == kRead ? rtl::StreamReadError : rtl::BitmapImageIsNotValid);
    }
}

TEST(ReadBitmapFileDeathTest, HugeClaimsAreRefusedBeforeAllocating) {
    using testmem::ExpectRaisedWithinMemory, testmem::OfClass;
    const std::string v24 = Valid24();
    // At 24 bpp this claims 30000 bytes * 10000 rows, 300 million bytes, from a file of about a
    // hundred. The missing data has to be noticed before room for the picture is reserved.
    ExpectRaisedWithinMemory([&] { vcl::ReadBitmapFile(With32(With32(v24, 18, 10000), 22, 10000)); }, OfClass(kRead));
    ExpectRaisedWithinMemory([&] { vcl::ReadBitmapFile(With32(With32(v24, 18, 32767), 22, -32767)); }, OfClass(kInvalid));
    // 0xFFFFFFFF colours of four bytes would be a table of nearly 16 GiB.
    ExpectRaisedWithinMemory([&] { vcl::ReadBitmapFile(With32(Valid8(), 46, 0xFFFFFFFF)); }, OfClass(kRead));
}

// ------------------------------------------------------------ TBitmap

class BitmapFile : public FileOnMachine {
protected:
    // The tests put the file on the simulated machine themselves, so a test that writes nothing
    // finds it missing.
    BitmapFile() : FileOnMachine("cpl.bmp") {}
};

TEST_F(BitmapFile, LoadsThroughThePlatform) {
    machine.WriteFile(path, Valid24());
    vcl::TBitmap bitmap;
    bitmap.LoadFromFile(path);
    EXPECT_EQ(bitmap.Width(), kW);
    EXPECT_EQ(bitmap.Height(), kH);
    EXPECT_EQ(Describe(bitmap.Pixels()), Describe(Expected(kPalette)));
}

TEST_F(BitmapFile, MissingFileRaisesCannotOpen) {
    vcl::TBitmap bitmap;
    try {
        bitmap.LoadFromFile(path);
        FAIL() << "no exception";
    } catch (const rtl::EFOpenError& e) {
        EXPECT_EQ(e.Message(), "Cannot open file " + path);
    }
}

TEST_F(BitmapFile, EmptyFileGivesEmptyBitmap) {
    // A picture is loaded first so that the empty file has to replace it; a fresh bitmap would be
    // empty anyway.
    machine.WriteFile(path, Valid24());
    vcl::TBitmap bitmap;
    bitmap.LoadFromFile(path);
    machine.WriteFile(path, "");
    bitmap.LoadFromFile(path);
    EXPECT_EQ(bitmap.Width(), 0);
    EXPECT_EQ(bitmap.Height(), 0);
}

TEST_F(BitmapFile, CanvasDrawsOnTheCurrentPixels) {
    vcl::TBitmap bitmap;
    bitmap.Assign(Raster(4, 4, 0x000000));
    // A TColor has red in its low byte while a Raster pixel has it in the high one, hence 0xFF0000
    // below. The rectangle's right and bottom edges are exclusive, so pixel (2, 2) stays black.
    bitmap.Canvas().BrushColor = 0x0000FF;  // red as a TColor
    bitmap.Canvas().FillRect(vcl::Rect(0, 0, 2, 2));
    EXPECT_EQ(bitmap.Pixels().at(1, 1), 0xFF0000u);
    EXPECT_EQ(bitmap.Pixels().at(2, 2), 0u);

    // Loading changes the size from 4 x 4 to 5 x 3. Column 4 did not exist before, so the fill
    // lands only if the canvas follows the new pixels; the brush colour is expected to carry over.
    machine.WriteFile(path, Valid24());
    bitmap.LoadFromFile(path);
    bitmap.Canvas().FillRect(vcl::Rect(4, 2, 5, 3));
    EXPECT_EQ(bitmap.Pixels().at(4, 2), 0xFF0000u);
    EXPECT_EQ(bitmap.Canvas().Handle()->Width(), kW);
}

TEST_F(BitmapFile, CanvasIsASourceForCopies) {
    machine.WriteFile(path, Valid24());
    vcl::TBitmap bitmap;
    bitmap.LoadFromFile(path);
    // The grey background tells pixels copied as black from pixels the copy never touched.
    Raster screen(8, 8, 0x777777);
    vcl::RasterSurface surface(screen);
    vcl::TCanvas canvas(&surface);
    canvas.CopyRect(vcl::Rect(0, 0, 8, 8), bitmap.Canvas(), vcl::Rect(0, 0, 8, 8));
    EXPECT_EQ(screen.at(0, 0), 0xFF0000u);
    EXPECT_EQ(screen.at(4, 2), 0x808000u);
    EXPECT_EQ(screen.at(5, 0), 0u);  // beyond the bitmap reads black
    EXPECT_EQ(screen.at(7, 7), 0u);
}

TEST(TBitmap, RenderResamples) {
    vcl::TBitmap bitmap;
    EXPECT_TRUE(bitmap.Render(10, 10).empty());
    // A single colour must come out unchanged whatever way the pixels are blended, so this checks
    // the size and values without depending on the filter.
    bitmap.Assign(Raster(3, 3, 0x204060));
    const Raster r = bitmap.Render(7, 2);
    ASSERT_EQ(r.width, 7);
    ASSERT_EQ(r.height, 2);
    for (uint32_t p : r.pixels) EXPECT_EQ(p, 0x204060u);
    // A zero dimension gives an empty picture, as does rendering a bitmap that holds nothing.
    EXPECT_TRUE(bitmap.Render(0, 5).empty());
}

}  // namespace
