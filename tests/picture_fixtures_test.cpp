// The test pictures of tools/ (HEIF and AVIF, WebP, GIF, TIFF) decoded by
// programs that do not share our code, heif-convert, dwebp and
// ImageMagick's convert, to the picture each should show: so that a wrong
// fixture fails here rather than passing a reader's test with it. Few
// cases: those where our own code lays out the file or turns its samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "FixturePictures.h"
#include "PngFiles.h"
#include "tools/ExternalTools.h"
#include "tools/GifWriter.h"
#include "tools/HeifBoxes.h"
#include "tools/HeifWriter.h"
#include "tools/IccProfiles.h"
#include "tools/TiffWriter.h"
#include "tools/WebpWriter.h"
#include "vcl/PngCodec.h"

using namespace testpictures;
using vcl::Raster;

namespace {

// The PNG without its eXIf chunk, which heif-convert copies from the file
// and the PNG reader would apply.
std::string WithoutExif(const std::string& png) {
    try {
        return testpng::Removed(png, "eXIf");
    } catch (const std::invalid_argument&) {
        return png;
    }
}

// The picture that `command` decodes the file to, as a PNG that the
// program's own PNG reader reads (over black, 16-bit samples rounded);
// {in} and {out} in the command are the file's path and the PNG's.
Raster DecodedBy(const std::string& command, const std::string& file, const std::string& extension) {
    const ScratchFolder folder;
    std::string line = command;
    const auto replace = [&line](const std::string& name, const std::string& path) {
        for (size_t at; (at = line.find(name)) != std::string::npos;) line.replace(at, name.size(), "'" + path + "'");
    };
    replace("{in}", folder.Put("picture." + extension, file));
    replace("{out}", folder.PathOf("decoded.png"));
    OutputOf(line + " >/dev/null 2>&1");
    return vcl::DecodePng(WithoutExif(folder.Read("decoded.png")));
}

// A fixture, the program that decodes it, and how close the picture must
// come to the one that the fixture should show.
struct Decoding {
    const char* name;
    std::function<std::string()> file;
    Raster shown;
    const char* decoder;
    const char* extension;
    double meanTolerance;
    int worstTolerance;
};

void ExpectDecodedAsShown(const Decoding& decoding) {
    SCOPED_TRACE(decoding.name);
    const Raster decoded = DecodedBy(decoding.decoder, decoding.file(), decoding.extension);
    ASSERT_EQ(decoded.width, decoding.shown.width);
    ASSERT_EQ(decoded.height, decoding.shown.height);
    const Difference d = Compared(decoded, decoding.shown);
    EXPECT_LE(d.mean, decoding.meanTolerance);
    EXPECT_LE(d.worst, decoding.worstTolerance);
}

constexpr const char* kHeifConvert = "heif-convert {in} {out}";

HeifOptions Turned(int rotation, Mirror mirror, int exifOrientation) {
    HeifOptions options;
    options.rotation = rotation;
    options.mirror = mirror;
    options.exifOrientation = exifOrientation;
    return options;
}

// ------------------------------------------------------------ HEIF and AVIF

// libheif applies irot and imir, in that order, and not the Exif
// orientation, which contradicts them in every case.
TEST(HeifFixtures, DecodeTurnedAndMirroredAsIrotAndImirSay) {
    const Raster even = Gradient(96, 64), odd = Ramp(37, 23), grid = Gradient(1100, 700);
    const std::vector<uint8_t> alpha = AlphaRamp(96, 64);
    HeifOptions nclx = Turned(90, Mirror::LeftRight, 3), icc = Turned(270, Mirror::Unmirrored, 6),
                deep = Turned(180, Mirror::Unmirrored, 8), avif = Turned(90, Mirror::TopBottom, 2),
                tiles = Turned(270, Mirror::LeftRight, 1);
    nclx.nclx = Nclx{12, 13};
    icc.iccProfile = DisplayP3Profile();
    avif.iccProfile = AdobeRgbProfile();
    // libheif 1.15 cannot mirror a picture of more than 8 bits.
    const Decoding decodings[] = {
        {"8-bit HEIC, nclx", [&] { return HeicFile(even, nclx); }, HeifShown(even, nclx), kHeifConvert, "heic", 2, 12},
        {"HEIC of odd sides, ICC", [&] { return HeicFile(odd, icc); }, HeifShown(odd, icc), kHeifConvert, "heic", 1, 2},
        {"10-bit HEIC", [&] { return Heic10File(DeepGradient(96, 64), deep); },
         HeifShown(Rounded(DeepGradient(96, 64)), deep), kHeifConvert, "heic", 2, 12},
        {"AVIF with alpha", [&] { return AvifFile(even, alpha, avif); }, HeifShown(OverBlack(even, alpha), avif),
         kHeifConvert, "avif", 2, 12},
        {"grid HEIC", [&] { return HeicGridFile(grid, tiles); }, HeifShown(grid, tiles), kHeifConvert, "heic", 2, 12},
    };
    for (const Decoding& decoding : decodings) ExpectDecodedAsShown(decoding);
}

// Descriptive properties first, then clap, irot and imir in that order;
// a grid's tiles hidden, sharing one hvcC, referred to in order.
TEST(HeifFixtures, LayOutTheirBoxesAsTheFormatSays) {
    HeifOptions options = Turned(90, Mirror::TopBottom, 6);
    options.iccProfile = DisplayP3Profile();
    const HeifStructure single = ParseHeif(HeicFile(Gradient(37, 23), options));
    const HeifStructure grid = ParseHeif(HeicGridFile(Gradient(200, 100), options, 64));
    for (const HeifStructure* structure : {&single, &grid}) {
        std::string order;
        for (const HeifProperty& property : structure->Item(structure->primary).properties)
            if (property.Type() == "clap" || property.Type() == "irot" || property.Type() == "imir")
                order += property.Type() + (property.essential ? "!" : "?") + " ";
            else
                EXPECT_EQ(order, "") << property.Type() << " after a transformative property";
        EXPECT_EQ(order, structure == &single ? "clap! irot! imir! " : "irot! imir! ");
    }
    ASSERT_EQ(grid.Item(grid.primary).type, "grid");
    EXPECT_EQ(grid.Item(grid.primary).data, std::string("\0\0\1\3\0\xC8\0\x64", 8))
        << "version 0, 16-bit sizes, 2 rows, 4 columns, 200 x 100";
    std::vector<uint32_t> tiles;
    std::string hvcC;
    for (const HeifItem& item : grid.items) {
        if (item.type != "hvc1") continue;
        tiles.push_back(item.id);
        EXPECT_TRUE(item.hidden);
        ASSERT_NE(PropertyOf(item, "hvcC"), nullptr);
        if (hvcC.empty()) hvcC = PropertyOf(item, "hvcC")->box;
        EXPECT_EQ(PropertyOf(item, "hvcC")->box, hvcC) << "each tile coded alike";
    }
    EXPECT_EQ(tiles.size(), 8u);
    ASSERT_EQ(grid.references.size(), 2u);
    EXPECT_EQ(grid.references[0].type, "dimg");
    EXPECT_EQ(grid.references[0].to, tiles);
    EXPECT_EQ(grid.references[1].type, "cdsc");
}

// ------------------------------------------------------------ WebP, GIF, TIFF

TEST(OtherFixtures, DecodeToThePictureTheyShouldShow) {
    const Raster gradient = Gradient(60, 40), quarters = Quarters(60, 40), few = Quarters(20, 13);
    const DeepPicture deep = DeepGradient(60, 40);
    const std::vector<uint8_t> alpha = AlphaRamp(60, 40);
    const auto tiff = [](TiffColours colours, TiffCompression compression, int tileSize, bool bigEndian) {
        TiffOptions options;
        options.colours = colours, options.compression = compression, options.tileSize = tileSize;
        options.bigEndian = bigEndian, options.secondPage = true;
        return options;
    };
    // The first frame told apart from the second, which is its inverse.
    Raster inverse = quarters;
    for (uint32_t& p : inverse.pixels) p ^= 0xFFFFFF;
    WebpOptions lossless;
    lossless.lossless = true;
    GifImage clear{few, 7, 5, 0x10C040};
    clear.interlaced = true;
    const char* convert = "convert {in}[0] {out}";
    const Decoding decodings[] = {
        {"lossy WebP with alpha", [&] { return WebpFile(gradient, alpha); }, OverBlack(gradient, alpha),
         "dwebp {in} -o {out}", "webp", 2, 12},
        {"animated WebP",
         [&] {
             return AnimatedWebpFile({quarters, inverse}, lossless);
         },
         quarters, "webpmux -get frame 1 {in} -o {in}.frame && dwebp {in}.frame -o {out}", "webp", 0, 0},
        {"interlaced GIF with a clear colour, placed on a larger screen",
         [&] {
             return GifFile({clear}, {40, 30});
         },
         [&] {
             Raster screen(40, 30);  // what the image leaves is transparent, shown black
             for (int y = 0; y < few.height; ++y)
                 for (int x = 0; x < few.width; ++x)
                     if (few.at(x, y) != 0x10C040) screen.at(clear.left + x, clear.top + y) = few.at(x, y);
             return screen;
         }(),
         "convert {in} -coalesce {out}", "gif", 0, 0},
        {"RGBA TIFF, LZW strips",
         [&] {
             TiffOptions options = tiff(TiffColours::Rgba, TiffCompression::Lzw, 0, false);
             options.rowsPerStrip = 7;
             return TiffFile(gradient, alpha, options);
         },
         OverBlack(gradient, alpha), convert, "tif", 0.5, 1},
        {"16-bit CMYK TIFF, big-endian Deflate tiles",
         [&] { return TiffFile(deep, {}, tiff(TiffColours::Cmyk, TiffCompression::Deflate, 32, true)); }, Rounded(deep),
         convert, "tif", 0.5, 1},
        {"palette TIFF",
         [&] { return TiffFile(quarters, {}, tiff(TiffColours::Palette, TiffCompression::Uncompressed, 0, false)); }, quarters,
         convert, "tif", 0, 0},
        {"JPEG TIFF in tiles",
         [&] { return TiffFile(gradient, {}, tiff(TiffColours::Rgb, TiffCompression::Jpeg, 16, false)); }, gradient,
         convert, "tif", 2, 12},
        {"its second page",
         [&] { return TiffFile(gradient, {}, tiff(TiffColours::Rgb, TiffCompression::Uncompressed, 0, false)); },
         [&] {
             Raster second = gradient;
             for (uint32_t& p : second.pixels) p ^= 0xFFFFFF;
             return second;
         }(),
         "convert {in}[1] {out}", "tif", 0, 0},
    };
    for (const Decoding& decoding : decodings) ExpectDecodedAsShown(decoding);
}

// What transicc makes of one colour in each profile, against the sRGB
// colour worked out from the spaces' definitions (their primaries, white
// and tone curves, through XYZ): so that a profile that says something
// else, or a helper that asks transicc for something else, fails here.
TEST(IccFixtures, TransiccGivesTheColoursThatTheirSpacesDefine) {
    struct Case {
        const char* name;
        std::string profile;
        uint32_t colour;
        SrgbColour srgb;
    };
    const Case cases[] = {
        {"Display P3", DisplayP3Profile(), 0xC86432, {214.90, 92.61, 30.95}},
        {"Adobe RGB (1998)", AdobeRgbProfile(), 0xC86432, {227.07, 100.07, 42.35}},
        {"grey of gamma 1.8", GreyProfile(), 0x808080, {146.41, 146.41, 146.41}},
        {"sRGB", SrgbProfile(), 0xC86432, {200, 100, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<SrgbColour> answers = TransiccToSrgb(c.profile, {c.colour, 0xFFFFFF});
        ASSERT_EQ(answers.size(), 2u);
        EXPECT_NEAR(answers[0].red, c.srgb.red, 0.05);
        EXPECT_NEAR(answers[0].green, c.srgb.green, 0.05);
        EXPECT_NEAR(answers[0].blue, c.srgb.blue, 0.05);
        EXPECT_NEAR(answers[1].green, 255, 0.05) << "white to white: relative colorimetric";
    }
}

}  // namespace
