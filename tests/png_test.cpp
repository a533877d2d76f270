// The PNG reader on files written by libpng's own writer: every kind of
// file, pixel for pixel against the picture it shows; interlacing;
// transparency over black; the eXIf orientation; the limits, refused
// before anything is allocated; damaged and cut files; and the graphic
// that the show draws.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "FileOnMachine.h"
#include "LittleMemory.h"
#include "PngFiles.h"
#include "TestPictures.h"
#include "rtl/SysUtils.h"
#include "vcl/Graphics.h"
#include "vcl/PngCodec.h"
#include "vcl/Resampler.h"

using testpng::Image;
using vcl::Raster;
using vcl::TRect;

namespace {

// "Class: message" of what f raises, "(none raised)" otherwise.
std::string RaisedBy(const std::function<void()>& f) {
    try {
        f();
    } catch (const rtl::Exception& e) {
        return std::string(e.ClassName()) + ": " + e.Message();
    }
    return "(none raised)";
}

// Runs f afresh, so a test that wants both the message and the detail of a failure goes through
// the reader twice, once with RaisedBy and once here. f must therefore fail the same way each
// time: a TPNGImage that has already raised for damaged data draws nothing at the next render, and
// this would give "(none raised)".
std::string DetailOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const rtl::Exception& e) {
        return e.Detail();
    }
    return "(none raised)";
}

// Class name and message as RaisedBy joins them, so one comparison checks both the exception's
// type and its text. The detail is not part of either string; DetailOf checks that.
const std::string NotValid = std::string("EInvalidGraphic: ") + rtl::PngImageIsNotValid;
const std::string TooLarge = std::string("EInvalidGraphic: ") + rtl::PngImageIsTooLarge;

// Right and Bottom are exclusive: Whole(20, 15) covers columns 0 to 19 and rows 0 to 14.
TRect Whole(int w, int h) { return {0, 0, w, h}; }

// ------------------------------------------------------------ every kind

struct Kind {
    const char* name;
    int colorType;
    int bitDepth;
    bool transparency;  // a tRNS chunk
};

// The first-class cases are the fifteen pairs of colour type and bit depth that the PNG standard
// allows; four more rows add a tRNS chunk. The grey and RGB types with alpha have no such row
// because the standard forbids tRNS beside a full alpha channel.
constexpr Kind kKinds[] = {
    {"grey 1", PNG_COLOR_TYPE_GRAY, 1, false},
    {"grey 2", PNG_COLOR_TYPE_GRAY, 2, false},
    {"grey 4", PNG_COLOR_TYPE_GRAY, 4, false},
    {"grey 8", PNG_COLOR_TYPE_GRAY, 8, false},
    {"grey 16", PNG_COLOR_TYPE_GRAY, 16, false},
    {"grey 4 with a clear value", PNG_COLOR_TYPE_GRAY, 4, true},
    {"grey and alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false},
    {"grey and alpha 16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false},
    {"RGB 8", PNG_COLOR_TYPE_RGB, 8, false},
    {"RGB 16", PNG_COLOR_TYPE_RGB, 16, false},
    {"RGB 8 with a clear colour", PNG_COLOR_TYPE_RGB, 8, true},
    {"RGBA 8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false},
    {"RGBA 16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false},
    {"palette 1", PNG_COLOR_TYPE_PALETTE, 1, false},
    {"palette 2", PNG_COLOR_TYPE_PALETTE, 2, false},
    {"palette 4", PNG_COLOR_TYPE_PALETTE, 4, false},
    {"palette 8", PNG_COLOR_TYPE_PALETTE, 8, false},
    {"palette 4 with tRNS", PNG_COLOR_TYPE_PALETTE, 4, true},
    {"palette 8 with tRNS", PNG_COLOR_TYPE_PALETTE, 8, true},
};

// Noise of that kind; its tRNS chunk gives part of the palette alpha values
// (the rest stay opaque), or makes the first pixel's value clear.
Image Made(const Kind& kind, int w, int h, bool interlaced) {
    Image image = testpng::Noise(w, h, kind.colorType, kind.bitDepth);
    image.interlaced = interlaced;
    // For a palette.size() of 16 the loop writes 16 / 2 + 1 = 9 alpha values: 0, 89, 178, then 267
    // wrapped to 11 by the cast, and so on. The first entry is thus fully clear and the next eight
    // partly. For the other types the clear value takes Channels() samples, one for grey and three
    // for RGB, so the image must have at least one pixel.
    if (kind.transparency && kind.colorType == PNG_COLOR_TYPE_PALETTE)
        for (size_t i = 0; i < image.palette.size() / 2 + 1; ++i) image.paletteAlpha.push_back(uint8_t(i * 89));
    else if (kind.transparency)
        image.transparent.assign(image.samples.begin(), image.samples.begin() + image.Channels());
    return image;
}

TEST(PngKinds, EachShowsItsPicturePixelForPixel) {
    for (const Kind& kind : kKinds)
        for (bool interlaced : {false, true}) {
            SCOPED_TRACE(testing::Message() << kind.name << (interlaced ? ", interlaced" : ""));
            // 37 is no multiple of 8, so packed rows end inside a byte: at 1 bit a row takes 37
            // bits, which is 5 bytes with 3 bits unused. In the interlaced round the first pass
            // has 5 pixels a row and the last 37.
            const Image image = Made(kind, 37, 23, interlaced);
            const std::string file = testpng::Write(image);
            const vcl::PngHeader header = vcl::ReadPngHeader(file);
            EXPECT_EQ(header.width, 37);
            EXPECT_EQ(header.height, 23);
            const Raster decoded = vcl::DecodePng(file);
            // pixels is one flat list that says nothing of the picture's shape, so the sides are
            // checked first, and ASSERT ends the test if they differ.
            ASSERT_EQ(decoded.width, 37);
            ASSERT_EQ(decoded.height, 23);
            EXPECT_EQ(decoded.pixels, testpng::Shown(image).pixels);
        }
}

// 16-bit samples are rounded to the nearest 8-bit value, not cut to their
// high byte.
TEST(PngKinds, SixteenBitsAreRoundedToEight) {
    // The exact value is v * 255 / 65535, that is v / 257. 0x00FF gives 255 / 257 = 0.99 and
    // becomes 1, where the high byte would be 0; 0xFF00 gives 65280 / 257 = 254.01 and becomes
    // 0xFE, where the high byte would be 0xFF. 0x0080 gives 0.498, just short of rounding up.
    const uint16_t values[] = {0x0000, 0x007F, 0x0080, 0x00FF, 0x7F7F, 0x7FC0, 0x8080, 0xFE80, 0xFF00, 0xFFFF};
    const uint32_t rounded[] = {0x00, 0x00, 0x00, 0x01, 0x7F, 0x7F, 0x80, 0xFE, 0xFE, 0xFF};
    Image image{10, 1, PNG_COLOR_TYPE_GRAY, 16};
    image.samples.assign(std::begin(values), std::end(values));
    const Raster decoded = vcl::DecodePng(testpng::Write(image));
    for (int x = 0; x < 10; ++x) {
        SCOPED_TRACE(values[x]);
        // Multiplying by 0x010101 repeats the grey level in red, green and blue: 0x7F becomes
        // 0x7F7F7F.
        EXPECT_EQ(decoded.at(x, 0), rounded[x] * 0x010101);
    }
}

TEST(PngKinds, TransparencyIsCompositedOverBlack) {
    Image image{5, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8};
    // Over black each channel becomes c * a / 255, rounded. The second pixel, 200, 100, 50 at
    // alpha 128, gives 100.4, 50.2 and 25.1, hence 0x643219. White at alpha 1 and 254 must give
    // 0x010101 and 0xFEFEFE, so nearly clear and nearly opaque are not snapped to the ends.
    image.samples = {200, 100, 50, 255, 200, 100, 50, 128, 200, 100, 50, 0, 255, 255, 255, 1, 255, 255, 255, 254};
    const Raster decoded = vcl::DecodePng(testpng::Write(image));
    EXPECT_EQ(decoded.pixels, (std::vector<uint32_t>{0xC86432, 0x643219, 0x000000, 0x010101, 0xFEFEFE}));
}

// ------------------------------------------------------------ interlacing

// Every render of an interlaced file is that of the same picture stored
// plainly: whole, resampled, and each part, which holds only its own rows
// until the last pass.
TEST(PngInterlaced, EveryRenderEqualsThePlainFiles) {
    Image image = testpng::Noise(123, 77, PNG_COLOR_TYPE_RGB_ALPHA, 8);
    const std::string plain = testpng::Write(image);
    // Both files are written from the same samples and only this flag differs, so a difference
    // between their renders can only come from the interlacing.
    image.interlaced = true;
    const std::string interlaced = testpng::Write(image);
    EXPECT_EQ(vcl::DecodePng(interlaced).pixels, vcl::DecodePng(plain).pixels);
    const int sizes[][2] = {{123, 77}, {40, 25}, {300, 200}};
    for (const auto& size : sizes) {
        const int w = size[0], h = size[1];
        // At 40 x 25 the top and bottom bands are 25 / 4 = 6 rows high, and the inner piece runs
        // from 13, 8 to 20, 12, so it is 7 x 4 pixels. Pieces away from the first row matter
        // because each interlacing pass goes down the picture again, and the rows outside the
        // piece have to be passed over each time.
        const TRect parts[] = {Whole(w, h), {0, 0, w, h / 4}, {0, h - h / 4, w, h}, {w / 3, h / 3, w / 2, h / 2},
                               {w - 1, h - 1, w, h}};
        for (const TRect& part : parts) {
            SCOPED_TRACE(testing::Message() << w << "x" << h << " part " << part.Left << "," << part.Top << ","
                                            << part.Right << "," << part.Bottom);
            const Raster piece = vcl::DecodePngPart(interlaced, w, h, part);
            EXPECT_EQ(piece.width, part.Width());
            EXPECT_EQ(piece.pixels, vcl::DecodePngPart(plain, w, h, part).pixels);
        }
    }
}

// Pictures so small that some of the seven passes hold no pixel.
TEST(PngInterlaced, PassesWithoutPixels) {
    // In PNG's interlacing the second pass begins at column 4 and the third at row 4, so they are
    // empty below 5 columns and 5 rows respectively. 1 x 1 has a pixel in the first pass alone, 2
    // x 1 in the first and sixth; 5 x 9 and 8 x 8 fill all seven. An empty pass stores no bytes,
    // not even a filter byte.
    const int sizes[][2] = {{1, 1}, {2, 1}, {1, 5}, {3, 3}, {5, 9}, {8, 8}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1]);
        Image image = testpng::Noise(size[0], size[1], PNG_COLOR_TYPE_PALETTE, 2);
        image.interlaced = true;
        EXPECT_EQ(vcl::DecodePng(testpng::Write(image)).pixels, testpng::Shown(image).pixels);
    }
}

// ------------------------------------------------------------ drawing a part

// The rows after the part drawn are never read: a file cut after them
// still draws it, and the part below the cut raises.
TEST(PngPart, RowsAfterThePartAreNeverRead) {
    const Image image = testpng::Noise(160, 120, PNG_COLOR_TYPE_RGB, 8);
    const std::string whole = testpng::Write(image);
    // Noise hardly compresses, so half the bytes hold about the first half of the 120 rows. At all
    // three sizes the top fifth corresponds to rows 0 to 23 and the bottom fifth begins at row 96,
    // well to either side of the cut. A picture that compresses unevenly could move the cut into
    // one of them.
    const std::string cut = whole.substr(0, whole.size() / 2);
    for (const auto& size : {std::pair{160, 120}, std::pair{320, 240}, std::pair{80, 60}}) {
        const int w = size.first, h = size.second;
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        EXPECT_EQ(vcl::DecodePngPart(cut, w, h, {0, 0, w, h / 5}).pixels,
                  vcl::DecodePngPart(whole, w, h, {0, 0, w, h / 5}).pixels);
        EXPECT_EQ(RaisedBy([&] { vcl::DecodePngPart(cut, w, h, {0, h - h / 5, w, h}); }), NotValid);
    }
    // At the picture's own size nothing is resampled, so the part must be exactly the crop: 20
    // columns from 10 and 5 rows from 20.
    EXPECT_EQ(vcl::DecodePngPart(whole, 160, 120, {10, 20, 30, 25}).pixels,
              vcl::Crop(testpng::Shown(image), {10, 20, 30, 25}).pixels);
    // 161 is one column past the drawing's right edge. Such a part gives an empty raster, neither
    // an exception nor a clipped piece.
    EXPECT_TRUE(vcl::DecodePngPart(whole, 160, 120, {0, 0, 161, 10}).empty());
}

// ------------------------------------------------------------ eXIf

// The TIFF structure of Exif data, as an eXIf chunk holds it.
std::string ExifChunk(int orientation, bool bigEndian) {
    // Six bytes are dropped because JPEG puts "Exif" and two zero bytes before the TIFF structure,
    // while an eXIf chunk starts with the byte order mark itself.
    return testpng::Chunk("eXIf", testpics::OrientationContent(orientation, bigEndian).substr(6));
}

TEST(PngOrientation, EachTagTurnsThePictureUpright) {
    // The unequal sides expose a missing turn: tags 5 to 8 swap them, so for those the file stores
    // 7 x 12 pixels.
    const Image photo = testpng::Noise(12, 7, PNG_COLOR_TYPE_RGB, 8);
    const Raster upright = testpng::Shown(photo);
    const std::string uprightFile = testpng::Write(photo);
    for (int tag = 1; tag <= 8; ++tag) {
        SCOPED_TRACE(tag);
        const std::string file = testpng::Inserted(testpng::Write(testpng::ImageOf(testpics::StoredAs(upright, tag))),
                                                   "IDAT", ExifChunk(tag, tag % 2 == 0));
        const vcl::PngHeader header = vcl::ReadPngHeader(file);
        EXPECT_EQ(header.UprightWidth(), 12);
        EXPECT_EQ(header.UprightHeight(), 7);
        EXPECT_EQ(vcl::DecodePng(file).pixels, upright.pixels);
        // The rectangle is in coordinates of the upright drawing, so the same one must fit the
        // turned file and the plain file without a tag.
        EXPECT_EQ(vcl::DecodePngPart(file, 50, 30, {5, 3, 40, 29}).pixels,
                  vcl::DecodePngPart(uprightFile, 50, 30, {5, 3, 40, 29}).pixels);
    }
}

// Only the first eXIf before the image data counts, and only one that
// libpng keeps: one larger than its chunk limit is passed over unread.
TEST(PngOrientation, ExifThatDoesNotCountLeavesThePictureAsStored) {
    const std::string stored = testpng::Write(testpng::Noise(12, 7, PNG_COLOR_TYPE_RGB, 8));
    // The chunk starts with a good orientation 6 and is then padded past the limit. If it were
    // read, the upright width would be 7 instead of 12.
    const std::string large = testpics::OrientationContent(6, true).substr(6) + std::string(vcl::MaxPngChunkBytes, 'x');
    const std::string afterTheData = testpng::Inserted(stored, "IEND", ExifChunk(6, false));
    struct Case {
        const char* name;
        std::string file;
        int width;
    };
    // A width of 12 means the picture is taken as stored, 7 that orientation 6 has swapped its
    // sides. In the last case the inner call puts 6 before IDAT and the outer one puts 1 between
    // that and IDAT, so 6 comes first. The damaged chunk needs its length of 9 spelled out because
    // the text contains zero bytes; its directory offset is 8, where a single byte is left.
    const Case cases[] = {
        {"none", stored, 12},
        {"after the image data", afterTheData, 12},
        {"larger than the chunk limit", testpng::Inserted(stored, "IDAT", testpng::Chunk("eXIf", large)), 12},
        {"damaged", testpng::Inserted(stored, "IDAT", testpng::Chunk("eXIf", std::string("MM\0*\0\0\0\x08\xff", 9))), 12},
        {"the first of two", testpng::Inserted(testpng::Inserted(stored, "IDAT", ExifChunk(6, false)), "IDAT",
                                              ExifChunk(1, true)), 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vcl::ReadPngHeader(c.file).UprightWidth(), c.width);
    }
}

// ------------------------------------------------------------ limits

// A small file whose header claims a size beyond the limits is refused
// from its header, before anything is allocated for its pixels.
TEST(PngLimitsDeathTest, HugeClaimsAreRefusedWithoutAllocating) {
    const auto tooLarge = testmem::RaisedAs("EInvalidGraphic", rtl::PngImageIsTooLarge);
    for (bool interlaced : {false, true}) {
        Image image = testpng::Noise(16, 16, PNG_COLOR_TYPE_RGB_ALPHA, 16);
        image.interlaced = interlaced;
        const std::string small = testpng::Write(image);
        // The first two claims break the side limit of 65500, once for each side. The others keep
        // to it and break the pixel limit: 20000 x 20000 is 400,000,000, and 65500 x 1527 is
        // 100,018,500, just over 100,000,000.
        const uint32_t claims[][2] = {{70000, 10}, {10, 70000}, {20000, 20000}, {65500, 1527}};
        for (const auto& claim : claims) {
            SCOPED_TRACE(testing::Message() << claim[0] << "x" << claim[1] << (interlaced ? ", interlaced" : ""));
            const std::string huge = testpng::ClaimingSize(small, claim[0], claim[1]);
            testmem::ExpectRaisedWithinMemory([&] { vcl::ReadPngHeader(huge); }, tooLarge);
            // The limit applies to the size that the file claims, so asking for a modest drawing
            // of 800 x 600 does not get past it.
            testmem::ExpectRaisedWithinMemory([&] { vcl::DecodePngPart(huge, 800, 600, Whole(800, 600)); }, tooLarge);
        }
    }
}

TEST(PngLimits, TheLargestSizesPassTheHeader) {
    const std::string small = testpng::Write(testpng::Noise(16, 16, PNG_COLOR_TYPE_RGB, 8));
    // 65500 x 1526 is 99,953,000 pixels and 10000 x 10000 exactly 100,000,000, so a size that
    // equals a limit still passes. The image data remains that of 16 x 16 pixels, which does no
    // harm as only the header is read.
    EXPECT_EQ(vcl::ReadPngHeader(testpng::ClaimingSize(small, 65500, 1526)).width, 65500);
    EXPECT_EQ(vcl::ReadPngHeader(testpng::ClaimingSize(small, 10000, 10000)).height, 10000);
    EXPECT_EQ(DetailOf([&] { vcl::ReadPngHeader(testpng::ClaimingSize(small, 70000, 10)); }),
              "70000 x 10 pixels, a side over 65500");
    EXPECT_EQ(DetailOf([&] { vcl::ReadPngHeader(testpng::ClaimingSize(small, 20000, 20000)); }),
              "20000 x 20000 pixels, more than 100 megapixels");
}

// ------------------------------------------------------------ damage

// What libpng cannot read raises "PNG image is not valid" with its words,
// from the header or, for damage in the image data, at the decoding.
TEST(PngDamage, DamagedFilesRaiseTheReadersText) {
    const std::string good = testpng::Write(testpng::Noise(40, 30, PNG_COLOR_TYPE_RGB, 8));
    const std::string palette = testpng::Write(testpng::Noise(40, 30, PNG_COLOR_TYPE_PALETTE, 8));
    // The returned closure holds at by value, so it outlives the call to flip. In byte 0 the
    // flipped bit changes the 16-bit zlib header by 4096, which is no multiple of 31, so zlib's
    // header check fails whatever the byte was.
    const auto flip = [](size_t at) { return [at](std::string& data) { data[at] = char(data[at] ^ 0x10); }; };
    const auto halve = [](std::string& data) { data.resize(data.size() / 2); };
    struct Case {
        const char* name;
        std::string file;
        bool headerReads;
        const char* detail;
    };
    // Reading the header goes on as far as IDAT, so a missing palette or an unknown critical chunk
    // fails there already. Edited chunks need a matching CRC, or "CRC error" would hide the
    // expected text. Byte 9 of IHDR is the colour type, and 5 is not assigned; the capital first
    // letter makes ZARP critical. 0x7FFFFFF0 is just under PNG's length limit of 2^31 - 1, so the
    // end of the file is what stops that chunk.
    const Case cases[] = {
        {"empty", "", false, "the file ends early"},
        {"a JPEG file", testpics::SolidJpeg(8, 8, 0x336699), false, "Not a PNG file"},
        {"the signature cut", good.substr(0, 5), false, "the file ends early"},
        {"the header cut", good.substr(0, 20), false, "the file ends early"},
        {"the header's CRC", testpng::WithBadCrc(good, "IHDR"), false, "IHDR: CRC error"},
        {"an unknown colour type", testpng::Edited(good, "IHDR", [](std::string& d) { d[9] = 5; }), false,
         "Invalid IHDR data"},
        {"no palette", testpng::Removed(palette, "PLTE"), false, "IDAT: Missing PLTE before IDAT"},
        {"an unknown critical chunk", testpng::Inserted(good, "IDAT", testpng::Chunk("ZARP", "x")), false,
         "ZARP: unhandled critical chunk"},
        {"a chunk claiming 2 GB", testpng::Inserted(good, "IDAT", testpng::Chunk("eXIf", "MM", 0x7FFFFFF0)), false,
         "the file ends early"},
        {"the image data's CRC", testpng::WithBadCrc(good, "IDAT"), true, "IDAT: CRC error"},
        {"the compressed stream's header", testpng::Edited(good, "IDAT", flip(0)), true, "IDAT: incorrect header check"},
        {"a byte of the compressed data", testpng::Edited(good, "IDAT", flip(20)), true, "IDAT: incorrect data check"},
        {"the image data cut short", testpng::Edited(good, "IDAT", halve), true, "Not enough image data"},
        {"the file cut in the image data", good.substr(0, good.size() / 2), true, "the file ends early"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.headerReads) {
            EXPECT_EQ(vcl::ReadPngHeader(c.file).width, 40);
            EXPECT_EQ(RaisedBy([&] { vcl::DecodePng(c.file); }), NotValid);
            // The message is checked through DecodePng and the detail through DecodePngPart, so
            // both ways into the decoder meet each damaged file.
            EXPECT_EQ(DetailOf([&] { vcl::DecodePngPart(c.file, 20, 15, Whole(20, 15)); }), c.detail);
        } else {
            EXPECT_EQ(RaisedBy([&] { vcl::ReadPngHeader(c.file); }), NotValid);
            EXPECT_EQ(DetailOf([&] { vcl::ReadPngHeader(c.file); }), c.detail);
        }
    }
}

// A file cut anywhere either shows its whole picture (cut after the image
// data) or raises the reader's text.
TEST(PngDamage, EveryCutIsReadSafely) {
    for (bool interlaced : {false, true}) {
        Image image = testpng::Noise(9, 6, PNG_COLOR_TYPE_GRAY_ALPHA, 16);
        image.interlaced = interlaced;
        const std::string file = testpng::Write(image);
        const Raster shown = testpng::Shown(image);
        for (size_t keep = 0; keep < file.size(); ++keep) {
            SCOPED_TRACE(testing::Message() << "first " << keep << " bytes" << (interlaced ? ", interlaced" : ""));
            const std::string cut = file.substr(0, keep);
            try {
                EXPECT_EQ(vcl::DecodePng(cut).pixels, shown.pixels);
                // A decode that returns must have had all the image data, so the cut can lie no
                // earlier than the start of IEND. An exception of a class other than
                // EInvalidGraphic is not caught below and fails the test.
                EXPECT_GE(keep, testpng::ChunkAt(file, "IEND"));
            } catch (const rtl::EInvalidGraphic& e) {
                EXPECT_EQ(e.Message(), rtl::PngImageIsNotValid);
            }
        }
    }
}

// ------------------------------------------------------------ TPNGImage

class PngFile : public FileOnMachine {
protected:
    // In these tests Write without a prefix is the fixture's, which stores the bytes in the file
    // at path for LoadFromFile; testpng::Write encodes a picture into those bytes.
    PngFile() : FileOnMachine("a.png") {}
};

TEST_F(PngFile, LoadKnowsTheUprightSizeAndRenderDrawsIt) {
    const Image photo = testpng::Noise(30, 20, PNG_COLOR_TYPE_RGB_ALPHA, 8);
    const Raster upright = testpng::Shown(photo);
    vcl::TPNGImage image;
    EXPECT_TRUE(image.Render(10, 10).empty());
    // Orientation 8 swaps the sides: the file holds 20 x 30 pixels, while Width and Height must
    // report 30 x 20.
    image.LoadFromFile(Write(testpng::Inserted(testpng::Write(testpng::ImageOf(testpics::StoredAs(upright, 8))),
                                               "IDAT", ExifChunk(8, true))));
    EXPECT_EQ(image.Width(), 30);
    EXPECT_EQ(image.Height(), 20);
    EXPECT_EQ(image.Render(30, 20).pixels, upright.pixels);
    EXPECT_EQ(image.Render(75, 45).pixels, vcl::Resample(upright, 75, 45).pixels);
    // Drawn far beyond the pixel limit, only the part on the screen is made.
    const TRect part{9000, 4000, 9040, 4030};
    // 18000 x 9000 is 162,000,000 pixels, so the whole render comes back empty without raising,
    // while the 40 x 30 part succeeds.
    EXPECT_TRUE(image.Render(18000, 9000).empty());
    EXPECT_EQ(image.RenderPart(18000, 9000, part).pixels, vcl::ResamplePart(upright, 18000, 9000, part).pixels);
    image.Prepare(75, 45, {5, 5, 70, 40});
    EXPECT_EQ(image.RenderPart(75, 45, {5, 5, 70, 40}).pixels, vcl::ResamplePart(upright, 75, 45, {5, 5, 70, 40}).pixels);
}

// Damage in the image data shows at the first draw, or at the draw that a
// render prepared ahead was made for: it raises once, naming the file and
// libpng's words, and the picture then draws nothing until it is loaded
// again.
TEST_F(PngFile, DamagedDataRaisesOnceThenDrawsNothing) {
    const std::string good = testpng::Write(testpng::Noise(40, 30, PNG_COLOR_TYPE_RGB, 8));
    const std::string cut = good.substr(0, good.size() / 2);
    vcl::TPNGImage image;
    image.LoadFromFile(Write(cut));
    EXPECT_EQ(image.Width(), 40);
    EXPECT_EQ(DetailOf([&] { image.Render(20, 15); }), path + ": the file ends early");
    EXPECT_TRUE(image.Render(20, 15).empty());

    image.LoadFromFile(Write(cut));
    // Prepare stands outside RaisedBy, so an exception here would fail the test. The failure has
    // to wait for the Render of the same size.
    image.Prepare(20, 15, Whole(20, 15));
    EXPECT_EQ(RaisedBy([&] { image.Render(20, 15); }), NotValid);
    EXPECT_TRUE(image.Render(20, 15).empty());

    image.LoadFromFile(Write(good));
    EXPECT_EQ(image.Render(20, 15).width, 20);
}

TEST_F(PngFile, LoadFailuresNameTheFileAndKeepThePicture) {
    vcl::TPNGImage image;
    const std::string small = testpng::Write(testpng::Noise(30, 20, PNG_COLOR_TYPE_GRAY, 8));
    image.LoadFromFile(Write(small));
    const std::string jpeg = testpics::SolidJpeg(8, 8, 0x336699);
    // Each failing load overwrites the file that the first picture came from, and the file is
    // removed later, yet that picture still draws at the end. The image must not go back to the
    // file for drawing, nor give up its picture before the new file is accepted.
    EXPECT_EQ(RaisedBy([&] { image.LoadFromFile(Write(jpeg)); }), NotValid);
    EXPECT_EQ(DetailOf([&] { image.LoadFromFile(Write(jpeg)); }), path + ": Not a PNG file");
    EXPECT_EQ(RaisedBy([&] { image.LoadFromFile(Write(testpng::ClaimingSize(small, 70000, 10))); }), TooLarge);
    EXPECT_EQ(DetailOf([&] { image.LoadFromFile(Write(testpng::ClaimingSize(small, 70000, 10))); }),
              path + ": 70000 x 10 pixels, a side over 65500");
    machine.RemoveFile(path);
    EXPECT_EQ(RaisedBy([&] { image.LoadFromFile(path); }), "EFOpenError: Cannot open file " + path);
    EXPECT_EQ(image.Width(), 30);
    EXPECT_EQ(image.Height(), 20);
    EXPECT_EQ(image.Render(30, 20).width, 30);
}

}  // namespace
