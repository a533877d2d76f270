// Pictures stored on their side or mirrored, as cameras and phones write
// them with an Exif Orientation tag, come out upright: their size, every
// render, scaled decoding and the parts of a picture drawn beyond the screen.
#include <gtest/gtest.h>

#include <jerror.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "TestPictures.h"
#include "backends/headless/Machine.h"
#include "rtl/SysUtils.h"
#include "vcl/Exif.h"
#include "vcl/Graphics.h"
#include "vcl/Resampler.h"
#include "vcl/JpegCodec.h"
#include "tools/JpegWriter.h"

using testpics::Seen;
using testpics::SeenAt;
using testpics::StoredAs;
using vcl::Raster;
using vcl::TRect;

namespace {

// ------------------------------------------------------------ the tag itself

int OrientationOf(const std::string& content) {
    // An exact copy, so that a read past its end is caught by the sanitizers.
    const std::vector<uint8_t> bytes(content.begin(), content.end());
    return vcl::ExifOrientation(bytes.data(), bytes.size());
}

TEST(ExifOrientation, EachValueInEitherByteOrder) {
    for (bool bigEndian : {false, true})
        for (int value = 1; value <= 8; ++value) {
            SCOPED_TRACE(testing::Message() << (bigEndian ? "MM " : "II ") << value);
            EXPECT_EQ(OrientationOf(testpics::OrientationContent(value, bigEndian)), value);
        }
}

TEST(ExifOrientation, AmongOtherTags) {
    using testpics::ExifEntry;
    const std::vector<ExifEntry> entries = {
        {0x010F, 2, 6, 0x1000},  // Make, its text elsewhere
        {0x0110, 2, 8, 0x1010},  // Model
        {testpics::kOrientationTag, testpics::kShort, 1, 6},
        {0x011A, 5, 1, 0x1020},  // XResolution
    };
    EXPECT_EQ(OrientationOf(testpics::ExifContent(entries, false)), 6);
    EXPECT_EQ(OrientationOf(testpics::ExifContent(entries, true)), 6);
    // The first directory may start further on.
    EXPECT_EQ(OrientationOf(testpics::ExifContent(entries, true, 40)), 6);
}

// Whatever is missing, damaged or out of range leaves the picture as stored.
TEST(ExifOrientation, DamagedOrMissingMeansAsStored) {
    using testpics::ExifContent;
    using testpics::kOrientationTag;
    using testpics::kShort;
    const std::string good = testpics::OrientationContent(6, false);
    std::string badOrder = good, badMagic = good, badSignature = good, hugeCount = good, farDirectory = good;
    badOrder[7] = 'M';  // "IM"
    badMagic[8] = 43;
    badSignature[5] = 'x';
    hugeCount[14] = char(0xFF), hugeCount[15] = char(0xFF);  // 65535 entries of 12 bytes
    for (int i = 10; i < 14; ++i) farDirectory[size_t(i)] = char(0xFF);  // offset 0xFFFFFFFF
    struct Case {
        const char* name;
        std::string content;
    };
    const Case cases[] = {
        {"nothing", ""},
        {"signature only", std::string("Exif\0\0", 6)},
        {"not Exif", "http://ns.adobe.com/xap/1.0/" + std::string(40, 'x')},
        {"byte order", badOrder},
        {"magic number", badMagic},
        {"signature", badSignature},
        {"directory beyond the segment", ExifContent({{kOrientationTag, kShort, 1, 6}}, false, 5000)},
        {"directory at the last possible offset", farDirectory},
        {"more entries than the segment holds", hugeCount},
        {"no entries", ExifContent({}, true)},
        {"no orientation tag", ExifContent({{0x010F, 2, 6, 0x1000}}, true)},
        {"value 0", ExifContent({{kOrientationTag, kShort, 1, 0}}, false)},
        {"value 9", ExifContent({{kOrientationTag, kShort, 1, 9}}, true)},
        {"value 65535", ExifContent({{kOrientationTag, kShort, 1, 65535}}, false)},
        {"a LONG", ExifContent({{kOrientationTag, testpics::kLong, 1, 6}}, false)},
        {"two values", ExifContent({{kOrientationTag, kShort, 2, 6}}, true)},
        {"no values", ExifContent({{kOrientationTag, kShort, 0, 6}}, true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OrientationOf(c.content), 1);
    }
}

// Cut anywhere before the end of its directory, the data says nothing.
TEST(ExifOrientation, EveryTruncationIsReadSafely) {
    using testpics::ExifEntry;
    const std::string content = testpics::ExifContent(
        {{0x010F, 2, 6, 0x1000}, {testpics::kOrientationTag, testpics::kShort, 1, 8}}, true);
    const size_t directoryEnd = 6 + 8 + 2 + 2 * 12;
    for (size_t n = 0; n <= content.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(OrientationOf(content.substr(0, n)), n < directoryEnd ? 1 : 8);
    }
}

// ------------------------------------------------------------ in the file

std::string Plain() { return tools::EncodeJpeg(Raster(40, 24, 0x336699), 90, true); }

TEST(JpegOrientation, HeaderTellsTheUprightSize) {
    using testpics::App1;
    using testpics::OrientationContent;
    using testpics::WithSegment;
    const std::string xmp = App1("http://ns.adobe.com/xap/1.0/" + std::string(1, '\0') + "<x:xmpmeta/>");
    struct Case {
        const char* name;
        std::string jpeg;
        int uprightWidth, uprightHeight;
    };
    const Case cases[] = {
        {"no Exif data", Plain(), 40, 24},
        {"orientation 1", testpics::WithOrientation(Plain(), 1), 40, 24},
        {"orientation 3", testpics::WithOrientation(Plain(), 3, true), 40, 24},
        {"orientation 6", testpics::WithOrientation(Plain(), 6), 24, 40},
        {"orientation 8", testpics::WithOrientation(Plain(), 8, true), 24, 40},
        {"after XMP data", WithSegment(WithSegment(Plain(), App1(OrientationContent(5, false))), xmp), 24, 40},
        {"only the first Exif segment counts",
         WithSegment(WithSegment(Plain(), App1(OrientationContent(6, false))), App1(OrientationContent(2, true))), 40,
         24},
        {"damaged", WithSegment(Plain(), App1(std::string("Exif\0\0MM\0\x2A", 10))), 40, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const vcl::JpegHeader header = vcl::ReadJpegHeader(c.jpeg);
        EXPECT_EQ(header.width, 40);
        EXPECT_EQ(header.height, 24);
        EXPECT_EQ(header.UprightWidth(), c.uprightWidth);
        EXPECT_EQ(header.UprightHeight(), c.uprightHeight);
        EXPECT_EQ(vcl::DecodeJpegToSize(c.jpeg, 7, 5).width, 7);
    }
}

int JpegErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const rtl::EJPEG& e) {
        return std::atoi(e.Message().c_str() + std::string("JPEG error #").size());
    }
    return 0;
}

TEST(JpegOrientation, SegmentCutByTheFilesEndIsAnEndOfData) {
    const std::string tagged = testpics::WithOrientation(Plain(), 6);
    const std::string segment = testpics::App1(testpics::OrientationContent(6, false));
    for (size_t keep : {size_t(3), size_t(4), size_t(10), segment.size() - 1}) {
        SCOPED_TRACE(keep);
        const std::string cut = tagged.substr(0, 2 + keep);
        EXPECT_EQ(JpegErrorOf([&] { vcl::ReadJpegHeader(cut); }), JERR_INPUT_EOF);
    }
}

// ------------------------------------------------------------ drawing upright

// 6 x 4 blocks of 8 x 8 pixels, each of its own colour. A block of one colour
// survives JPEG coding exactly, at every reduction of the decoder, whichever
// way it is turned, so that the upright result can be compared pixel for
// pixel wherever no resampling is involved.
constexpr int kWidth = 48, kHeight = 32;
Raster Blocks() {
    Raster r(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t bx = uint32_t(x / 8), by = uint32_t(y / 8);
            r.at(x, y) = (30 + 40 * bx) << 16 | (20 + 60 * by) << 8 | ((bx * 37 + by * 91) & 0xFF);
        }
    return r;
}

class Upright : public testing::TestWithParam<int> {
protected:
    void SetUp() override { machine.PutInPlace(); }
    void TearDown() override { vcl::SetPlatform(nullptr, nullptr); }

    // The tagged file and the upright one, both loaded.
    void Load(bool bigEndian) {
        const std::string file = testpics::WithOrientation(tools::EncodeJpeg(StoredAs(Blocks(), GetParam()), 100, false),
                                                           GetParam(), bigEndian);
        machine.WriteFile("C:\\WINDOWS\\zarp\\turned.jpg", file);
        machine.WriteFile("C:\\WINDOWS\\zarp\\upright.jpg", tools::EncodeJpeg(Blocks(), 100, false));
        turned.LoadFromFile("C:\\WINDOWS\\zarp\\turned.jpg");
        upright.LoadFromFile("C:\\WINDOWS\\zarp\\upright.jpg");
        bytes = file;
    }

    headless::Machine machine;
    vcl::TJPEGImage turned, upright;
    std::string bytes;
};

TEST_P(Upright, SizeIsTheUprightOne) {
    for (bool bigEndian : {false, true}) {
        Load(bigEndian);
        EXPECT_EQ(turned.Width(), kWidth);
        EXPECT_EQ(turned.Height(), kHeight);
        vcl::TPicture picture;
        picture.LoadFromFile("C:\\WINDOWS\\zarp\\turned.jpg");
        EXPECT_EQ(picture.Width(), kWidth);
        EXPECT_EQ(picture.Height(), kHeight);
    }
}

// Drawn at the picture's size or at the decoder's own reductions, nothing is
// resampled: the result is the upright picture exactly.
TEST_P(Upright, ScaledDecodingGivesTheUprightPicture) {
    Load(GetParam() % 2 == 0);
    EXPECT_EQ(turned.Render(kWidth, kHeight).pixels, upright.Render(kWidth, kHeight).pixels);
    for (int eighths = 1; eighths <= 8; ++eighths) {
        SCOPED_TRACE(eighths);
        const Raster expected = vcl::DecodeJpeg(tools::EncodeJpeg(Blocks(), 100, false), eighths);
        const Raster decoded = vcl::DecodeJpeg(bytes, eighths);
        EXPECT_EQ(decoded.width, expected.width);
        EXPECT_EQ(decoded.height, expected.height);
        EXPECT_EQ(decoded.pixels, expected.pixels);
    }
    for (int divisor : {2, 4, 8}) {
        SCOPED_TRACE(divisor);
        EXPECT_EQ(turned.Render(kWidth / divisor, kHeight / divisor).pixels,
                  upright.Render(kWidth / divisor, kHeight / divisor).pixels);
    }
}

// Resampled, a turned picture is made in the upright one's order and with
// its rounding: the same pixels.
TEST_P(Upright, ResampledRenderMatchesTheUprightOne) {
    Load(GetParam() % 2 == 1);
    const int sizes[][2] = {{100, 70}, {37, 29}, {48, 17}, {13, 32}, {200, 40}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1]);
        EXPECT_EQ(turned.Render(size[0], size[1]).pixels, upright.Render(size[0], size[1]).pixels);
    }
}

// The part of a picture drawn larger than the screen: the decoder skips and
// stops by stored rows, which for a picture on its side are upright columns.
TEST_P(Upright, PartIsThatPieceOfTheUprightRender) {
    Load(false);
    const int sizes[][2] = {{48, 32}, {300, 200}, {41, 23}};
    for (const auto& size : sizes) {
        const int w = size[0], h = size[1];
        const Raster whole = turned.Render(w, h);
        const Raster reference = upright.Render(w, h);
        const TRect parts[] = {{0, 0, w, h},         {0, 0, w, h / 4},         {0, h - h / 4, w, h},
                               {0, 0, w / 4, h},     {w - w / 4, 0, w, h},     {w / 3, h / 3, w / 2, h / 2},
                               {w - 1, h - 1, w, h}, {w / 2, 0, w / 2 + 1, h}, {0, h / 2, w, h / 2 + 1}};
        for (const TRect& part : parts) {
            SCOPED_TRACE(testing::Message() << w << "x" << h << " part " << part.Left << "," << part.Top << ","
                                            << part.Right << "," << part.Bottom);
            const Raster piece = turned.RenderPart(w, h, part);
            EXPECT_EQ(piece.pixels, vcl::Crop(whole, part).pixels);
            EXPECT_EQ(piece.pixels, vcl::Crop(reference, part).pixels);
        }
    }
}

// With the end of its data gone, a file still draws the parts whose stored
// rows all come before the cut: here the upright band where the stored top
// rows are seen, and not the opposite one.
TEST_P(Upright, PartNeedsOnlyItsOwnStoredRows) {
    const int orientation = GetParam();
    Raster photo(160, 120);
    uint32_t seed = 7;
    for (uint32_t& p : photo.pixels) p = (seed = seed * 1664525u + 1013904223u) >> 8;
    const Raster stored = StoredAs(photo, orientation);
    const std::string whole = testpics::WithOrientation(tools::EncodeJpeg(stored, 90, false), orientation);
    const std::string cut = whole.substr(0, whole.size() / 2);
    const int w = 160, h = 120;
    // The band of the upright picture where the stored picture's top fifth is seen, and the opposite band.
    const Seen topLeft = SeenAt(orientation, 0, 0, w, h), topRight = SeenAt(orientation, stored.width - 1, 0, w, h);
    TRect near, far;
    if (topLeft.y == topRight.y)  // the stored top row is an upright row
        near = topLeft.y == 0 ? TRect{0, 0, w, h / 5} : TRect{0, h - h / 5, w, h},
        far = topLeft.y == 0 ? TRect{0, h - h / 5, w, h} : TRect{0, 0, w, h / 5};
    else  // it is an upright column
        near = topLeft.x == 0 ? TRect{0, 0, w / 5, h} : TRect{w - w / 5, 0, w, h},
        far = topLeft.x == 0 ? TRect{w - w / 5, 0, w, h} : TRect{0, 0, w / 5, h};
    for (const auto& size : {std::pair{w, h}, std::pair{2 * w, 2 * h}}) {
        SCOPED_TRACE(testing::Message() << size.first << "x" << size.second);
        const auto scaled = [&](const TRect& r) {
            const int k = size.first / w;
            return TRect{r.Left * k, r.Top * k, r.Right * k, r.Bottom * k};
        };
        EXPECT_EQ(vcl::DecodeJpegPart(cut, size.first, size.second, scaled(near)).pixels,
                  vcl::DecodeJpegPart(whole, size.first, size.second, scaled(near)).pixels);
        EXPECT_EQ(JpegErrorOf([&] { vcl::DecodeJpegPart(cut, size.first, size.second, scaled(far)); }), JERR_INPUT_EOF);
    }
}

INSTANTIATE_TEST_SUITE_P(EachOrientation, Upright, testing::Range(1, 9),
                         [](const testing::TestParamInfo<int>& info) { return "tag" + std::to_string(info.param); });

}  // namespace
