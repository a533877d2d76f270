// fuzz_seeds FOLDER: writes the small seed corpora that the fuzzers start
// from (FOLDER/jpeg, FOLDER/png, FOLDER/bitmap, ...). Kept in the
// repository as fuzz/corpus; run again only when they should change.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PngFiles.h"
#include "TestPictures.h"
#include "vcl/JpegCodec.h"
#include "tools/JpegWriter.h"

namespace fs = std::filesystem;

namespace {

// Missing parent folders are made on the way, so the groups in main can be written in any order.
// Binary mode keeps every byte as built, and a file of the same name is replaced.
void Write(const fs::path& folder, const std::string& name, const std::string& bytes) {
    fs::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary) << bytes;
}

// Red grows across and green grows down over a constant blue. The division is by the full side, so
// 255 is not reached: at width 16 the last column has 15 * 255 / 16 = 239. The top byte stays
// zero.
vcl::Raster Gradient(int w, int h) {
    vcl::Raster r(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) r.at(x, y) = uint32_t(x * 255 / w) << 16 | uint32_t(y * 255 / h) << 8 | 0x40;
    return r;
}

// Appends the low `bytes` bytes of the value, lowest first, whatever the host's own order: 2835
// (0x0B13) in 4 bytes is 13 0B 00 00. `bytes` must not exceed 4, the width of the value.
void Le(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += char((value >> (8 * i)) & 0xFF);
}

// A bitmap file: the 14-byte file header, a 40-byte info header, then
// `table` (colour table, all of it used, or bit masks) and `pixels`.
std::string Bitmap(int32_t w, int32_t h, int bpp, uint32_t compression, const std::string& table,
                   const std::string& pixels) {
    // Built before the file header, which needs its length.
    std::string info;
    Le(info, 40, 4);
    Le(info, uint32_t(w), 4);
    // A negative height marks rows stored from the top down; the cast keeps its two's complement,
    // so -2 is written as FE FF FF FF.
    Le(info, uint32_t(h), 4);
    Le(info, 1, 2);
    Le(info, uint32_t(bpp), 2);
    Le(info, compression, 4);
    Le(info, uint32_t(pixels.size()), 4);
    Le(info, 2835, 4);
    Le(info, 2835, 4);
    // An entry takes 4 bytes, so a 12-byte table counts 3 colours. Above 8 bits the table holds
    // masks or nothing, and the count is 0.
    Le(info, bpp <= 8 ? uint32_t(table.size() / 4) : 0, 4);  // colours used
    Le(info, 0, 4);
    std::string file = "BM";
    Le(file, uint32_t(14 + info.size() + table.size() + pixels.size()), 4);
    Le(file, 0, 4);
    // Where the pixels begin: with three palette entries, 14 + 40 + 12 = 66.
    Le(file, uint32_t(14 + info.size() + table.size()), 4);
    return file + info + table + pixels;
}

// Each 0xRRGGBB colour comes out as blue, green, red, zero, the order of a bitmap's colour table.
std::string Palette(const std::vector<uint32_t>& colours) {
    std::string t;
    for (uint32_t c : colours) Le(t, c, 4);
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
        return 2;
    }
    const fs::path root = argv[1];

    Write(root / "jpeg", "gradient-420.jpg", tools::EncodeJpeg(Gradient(16, 16), 90, true));
    Write(root / "jpeg", "gradient-444.jpg", tools::EncodeJpeg(Gradient(9, 5), 50, false));
    Write(root / "jpeg", "solid-1x1.jpg", tools::EncodeJpeg(vcl::Raster(1, 1, 0x336699), 75, true));
    Write(root / "jpeg", "claims-10000x10000.jpg", testpics::ClaimingSize(tools::EncodeJpeg(Gradient(8, 8), 75, true), 10000, 10000));
    Write(root / "jpeg", "exif-6-ii.jpg", testpics::WithOrientation(tools::EncodeJpeg(Gradient(12, 7), 80, true), 6));
    // The orientation entry comes second, so a reader has to step over another tag to reach it.
    Write(root / "jpeg", "exif-7-mm-among-tags.jpg",
          testpics::WithSegment(tools::EncodeJpeg(Gradient(7, 12), 80, false),
                                testpics::App1(testpics::ExifContent(
                                    {{0x010F, 2, 6, 0x40}, {testpics::kOrientationTag, testpics::kShort, 1, 7}}, true))));
    Write(root / "jpeg", "progressive-444.jpg", testpics::SolidJpeg(24, 16, 0x336699, true));

    using testpng::Noise;
    Write(root / "png", "rgb8-9x5.png", testpng::Write(Noise(9, 5, PNG_COLOR_TYPE_RGB, 8)));
    testpng::Image palette = Noise(7, 4, PNG_COLOR_TYPE_PALETTE, 4);
    palette.paletteAlpha = {0, 128, 255, 64};
    Write(root / "png", "palette4-trns-7x4.png", testpng::Write(palette));
    testpng::Image grey = Noise(11, 9, PNG_COLOR_TYPE_GRAY, 16);
    grey.interlaced = true;
    Write(root / "png", "grey16-interlaced-11x9.png", testpng::Write(grey));
    Write(root / "png", "rgba16-3x3.png", testpng::Write(Noise(3, 3, PNG_COLOR_TYPE_RGB_ALPHA, 16)));
    // An eXIf chunk starts at the TIFF header, so the 6-byte Exif prefix that a JPEG segment
    // carries is cut off.
    Write(root / "png", "exif-6-6x4.png",
          testpng::Inserted(testpng::Write(Noise(6, 4, PNG_COLOR_TYPE_GRAY_ALPHA, 8)), "IDAT",
                            testpng::Chunk("eXIf", testpics::OrientationContent(6, true).substr(6))));
    Write(root / "png", "claims-70000x10.png",
          testpng::ClaimingSize(testpng::Write(Noise(8, 8, PNG_COLOR_TYPE_RGB, 8)), 70000, 10));

    // Rows are padded to a multiple of 4 bytes. The explicit lengths are needed because the
    // literals contain NULs, which would otherwise end the strings early.
    const std::string rgb24 = std::string("\x00\x00\xff\x00\xff\x00\x00\x00", 8) +  // 2 pixels + 2 padding
                              std::string("\xff\x00\x00\xff\xff\xff\x00\x00", 8);
    Write(root / "bitmap", "rgb24-2x2.bmp", Bitmap(2, 2, 24, 0, "", rgb24));
    // Three one-byte pixels pad to 4, so two rows make 8 bytes.
    Write(root / "bitmap", "pal8-3x2-topdown.bmp",
          Bitmap(3, -2, 8, 0, Palette({0x000000, 0xFF0000, 0x00FF00}), std::string("\x00\x01\x02\x00\x02\x01\x00\x00", 8)));
    Write(root / "bitmap", "rle8-4x2.bmp",
          Bitmap(4, 2, 8, 1, Palette({0x000000, 0x0000FF}), std::string("\x04\x01\x00\x00\x00\x03\x00\x01\x01\x00\x00\x01", 12)));
    Write(root / "bitmap", "mono-8x1.bmp", Bitmap(8, 1, 1, 0, Palette({0x000000, 0xFFFFFF}), std::string("\xa5\x00\x00\x00", 4)));
    // The three 4-byte channel masks stand where a palette would, directly after the info header.
    Write(root / "bitmap", "bitfields16-2x1.bmp",
          Bitmap(2, 1, 16, 3, std::string("\x00\xf8\x00\x00\xe0\x07\x00\x00\x1f\x00\x00\x00", 12),
                 std::string("\x00\xf8\x1f\x00", 4)));

    // NUL separates the settings fuzzer's four fields: file text, section, value name, value.
    const std::string nul(1, '\0');
    // The value's first byte is odd, which picks REG_DWORD; the four bytes after it are the data.
    Write(root / "settings", "dword",
          "[Software\\zarp]\ndelay=dword:5\nscaling=dword:100\n" + nul + "Software\\zarp" + nul + "delay" + nul +
              std::string("\x01\x0a\x00\x00\x00", 5));
    // An even first byte picks REG_SZ, with the rest as its text.
    Write(root / "settings", "string", "[a]\nx=sz:hello\n[b]\n" + nul + "b" + nul + "name" + nul + "\x02text");
    // The file text is empty here. "\x01" and "d" stay separate literals, since "\x01d" would be
    // read as one hex escape. The last field keeps its NUL, and the fuzzer fills the short data up
    // to 4 bytes.
    Write(root / "settings", "empty", nul + "Software\\zarp" + nul + "scaling" + nul + "\x01" + "d" + nul);

    // The lowest 32-bit signed value, behind leading blanks.
    Write(root / "strtoint", "decimal", "  -2147483648");
    Write(root / "strtoint", "hex", "$FFFFFFFF");
    Write(root / "strtoint", "plus", "+0012");
    // One past the highest 32-bit signed value, 2147483647.
    Write(root / "strtoint", "over", "2147483648");

    Write(root / "commandline", "saver", "C:\\WINDOWS\\zarp.scr /s");
    Write(root / "commandline", "quoted", "\"C:\\Program Files\\zarp.scr\" /p 1234");
    // Empty quote pairs against a letter, quotes inside a word, a tab as blank and a quote left
    // open; the fuzzer demands parameters that are neither empty nor contain quotes.
    Write(root / "commandline", "empties", "x \"\"\"\"y \"a\"b\"\" \t\"unclosed");
    return 0;
}
