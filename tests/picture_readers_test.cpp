// The readers of HEIF and AVIF, WebP, GIF, TIFF and BMP pictures, through
// the loader that reads a folder's pictures (vcl::ReadPictureFile): every
// kind of file of each format against the picture it holds; the picture
// turned upright exactly once; the reader chosen by the bytes, not the
// name; damaged, cut and oversized files refused before memory is spent on
// them. The test files are written by each format's own library
// (tools/*Writer.h).
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

#include "FileOnMachine.h"
#include "FixturePictures.h"
#include "LittleMemory.h"
#include "PngFiles.h"
#include "TestPictures.h"
#include "rtl/SysUtils.h"
#include "tools/GifWriter.h"
#include "tools/HeifBoxes.h"
#include "tools/HeifWriter.h"
#include "tools/TiffWriter.h"
#include "tools/Truncated.h"
#include "tools/WebpWriter.h"
#include "vcl/Graphics.h"
#include "vcl/HeifGrid.h"
#include "vcl/Resampler.h"

using namespace testpictures;
using vcl::Raster;

namespace {

class PictureReaders : public FileOnMachine {
protected:
    PictureReaders() : FileOnMachine("picture") {}

    // The file read as the folder show reads it, under that name.
    std::unique_ptr<vcl::TGraphic> Read(const std::string& name, const std::string& bytes) {
        const std::string file = "C:\\Pictures\\" + name;
        machine.WriteFile(file, bytes);
        return vcl::ReadPictureFile(file);
    }
};

// What a file should show, and how close a lossy one must come.
struct Kind {
    const char* name;
    std::function<std::string()> file;
    std::function<Raster()> shown;
    double meanTolerance;
    int worstTolerance;
};

void ExpectShows(vcl::TGraphic& graphic, const Raster& shown, double meanTolerance, int worstTolerance) {
    ASSERT_EQ(graphic.Width(), shown.width);
    ASSERT_EQ(graphic.Height(), shown.height);
    const Raster drawn = graphic.Render(shown.width, shown.height);
    ASSERT_EQ(drawn.width, shown.width);
    const Difference d = Compared(drawn, shown);
    EXPECT_LE(d.mean, meanTolerance);
    EXPECT_LE(d.worst, worstTolerance);
}

// A picture of a few colours, which palettes hold.
Raster Stripes(int w, int h) {
    Raster r(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) r.at(x, y) = (x / 8 % 2 ? 0xE0A020 : 0x2040C0) ^ (y / 8 % 2 ? 0x00C000 : 0);
    return r;
}

// The picture on a black screen of that size, at left, top.
Raster Placed(const Raster& picture, int screenWidth, int screenHeight, int left, int top) {
    Raster screen(screenWidth, screenHeight);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) screen.at(left + x, top + y) = picture.at(x, y);
    return screen;
}

// The colour `clear` of the picture shown black, as a transparent one is.
Raster Cleared(Raster picture, uint32_t clear) {
    for (uint32_t& pixel : picture.pixels)
        if (pixel == clear) pixel = 0;
    return picture;
}

std::vector<uint8_t> Opaque(int w, int h) { return std::vector<uint8_t>(size_t(w) * size_t(h), 255); }

// The picture at 16 bits a sample, each 8-bit one repeated.
DeepPicture DeepOf(const Raster& picture) {
    DeepPicture deep(picture.width, picture.height);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            for (int c = 0; c < 3; ++c) deep.at(x, y, c) = uint16_t((picture.at(x, y) >> (16 - 8 * c) & 0xFF) * 257);
    return deep;
}

std::vector<uint16_t> Deep(const std::vector<uint8_t>& alpha) {
    std::vector<uint16_t> deep;
    for (uint8_t a : alpha) deep.push_back(uint16_t(a * 257));
    return deep;
}

const std::vector<Kind>& EveryKind() {
    static const std::vector<Kind> kinds = {
        {"HEIC", [] { return HeicFile(Gradient(96, 64)); }, [] { return Gradient(96, 64); }, 1.5, 8},
        {"HEIC of an odd size", [] { return HeicFile(Ramp(39, 21)); }, [] { return Ramp(39, 21); }, 0.5, 3},
        {"HEIC of 10 bits", [] { return Heic10File(DeepGradient(96, 64)); },
         [] { return Rounded(DeepGradient(96, 64)); }, 1.5, 8},
        {"HEIC grid of tiles", [] { return HeicGridFile(Gradient(1100, 700)); }, [] { return Gradient(1100, 700); },
         1.0, 8},
        {"AVIF with alpha", [] { return AvifFile(Gradient(96, 64), AlphaRamp(96, 64)); },
         [] { return OverBlack(Gradient(96, 64), AlphaRamp(96, 64)); }, 1.5, 10},
        {"WebP lossy", [] { return WebpFile(Gradient(96, 64)); }, [] { return Gradient(96, 64); }, 1.5, 10},
        {"WebP lossless", [] { return WebpFile(Gradient(96, 64), {}, {.lossless = true}); },
         [] { return Gradient(96, 64); }, 0, 0},
        {"WebP lossless with alpha", [] { return WebpFile(Gradient(96, 64), AlphaRamp(96, 64), {.lossless = true}); },
         [] { return OverBlack(Gradient(96, 64), AlphaRamp(96, 64)); }, 0.5, 1},
        {"WebP animated: its first frame",
         [] { return AnimatedWebpFile({Gradient(96, 64), Quarters(96, 64)}, {.lossless = true}); },
         [] { return Gradient(96, 64); }, 0, 0},
        {"GIF", [] { return GifFile({{Stripes(96, 64)}}); }, [] { return Stripes(96, 64); }, 0, 0},
        {"GIF with a transparent colour", [] { return GifFile({{Stripes(96, 64), 0, 0, 0x2040C0}}); },
         [] { return Cleared(Stripes(96, 64), 0x2040C0); }, 0, 0},
        {"GIF placed on a larger screen",
         [] { return GifFile({{Stripes(40, 24), 30, 20}}, {.screenWidth = 96, .screenHeight = 64}); },
         [] { return Placed(Stripes(40, 24), 96, 64, 30, 20); }, 0, 0},
        {"GIF interlaced", [] { return GifFile({{Stripes(96, 64), 0, 0, -1, 10, true}}); },
         [] { return Stripes(96, 64); }, 0, 0},
        {"GIF animated: its first frame", [] { return GifFile({{Stripes(96, 64)}, {Quarters(96, 64)}}); },
         [] { return Stripes(96, 64); }, 0, 0},
        {"TIFF RGB", [] { return TiffFile(Gradient(96, 64)); }, [] { return Gradient(96, 64); }, 0, 0},
        {"TIFF RGB of 16 bits", [] { return TiffFile(DeepGradient(96, 64)); },
         [] { return Rounded(DeepGradient(96, 64)); }, 0.1, 1},
        {"TIFF grey", [] { return TiffFile(Ramp(40, 20), {}, {.colours = TiffColours::Grey}); },
         [] { return Ramp(40, 20); }, 0, 0},
        {"TIFF palette", [] { return TiffFile(Stripes(96, 64), {}, {.colours = TiffColours::Palette}); },
         [] { return Stripes(96, 64); }, 0, 0},
        {"TIFF CMYK", [] { return TiffFile(Gradient(96, 64), {}, {.colours = TiffColours::Cmyk}); },
         [] { return Gradient(96, 64); }, 0.6, 1},
        {"TIFF with alpha",
         [] { return TiffFile(Gradient(96, 64), AlphaRamp(96, 64), {.colours = TiffColours::Rgba}); },
         [] { return OverBlack(Gradient(96, 64), AlphaRamp(96, 64)); }, 0.1, 1},
        {"TIFF of 16 bits with alpha",
         [] { return TiffFile(DeepGradient(96, 64), Deep(Opaque(96, 64)), {.colours = TiffColours::Rgba}); },
         [] { return Rounded(DeepGradient(96, 64)); }, 0.1, 1},
        {"TIFF in tiles, LZW", [] { return TiffFile(Gradient(96, 64), {}, {.compression = TiffCompression::Lzw, .tileSize = 32}); },
         [] { return Gradient(96, 64); }, 0, 0},
        {"TIFF in strips of 5 rows, Deflate, big-endian",
         [] {
             return TiffFile(Gradient(96, 64), {},
                             {.compression = TiffCompression::Deflate, .rowsPerStrip = 5, .bigEndian = true});
         },
         [] { return Gradient(96, 64); }, 0, 0},
        {"TIFF JPEG", [] { return TiffFile(Gradient(96, 64), {}, {.compression = TiffCompression::Jpeg}); },
         [] { return Gradient(96, 64); }, 1.5, 10},
        {"TIFF of two pages: its first", [] { return TiffFile(Gradient(96, 64), {}, {.secondPage = true}); },
         [] { return Gradient(96, 64); }, 0, 0},
    };
    return kinds;
}

// ---------------------------------------------------------- every kind

TEST_F(PictureReaders, EveryKindShowsThePictureItHolds) {
    for (const Kind& kind : EveryKind()) {
        SCOPED_TRACE(kind.name);
        const std::unique_ptr<vcl::TGraphic> graphic = Read("picture", kind.file());
        ExpectShows(*graphic, kind.shown(), kind.meanTolerance, kind.worstTolerance);
    }
}

// Drawn smaller, a part of it, as the show draws a slide: what the
// resampler makes of the picture, however the reader gets there. libwebp
// shrinks as it decodes, by plain area averaging: on a smooth picture, the
// resampler's result.
TEST_F(PictureReaders, APartDrawnSmallerIsThatPartOfThePictureResampled) {
    for (const Kind& kind : EveryKind()) {
        SCOPED_TRACE(kind.name);
        const std::unique_ptr<vcl::TGraphic> graphic = Read("picture", kind.file());
        const Raster shown = kind.shown();
        const int w = shown.width / 2, h = shown.height / 2;
        const vcl::TRect part{w / 4, h / 3, w - 2, h - h / 4};
        const Raster drawn = graphic->RenderPart(w, h, part);
        const Raster expected = vcl::ResamplePart(shown, w, h, part);
        ASSERT_EQ(drawn.width, part.Width());
        ASSERT_EQ(drawn.height, part.Height());
        const Difference d = Compared(drawn, expected);
        EXPECT_LE(d.mean, kind.meanTolerance + 1.5);
        EXPECT_LE(d.worst, kind.worstTolerance + 12);
    }
}

// ------------------------------------------------------------ grids in part

// A phone's photo drawn larger than the screen: the grid is cut down to
// the tiles that the part on the screen needs, whose file libheif reads as
// a grid of its own, their picture where they lie in the whole.
TEST_F(PictureReaders, AGridIsCutDownToTheTilesThatCoverAnArea) {
    const Raster whole = Gradient(1100, 700);  // 9 x 6 tiles of 128, the last ones cropped
    const std::string heic = HeicGridFile(whole, {}, 128);
    const struct {
        vcl::TRect area, covered;
    } cases[] = {
        {{0, 0, 1, 1}, {0, 0, 128, 128}},
        {{130, 250, 390, 260}, {128, 128, 512, 384}},
        {{1000, 600, 1100, 700}, {896, 512, 1100, 700}},
        {{0, 690, 1100, 691}, {0, 640, 1100, 700}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.area.Left) + "," + ::testing::PrintToString(c.area.Top));
        const std::optional<vcl::GridPart> cut = vcl::CutGrid(heic, c.area);
        ASSERT_TRUE(cut.has_value());
        EXPECT_EQ(cut->covered, c.covered);
        ExpectShows(*Read("cut.heic", cut->file), vcl::Crop(whole, c.covered), 1.0, 8);
    }
    EXPECT_FALSE(vcl::CutGrid(heic, {100, 100, 1050, 650}).has_value()) << "every tile needed";
    EXPECT_FALSE(vcl::CutGrid(HeicFile(whole), {0, 0, 10, 10}).has_value()) << "no grid";
}

TEST_F(PictureReaders, AGridDrawnLargerThanTheScreenShowsItsPartFromTheTilesUnderIt) {
    const Raster upright = Gradient(1100, 700);
    const struct {
        const char* name;
        std::string file;
    } grids[] = {
        {"upright", HeicGridFile(upright, {}, 128)},
        {"turned by irot 90", HeicGridFile(testpics::StoredAs(upright, 8), {.rotation = 90}, 128)},
    };
    for (const auto& [name, file] : grids) {
        const std::unique_ptr<vcl::TGraphic> graphic = Read("photo.heic", file);
        for (const vcl::TRect part : {vcl::TRect{1500, 900, 1800, 1100}, vcl::TRect{0, 0, 300, 200},
                                      vcl::TRect{3000, 1900, 3300, 2100}}) {
            SCOPED_TRACE(std::string(name) + " at " + ::testing::PrintToString(part.Left));
            const Raster drawn = graphic->RenderPart(3300, 2100, part);
            const Difference d = Compared(drawn, vcl::ResamplePart(upright, 3300, 2100, part));
            EXPECT_LE(d.mean, 1.0);
            EXPECT_LE(d.worst, 8);
        }
    }
}

// --------------------------------------------------------- the right way up

struct Turned {
    const char* name;
    std::function<std::string(const Raster& stored)> file;
    int orientation;  // the Exif orientation that makes the stored picture upright
};

// A phone writes irot and imir, and an Exif orientation beside them that
// says the same in other words or, edited by another program, something
// else: the picture turns as irot and imir say, once.
TEST_F(PictureReaders, TurnedUprightExactlyOnce) {
    const Raster upright = Gradient(72, 48);
    const auto heif = [](HeifOptions options) {
        return [options](const Raster& stored) { return HeicFile(stored, options); };
    };
    const Turned cases[] = {
        {"HEIC irot 90, its Exif saying the same", heif({.rotation = 90, .exifOrientation = 8}), 8},
        {"HEIC irot 270, its Exif contradicting", heif({.rotation = 270, .exifOrientation = 3}), 6},
        {"HEIC irot 180", heif({.rotation = 180}), 3},
        {"HEIC mirrored left to right", heif({.mirror = Mirror::LeftRight, .exifOrientation = 6}), 2},
        {"HEIC mirrored top to bottom", heif({.mirror = Mirror::TopBottom}), 4},
        {"HEIC irot 90 and mirrored", heif({.rotation = 90, .mirror = Mirror::LeftRight}), 7},
        {"HEIC irot 270 and mirrored top to bottom", heif({.rotation = 270, .mirror = Mirror::TopBottom}), 7},
        {"HEIC grid irot 270", [](const Raster& s) { return HeicGridFile(s, {.rotation = 270}, 64); }, 6},
        {"HEIC of 10 bits irot 90",
         [](const Raster& s) { return Heic10File(DeepOf(s), {.rotation = 90, .exifOrientation = 1}); }, 8},
        {"HEIC of 10 bits mirrored",
         [](const Raster& s) { return Heic10File(DeepOf(s), {.mirror = Mirror::LeftRight}); }, 2},
        {"AVIF irot 90 with alpha", [](const Raster& s) { return AvifFile(s, Opaque(s.width, s.height), {.rotation = 90}); },
         8},
        {"WebP Exif 6", [](const Raster& s) { return WebpFile(s, {}, {.lossless = true, .exifOrientation = 6}); }, 6},
        {"WebP Exif 8 behind its signature",
         [](const Raster& s) {
             return WebpFile(s, {}, {.lossless = true, .exifOrientation = 8, .exifSignature = true});
         },
         8},
        {"WebP animated, Exif 3",
         [](const Raster& s) { return AnimatedWebpFile({s, s}, {.lossless = true, .exifOrientation = 3}); }, 3},
        {"TIFF orientation 6", [](const Raster& s) { return TiffFile(s, {}, {.orientation = 6}); }, 6},
        {"TIFF orientation 8 in tiles",
         [](const Raster& s) { return TiffFile(s, {}, {.tileSize = 16, .orientation = 8}); }, 8},
        {"TIFF orientation 3", [](const Raster& s) { return TiffFile(s, {}, {.orientation = 3}); }, 3},
        {"TIFF orientation 7", [](const Raster& s) { return TiffFile(s, {}, {.orientation = 7}); }, 7},
    };
    for (const Turned& c : cases) {
        SCOPED_TRACE(c.name);
        const Raster stored = testpics::StoredAs(upright, c.orientation);
        try {
            ExpectShows(*Read("picture", c.file(stored)), upright, 2.0, 14);
        } catch (const rtl::Exception& e) {
            ADD_FAILURE() << e.Message() << " (" << e.Detail() << ")";
        }
    }
}

// ------------------------------------------------ by the bytes, not the name

// A folder's file is read by what it holds: a HEIC named .jpg (as some
// phones' exports are), a WebP named .png. The installed slides keep to
// their names' extensions.
TEST_F(PictureReaders, AFolderFileIsReadByItsBytesWhateverItsName) {
    const std::string heic = HeicFile(Gradient(96, 64)), webp = WebpFile(Gradient(96, 64), {}, {.lossless = true});
    for (const auto& [name, bytes] : {std::pair{"IMG_0001.jpg", heic}, {"shared.png", webp}, {"photo.GIF", webp},
                                      {"no-extension", heic}}) {
        SCOPED_TRACE(name);
        ExpectShows(*Read(name, bytes), Gradient(96, 64), 1.5, 8);
    }
    machine.WriteFile("C:\\Pictures\\slide.jpg", heic);
    EXPECT_THROW(vcl::ReadGraphic("C:\\Pictures\\slide.jpg"), rtl::EJPEG);
}

// ------------------------------------------------------ damaged and too large

// A file cut short, or garbage behind a format's signature, is refused when
// it is loaded or, where only its pixels are damaged, when it is first
// drawn: the reader's exception, in the format's words, naming the file.
TEST_F(PictureReaders, DamagedOrCutShortIsRefusedInTheFormatsWords) {
    const struct {
        const char* format;
        const char* name;
        std::string file;
    } files[] = {
        {"HEIF", "cut.heic", HeicFile(Gradient(96, 64))},
        {"HEIF", "cut.HEIC", HeicGridFile(Gradient(600, 400), {}, 128)},
        {"HEIF", "cut.avif", AvifFile(Gradient(96, 64), {})},
        {"WebP", "cut.webp", WebpFile(Gradient(96, 64))},
        {"WebP", "cut.webp", WebpFile(Gradient(96, 64), {}, {.lossless = true})},
        {"GIF", "cut.gif", GifFile({{Stripes(96, 64)}})},
        {"TIFF", "cut.tif", TiffFile(Gradient(96, 64), {}, {.compression = TiffCompression::Deflate})},
    };
    for (const auto& [format, name, file] : files)
        for (double fraction : {0.02, 0.3, 0.7, 0.97}) {
            SCOPED_TRACE(std::string(name) + " cut at " + std::to_string(fraction));
            const std::string cut = Truncated(file, fraction);
            try {
                Read(name, cut)->Render(96, 64);
                ADD_FAILURE() << "nothing raised";
            } catch (const rtl::EInvalidGraphic& e) {
                EXPECT_EQ(e.Message(), rtl::ImageIsNotValid(format));
                EXPECT_NE(e.Detail().find("cut"), std::string::npos) << e.Detail();
            }
        }
}

// The claimed size is refused before anything is allocated for it: a
// process with 64 MB of room to spare raises "too large".
using PictureReadersDeathTest = PictureReaders;

// The HEIF file with its primary image's ispe box claiming that size.
std::string ClaimingIspe(const std::string& heic, uint32_t width, uint32_t height) {
    HeifStructure structure = ParseHeif(heic);
    for (HeifProperty& property : structure.Primary().properties) {
        if (property.Type() != "ispe") continue;
        std::string content(4, '\0');
        PutBigEndian(content, width, 4);
        PutBigEndian(content, height, 4);
        property.box = Box("ispe", content);
    }
    return Assemble(structure);
}

void PutLittleEndian(std::string& bytes, size_t at, uint32_t value, int count) {
    for (int i = 0; i < count; ++i) bytes[at + size_t(i)] = char(value >> (8 * i) & 0xFF);
}

// The simple lossless WebP file whose bitstream's header claims that size:
// after its signature byte, 14 bits of width - 1, 14 of height - 1, then
// the alpha bit and the version, kept.
std::string ClaimingLosslessSize(std::string webp, uint32_t width, uint32_t height) {
    if (webp.compare(12, 4, "VP8L") != 0) throw std::invalid_argument("not a simple lossless WebP file");
    const uint32_t bits = (width - 1) | (height - 1) << 14 | (uint32_t(uint8_t(webp[24])) >> 4) << 28;
    PutLittleEndian(webp, 21, bits, 4);
    return webp;
}

// The little-endian TIFF file with its first directory's width and length
// tags claiming that size.
std::string ClaimingTiffSize(std::string tiff, uint32_t width, uint32_t height) {
    const auto u16 = [&](size_t at) { return uint32_t(uint8_t(tiff[at])) | uint32_t(uint8_t(tiff[at + 1])) << 8; };
    const auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    const size_t directory = u32(4);
    for (uint32_t i = 0, count = u16(directory); i < count; ++i) {
        const size_t entry = directory + 2 + 12 * size_t(i);
        const uint32_t tag = u16(entry), type = u16(entry + 2);
        if (tag != 256 && tag != 257) continue;
        const uint32_t value = tag == 256 ? width : height;
        PutLittleEndian(tiff, entry + 8, value, type == 3 ? 2 : 4);
    }
    return tiff;
}

TEST_F(PictureReadersDeathTest, AClaimedSizeBeyondTheLimitsIsRefusedBeforeMemory) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* format;
        std::function<std::string()> file;
    } claims[] = {
        {"HEIF", [] { return ClaimingIspe(HeicFile(Gradient(64, 64)), 30000, 30000); }},
        {"WebP", [] { return ClaimingLosslessSize(WebpFile(Gradient(64, 64), {}, {.lossless = true}), 16000, 16000); }},
        {"GIF", [] { return GifFile({{Stripes(16, 16)}}, {.screenWidth = 65000, .screenHeight = 2000}); }},
        {"TIFF", [] { return ClaimingTiffSize(TiffFile(Gradient(16, 16)), 60000, 30000); }},
    };
    for (const auto& [format, file] : claims) {
        SCOPED_TRACE(format);
        const std::string bytes = file();
        testmem::ExpectRaisedWithinMemory(
            [&] { Read("huge", bytes)->Render(64, 64); },
            testmem::RaisedAs("EInvalidGraphic", rtl::ImageIsTooLarge(format)));
    }
}

}  // namespace
