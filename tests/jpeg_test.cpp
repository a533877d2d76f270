/*
 * Checks JPEG reading from three sides: what the header alone tells or refuses, what the decoder
 * draws at a given size or part, and how the image class on top of both loads, renders and reports
 * damage. Pictures are drawn or filled in memory and encoded on the spot; the tests then cut the
 * bytes short or overwrite the claimed size, so huge or damaged files cost almost nothing to make.
 * Failures are compared through two helpers that turn a raised exception into its number or its
 * detail text. The tests of the image class go through a file on a simulated machine, and there
 * the order of calls matters, because damage and renders made ahead are remembered between calls.
 */
#include <gtest/gtest.h>


#include <cstdio>
#include <cstdlib>
#include <functional>

#include <jpeglib.h>
#include <jerror.h>

#include "FileOnMachine.h"
#include "LittleMemory.h"
#include "TestPictures.h"
#include "rtl/SysUtils.h"
#include "vcl/Graphics.h"
#include "vcl/Resampler.h"
#include "vcl/JpegCodec.h"
#include "tools/JpegWriter.h"

using vcl::Raster;

namespace {

// Smooth gradients with fine detail, so truncation hits real scan data.
Raster Photo(int w, int h) {
    // Both sides must be at least 1, since the gradients divide by them.
    Raster r(w, h);
    // A fixed seed gives the same pixels in every run, so the encoded bytes, and the place where a
    // cut falls, do not change between runs.
    uint32_t seed = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The product overflows on purpose: unsigned arithmetic wraps, which is what this kind
            // of generator relies on.
            seed = seed * 1103515245 + 12345;
            // Bits 16 to 20 give noise from 0 to 31; the lowest bits of such a generator repeat
            // after a few steps and would draw a pattern.
            const uint32_t noise = (seed >> 16) & 0x1F;
            // The gradients stop at 254 (for w = 200 the last column gives 199 * 255 / 200 = 253),
            // and the noise flips only the low five bits of green, so no channel spills into its
            // neighbour.
            r.at(x, y) = ((x * 255 / w) << 16) | (((y * 255 / h) ^ noise) << 8) | ((x + y) & 0xFF);
        }
    return r;
}

using testpics::ClaimingSize;
using testpics::FrameHeader;

// Everything up to and including the scan header: no image data at all.
std::string HeadersOnly(const std::string& jpeg) {
    // Finds the first scan header, which is the one wanted in a progressive file too, where
    // several follow.
    const size_t sos = jpeg.find("\xFF\xDA");
    EXPECT_NE(sos, std::string::npos);
    // The length is big-endian and counts its own two bytes but not the marker. The casts to
    // uint8_t matter where char is signed: a byte of 0x80 or more would otherwise turn negative
    // and spoil the sum.
    const size_t length = size_t(uint8_t(jpeg[sos + 2])) << 8 | uint8_t(jpeg[sos + 3]);
    // With three components the length is 12, so the cut falls 14 bytes after the start of the
    // marker.
    return jpeg.substr(0, sos + 2 + length);
}

using tools::JpegColours;
using tools::JpegScans;

// Returns void because ASSERT_FALSE leaves by a plain return. That ends this helper only; the
// calling test goes on.
void ExpectAllNear(const Raster& r, uint32_t color, int tolerance) {
    // An empty raster would pass the loop without a single comparison, and the message below reads
    // the middle pixel.
    ASSERT_FALSE(r.empty());
    // Keeps the largest difference over the three channels, so a wrong picture gives one failure
    // instead of one for each pixel.
    int worst = 0;
    for (uint32_t p : r.pixels)
        for (int shift : {0, 8, 16}) worst = std::max(worst, std::abs(int((p >> shift) & 0xFF) - int((color >> shift) & 0xFF)));
    EXPECT_LE(worst, tolerance) << std::hex << "expected " << color << ", e.g. got " << r.pixels[r.pixels.size() / 2];
}

// The detail of the EJPEG that f raises, "(none raised)" otherwise.
std::string JpegDetailOf(const std::function<void()>& f) {
    // An exception of another type passes through and fails the test that called.
    try {
        f();
    } catch (const rtl::EJPEG& e) {
        return e.Detail();
    }
    return "(none raised)";
}

// The error number of the EJPEG that f raises, -1 for anything else.
int JpegErrorOf(const std::function<void()>& f) {
    // Three outcomes stay apart: the number of an EJPEG, -1 for another exception, -2 when f
    // returns normally. libjpeg's own codes are not negative, so neither can be mistaken for one.
    try {
        f();
    } catch (const rtl::EJPEG& e) {
        const std::string prefix = "JPEG error #";
        // Searching backwards from position 0 can match at the very start only, which makes this a
        // test for the prefix.
        EXPECT_EQ(e.Message().rfind(prefix, 0), 0u) << e.Message();
        return std::atoi(e.Message().c_str() + prefix.size());
    } catch (...) {
        return -1;
    }
    return -2;
}

// ------------------------------------------------------------ header

TEST(JpegHeader, SizeComesFromTheHeaderAlone) {
    // Neither side is a multiple of 8, so a size rounded up to whole blocks would show as 128 x
    // 48.
    const std::string jpeg = tools::EncodeJpeg(Photo(123, 45), 90, true);
    const vcl::JpegHeader h = vcl::ReadJpegHeader(HeadersOnly(jpeg));
    EXPECT_EQ(h.width, 123);
    EXPECT_EQ(h.height, 45);
    EXPECT_EQ(h.components, 3);
}

TEST(JpegHeader, LimitsOnSize) {
    // One small file serves every case: only the size claimed in its header is changed, and the
    // limits must act on that claim.
    const std::string jpeg = tools::EncodeJpeg(Raster(16, 16, 0x808080), 90, true);
    struct Case {
        int w, h;
        bool accepted;
    };
    // Two limits are at work. 10000 x 10000 is exactly 100 million pixels and passes, while 20000
    // x 5001 is 100,020,000 and does not. 1 x 65501 has few pixels but a side above 65500.
    const Case cases[] = {{10000, 10000, true}, {65500, 1, true},   {1, 65500, true},     {20000, 5001, false},
                          {65500, 65500, false}, {65535, 1, false}, {1, 65501, false}, {12000, 9000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        const std::string claimed = ClaimingSize(jpeg, c.w, c.h);
        if (c.accepted) {
            EXPECT_EQ(vcl::ReadJpegHeader(claimed).width, c.w);
        } else {
            EXPECT_EQ(JpegErrorOf([&] { vcl::ReadJpegHeader(claimed); }), JERR_IMAGE_TOO_BIG);
            // Asking for the smallest reduction does not help: the claimed size is judged, not the
            // size that would be drawn.
            EXPECT_EQ(JpegErrorOf([&] { vcl::DecodeJpeg(claimed, 1); }), JERR_IMAGE_TOO_BIG);
        }
    }
    // Both limits raise the same code, so only the detail tells which one was hit.
    EXPECT_EQ(JpegDetailOf([&] { vcl::ReadJpegHeader(ClaimingSize(jpeg, 20000, 5001)); }),
              "20000 x 5001 pixels, more than 100 megapixels");
    EXPECT_EQ(JpegDetailOf([&] { vcl::ReadJpegHeader(ClaimingSize(jpeg, 65535, 1)); }),
              "Maximum supported image dimension is 65500 pixels");
}

// A progressive file, or one with its components in separate scans, is
// drawn from all of its coefficients held at once: 128 bytes for each 8 x 8
// block of each component, 6 bytes a pixel with full-resolution colour. What
// would take more than the decoder may hold is refused with the header.
TEST(JpegHeader, LimitOnTheMemoryOfMultiScanFiles) {
    const std::vector<uint8_t> grey = {128}, colour = {200, 100, 50}, ink = {20, 40, 60, 80};
    // 16 x 16 pixels are enough because the claimed size is written in later; what counts is how
    // the components are sampled and spread over scans.
    const auto square = [](const std::vector<uint8_t>& samples, JpegColours stored, bool halveChroma,
                           JpegScans scans) {
        return tools::EncodeUniformJpeg(16, 16, samples, stored, 100, halveChroma, scans);
    };
    const std::string progressive444 = square(colour, JpegColours::YCbCr, false, JpegScans::Progressive),
                      progressive420 = square(colour, JpegColours::YCbCr, true, JpegScans::Progressive),
                      progressiveGrey = square(grey, JpegColours::Grey, true, JpegScans::Progressive),
                      progressiveCmyk = square(ink, JpegColours::Cmyk, true, JpegScans::Progressive),
                      apart444 = square(colour, JpegColours::YCbCr, false, JpegScans::EachComponentApart),
                      baseline444 = square(colour, JpegColours::YCbCr, false, JpegScans::One);
    // The reference is to one of the strings above, which outlive the table.
    struct Case {
        const char* name;
        const std::string& jpeg;
        int w, h;
        bool accepted;
    };
    // The first row is 1364 * 1025 * 3 * 128 = 536,870,400 bytes, 512 below the limit of
    // 536,870,912. Eight more pixel rows add a block row and pass it. Sides round up to whole
    // blocks: 65500 pixels take 8188. Halved colour at 10000 x 10000 needs 1,562,500 blocks of
    // luma and 781,250 of chroma, 300,000,000 bytes. A file in one scan is held to the pixel limit
    // only.
    const Case cases[] = {
        // 1364 x 1025 blocks of 3 components: 536870400 bytes, just within 512 MB; one block row more is not.
        {"progressive 4:4:4", progressive444, 10912, 8200, true},
        {"progressive 4:4:4", progressive444, 10912, 8208, false},
        {"progressive 4:4:4", progressive444, 8208, 10912, false},
        // The widest pictures within the limit need the largest row buffers beside their coefficients.
        {"progressive 4:4:4", progressive444, 65500, 1360, true},
        {"progressive 4:4:4", progressive444, 1360, 65500, true},
        {"components apart 4:4:4", apart444, 10912, 8200, true},
        {"components apart 4:4:4", apart444, 10912, 8208, false},
        {"one scan 4:4:4", baseline444, 10912, 8208, true},
        {"one scan 4:4:4", baseline444, 10000, 10000, true},
        {"progressive 4:2:0", progressive420, 10000, 10000, true},
        {"progressive grey", progressiveGrey, 10000, 10000, true},
        // 1024 x 1024 blocks of 4 components: exactly 512 MB.
        {"progressive CMYK", progressiveCmyk, 8192, 8192, true},
        {"progressive CMYK", progressiveCmyk, 8192, 8200, false},
        {"progressive CMYK", progressiveCmyk, 65500, 1024, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.w << "x" << c.h);
        // Cutting after the scan header keeps the accepted cases cheap: the decoder sets itself up
        // for the full size and then finds no data to decode.
        const std::string claimed = HeadersOnly(ClaimingSize(c.jpeg, c.w, c.h));
        if (c.accepted) {
            EXPECT_EQ(vcl::ReadJpegHeader(claimed).width, c.w);
            // At full size the decoder gets past its own memory check; then the data ends.
            EXPECT_EQ(JpegErrorOf([&] { vcl::DecodeJpegPart(claimed, c.w, c.h, {0, 0, 1, 1}); }), JERR_INPUT_EOF);
        } else {
            EXPECT_EQ(JpegErrorOf([&] { vcl::ReadJpegHeader(claimed); }), JERR_IMAGE_TOO_BIG);
            // The decode must refuse with the same code as the header, even at one eighth: the
            // coefficients are held for the full picture whatever size comes out.
            EXPECT_EQ(JpegErrorOf([&] { vcl::DecodeJpeg(claimed, 1); }), JERR_IMAGE_TOO_BIG);
        }
    }
    // 1364 * 1026 * 384 bytes are 512.5 MB of 1,048,576 bytes each. The detail also tells a
    // progressive file from one that merely has several scans.
    EXPECT_EQ(JpegDetailOf([&] { vcl::ReadJpegHeader(ClaimingSize(progressive444, 10912, 8208)); }),
              "progressive, 10912 x 8208 pixels: needs 512.5 MB of decoder memory, more than 512 MB");
    EXPECT_EQ(JpegDetailOf([&] { vcl::ReadJpegHeader(ClaimingSize(apart444, 12000, 8000)); }),
              "multi-scan, 12000 x 8000 pixels: needs 549.3 MB of decoder memory, more than 512 MB");
}

TEST(JpegHeader, BrokenDataRaisesLibjpegsCode) {
    const std::string jpeg = tools::EncodeJpeg(Photo(32, 32), 90, true);
    std::string twelveBit = jpeg;
    // The sample precision follows the two bytes of the frame marker and the two of its length,
    // hence the offset of 4.
    twelveBit[FrameHeader(jpeg) + 4] = 12;
    struct Case {
        const char* name;
        std::string bytes;
        int code;
        const char* detail;  // libjpeg's own words
    };
    // The rows run from no JPEG at all to a frame header that is complete but unsupported. The cut
    // at 6 bytes leaves the marker, the length, the precision and half of the height.
    const Case cases[] = {
        {"text", "hello, world", JERR_NO_SOI, "Not a JPEG file: starts with 0x68 0x65"},
        {"PNG", "\x89PNG\r\n\x1A\n", JERR_NO_SOI, "Not a JPEG file: starts with 0x89 0x50"},
        {"empty", "", JERR_INPUT_EMPTY, "Empty input file"},
        {"start marker only", "\xFF\xD8", JERR_INPUT_EOF, "Premature end of input file"},
        {"cut inside the frame header", jpeg.substr(0, FrameHeader(jpeg) + 6), JERR_INPUT_EOF,
         "Premature end of input file"},
        {"12-bit samples", twelveBit, JERR_BAD_PRECISION, "Unsupported JPEG data precision 12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JpegErrorOf([&] { vcl::ReadJpegHeader(c.bytes); }), c.code);
        // Decoding reads the same header first, so it must fail with the same code and not with
        // one from a later stage.
        EXPECT_EQ(JpegErrorOf([&] { vcl::DecodeJpegToSize(c.bytes, 10, 10); }), c.code);
        EXPECT_EQ(JpegDetailOf([&] { vcl::ReadJpegHeader(c.bytes); }), c.detail);
    }
    try {
        vcl::ReadJpegHeader("hello, world");
    } catch (const rtl::EJPEG& e) {
        // The message holds the number alone; libjpeg's words are left to the detail.
        EXPECT_EQ(e.Message(), "JPEG error #" + std::to_string(JERR_NO_SOI));
    }
}

// googletest runs suites named in this way before the others.
TEST(JpegHeaderDeathTest, HugeClaimIsRefusedWithoutAllocating) {
    using testmem::ExpectRaisedWithinMemory;
    const auto TooBig = testmem::JpegErrorNumbered(JERR_IMAGE_TOO_BIG);
    // 65500 x 65500 is within the limit on each side but claims over four thousand million pixels,
    // so a buffer allocated before the check would show.
    const std::string huge = ClaimingSize(tools::EncodeJpeg(Photo(64, 64), 90, true), 65500, 65500);
    ExpectRaisedWithinMemory([&] { vcl::ReadJpegHeader(huge); }, TooBig);
    ExpectRaisedWithinMemory([&] { vcl::DecodeJpegToSize(huge, 800, 600); }, TooBig);
    // Within the pixel limit, beyond the memory of a progressive file.
    const std::string progressive =
        ClaimingSize(tools::EncodeJpeg(Photo(64, 64), 90, true, JpegScans::Progressive), 10000, 10000);
    // Full-resolution colour takes 1250 * 1250 * 3 * 128 = 600,000,000 bytes, twice what the file
    // with halved colour needs at the same size.
    const std::string fullColour = ClaimingSize(
        tools::EncodeUniformJpeg(16, 16, {1, 2, 3}, JpegColours::YCbCr, 100, false, JpegScans::Progressive), 10000,
        10000);
    EXPECT_EQ(vcl::ReadJpegHeader(progressive).width, 10000);  // colour halved: 300 MB
    ExpectRaisedWithinMemory([&] { vcl::ReadJpegHeader(fullColour); }, TooBig);
    ExpectRaisedWithinMemory([&] { vcl::DecodeJpegToSize(fullColour, 800, 600); }, TooBig);
}

// ------------------------------------------------------------ decoding

TEST(JpegScale, SmallestReductionThatStillCovers) {
    struct Case {
        int iw, ih, w, h, eighths, ow, oh;
    };
    // Each side of the reduced picture is rounded up, and both must cover the request. 640 wide
    // gives 80 at one eighth, so asking for 81 moves to two eighths, 160. 641 x 481 gives 81 x 61
    // at one eighth, which still covers 81 x 61. A request larger than the picture stops at eight
    // eighths; the stretching is left to a later step.
    const Case cases[] = {
        {640, 480, 80, 60, 1, 80, 60},    {640, 480, 81, 60, 2, 160, 120},  {640, 480, 80, 61, 2, 160, 120},
        {640, 480, 320, 240, 4, 320, 240}, {640, 480, 321, 1, 5, 400, 300},  {640, 480, 640, 480, 8, 640, 480},
        {640, 480, 560, 420, 7, 560, 420}, {640, 480, 1280, 960, 8, 640, 480}, {641, 481, 81, 61, 1, 81, 61},
        {100, 100, 13, 13, 1, 13, 13},     {100, 100, 14, 1, 2, 25, 25},     {1, 1, 1, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.iw << "x" << c.ih << " for " << c.w << "x" << c.h);
        const vcl::JpegScale s = vcl::ChooseJpegScale(c.iw, c.ih, c.w, c.h);
        EXPECT_EQ(s.eighths, c.eighths);
        EXPECT_EQ(s.width, c.ow);
        EXPECT_EQ(s.height, c.oh);
    }
}

TEST(JpegDecode, ReducedDecodeHasTheChosenSize) {
    const std::string jpeg = tools::EncodeJpeg(Photo(641, 479), 85, true);
    for (int eighths = 1; eighths <= 8; ++eighths) {
        SCOPED_TRACE(eighths);
        const Raster r = vcl::DecodeJpeg(jpeg, eighths);
        // Feeds the decoded size back into the choice: asking for just what a step yields must
        // lead to that same step, neither the next larger nor a smaller one.
        const vcl::JpegScale s = vcl::ChooseJpegScale(641, 479, r.width, r.height);
        EXPECT_EQ(s.eighths, eighths);
        // Rounds up: at one eighth 641 gives 648 / 8 = 81, and 479 gives 486 / 8 = 60.
        EXPECT_EQ(r.width, (641 * eighths + 7) / 8);
        EXPECT_EQ(r.height, (479 * eighths + 7) / 8);
    }
}

TEST(JpegDecode, RendersToExactlyTheRequestedSize) {
    const std::string jpeg = tools::EncodeJpeg(Photo(200, 150), 90, true);
    // 25 x 19 is just what one eighth yields, so nothing is left to resample. 26 x 150 needs the
    // full height though the width shrinks, and the last two go beyond the picture, 50 x 600 in
    // one direction only.
    const int sizes[][2] = {{200, 150}, {25, 19}, {26, 150}, {1, 1}, {640, 480}, {50, 600}};
    for (const auto& s : sizes) {
        const Raster r = vcl::DecodeJpegToSize(jpeg, s[0], s[1]);
        EXPECT_EQ(r.width, s[0]);
        EXPECT_EQ(r.height, s[1]);
        EXPECT_EQ(r.pixels.size(), size_t(s[0]) * size_t(s[1]));
    }
    // A side of zero gives an empty raster, not an exception.
    EXPECT_TRUE(vcl::DecodeJpegToSize(jpeg, 0, 10).empty());
}

// Rows above the part are skipped in the decoder and those below are never
// decoded; columns and rows of the part must still come out bit for bit.
TEST(JpegDecode, PartIsExactlyThatPieceOfTheWholeRender) {
    // The files differ in what skipping rows must cope with: halved colour, full colour, and
    // coefficients held for several scans. The odd sides leave partial blocks at the right and
    // bottom edges.
    const std::string files[] = {tools::EncodeJpeg(Photo(203, 151), 90, true),
                                 tools::EncodeJpeg(Photo(203, 151), 90, false),
                                 tools::EncodeJpeg(Photo(203, 151), 90, true, JpegScans::Progressive)};
    for (const std::string& jpeg : files) {
        const int sizes[][2] = {{203, 151}, {60, 40}, {101, 76}, {640, 480}, {50, 600}};
        for (const auto& size : sizes) {
            const int w = size[0], h = size[1];
            const Raster whole = vcl::DecodeJpegToSize(jpeg, w, h);
            // At 60 x 40 these are the whole, {20, 20, 45, 40}, the last pixel alone, {0, 10, 30,
            // 14} and the single column {30, 32, 31, 40}. Parts ending at an edge matter because
            // resampling has no neighbours beyond it.
            const vcl::TRect parts[] = {{0, 0, w, h}, {w / 3, h / 2, w - w / 4, h}, {w - 1, h - 1, w, h},
                                        {0, h / 4, w / 2, h / 3 + 1}, {w / 2, h - h / 5, w / 2 + 1, h}};
            for (const vcl::TRect& part : parts) {
                // The pointer difference is the index of the file in the array.
                SCOPED_TRACE(::testing::Message() << &jpeg - files << " " << w << "x" << h << " part " << part.Left
                                                  << "," << part.Top << "," << part.Right << "," << part.Bottom);
                EXPECT_EQ(vcl::DecodeJpegPart(jpeg, w, h, part).pixels, vcl::Crop(whole, part).pixels);
            }
        }
        // A part that reaches one column outside is refused as a whole, not clipped; one without
        // width is empty as well.
        EXPECT_TRUE(vcl::DecodeJpegPart(jpeg, 60, 40, {0, 0, 61, 40}).empty());
        EXPECT_TRUE(vcl::DecodeJpegPart(jpeg, 60, 40, {5, 5, 5, 9}).empty());
    }
}

TEST(JpegDecode, SolidColoursComeOutWithinTolerance) {
    const uint32_t colors[] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0x80FF40, 0xFEFE01};
    for (uint32_t color : colors) {
        SCOPED_TRACE(testing::Message() << std::hex << color);
        const std::string jpeg = tools::EncodeJpeg(Raster(320, 240, color), 100, false);
        const int sizes[][2] = {{320, 240}, {40, 30}, {100, 75}, {1000, 700}, {321, 17}};
        // Resampling a single colour must not change it, so one small tolerance, for the rounding
        // of the colour conversion and the transform, holds at every size, reduced or enlarged.
        for (const auto& s : sizes) ExpectAllNear(vcl::DecodeJpegToSize(jpeg, s[0], s[1]), color, 2);
    }
}

TEST(JpegDecode, PhotoSurvivesTheRoundTrip) {
    const Raster photo = Photo(160, 120);
    // Eight eighths is the full size, so pixels can be compared one to one.
    const Raster r = vcl::DecodeJpeg(tools::EncodeJpeg(photo, 95, false), 8);
    ASSERT_EQ(r.width, 160);
    double error = 0;
    for (size_t i = 0; i < r.pixels.size(); ++i)
        for (int shift : {0, 8, 16})
            error += std::abs(int((r.pixels[i] >> shift) & 0xFF) - int((photo.pixels[i] >> shift) & 0xFF));
    // The mean over all channels is tested, not the worst pixel: the noise is the very detail that
    // JPEG rounds away, and single pixels may be well off.
    EXPECT_LT(error / (r.pixels.size() * 3), 6.0);
}

TEST(JpegDecode, OtherColourSpacesComeOutAsRgb) {
    const auto decoded = [](const std::vector<uint8_t>& samples, JpegColours stored, int w, int h) {
        return vcl::DecodeJpegToSize(tools::EncodeUniformJpeg(48, 32, samples, stored, 100, true), w, h);
    };
    // Grey 77 is 0x4D, repeated in each channel.
    ExpectAllNear(decoded({77}, JpegColours::Grey, 48, 32), 0x4D4D4D, 1);
    // Adobe CMYK is stored inverted: 255 means no ink. No cyan and black,
    // full magenta and yellow: red.
    ExpectAllNear(decoded({255, 0, 0, 255}, JpegColours::Cmyk, 24, 16), 0xFF0000, 2);
    // The same inks stored as YCCK pass through one more conversion, hence the wider tolerance.
    ExpectAllNear(decoded({255, 0, 0, 255}, JpegColours::Ycck, 48, 32), 0xFF0000, 3);
    ExpectAllNear(decoded({255, 255, 255, 128}, JpegColours::Cmyk, 48, 32), 0x808080, 2);
}

TEST(JpegDecode, WarningsAreNotFatal) {
    // Stray bytes between markers only make libjpeg warn.
    std::string jpeg = tools::EncodeJpeg(Raster(32, 32, 0x336699), 100, false);
    // Position 2 is just behind the start marker, where libjpeg looks for the next marker and
    // skips what is not one.
    jpeg.insert(2, "\x12\x34", 2);
    ExpectAllNear(vcl::DecodeJpegToSize(jpeg, 32, 32), 0x336699, 2);
}

TEST(JpegDecode, TruncatedDataFailsAtDecodeNotAtHeader) {
    const std::string jpeg = tools::EncodeJpeg(Photo(200, 200), 90, true);
    // The headers lie in the first half, so the cut falls in the scan data.
    const std::string cut = jpeg.substr(0, jpeg.size() / 2);
    EXPECT_EQ(vcl::ReadJpegHeader(cut).width, 200);
    // libjpeg's stock data sources would make up an end marker and only warn, leaving the rest of
    // the picture grey. Here the end of the data must be an error, whether decoding at full size
    // or reduced.
    EXPECT_EQ(JpegErrorOf([&] { vcl::DecodeJpeg(cut, 8); }), JERR_INPUT_EOF);
    EXPECT_EQ(JpegErrorOf([&] { vcl::DecodeJpegToSize(cut, 30, 30); }), JERR_INPUT_EOF);
}

// ------------------------------------------------------------ TJPEGImage

class JpegFile : public FileOnMachine {
protected:
    // The tests share this one file name, so each Write replaces the file before it.
    JpegFile() : FileOnMachine("a.jpg") {}
};

TEST_F(JpegFile, LoadKnowsTheSizeAndRenderDrawsIt) {
    vcl::TJPEGImage image;
    // Before the first load there is nothing to draw, and that is no error.
    EXPECT_TRUE(image.Render(10, 10).empty());
    image.LoadFromFile(Write(tools::EncodeJpeg(Raster(64, 48, 0x2080C0), 100, false)));
    EXPECT_EQ(image.Width(), 64);
    EXPECT_EQ(image.Height(), 48);
    ExpectAllNear(image.Render(16, 12), 0x2080C0, 2);
    ExpectAllNear(image.Render(200, 100), 0x2080C0, 2);
    EXPECT_EQ(image.Render(16, 12).width, 16);
    EXPECT_TRUE(image.Render(0, 12).empty());
}

TEST_F(JpegFile, PartOfAPictureStretchedBeyondThePixelLimitIsDrawn) {
    vcl::TJPEGImage image;
    image.LoadFromFile(Write(tools::EncodeJpeg(Raster(64, 48, 0x2080C0), 100, false)));
    // 18000 x 9000 is 162 million pixels, too many for a raster of the whole.
    EXPECT_TRUE(image.Render(18000, 9000).empty());
    // The limit applies to the pixels really made, here 40 x 30, and not to the size the picture
    // is stretched to.
    const Raster part = image.RenderPart(18000, 9000, {9000, 4000, 9040, 4030});
    EXPECT_EQ(part.width, 40);
    EXPECT_EQ(part.height, 30);
    ExpectAllNear(part, 0x2080C0, 2);
    // The stretched size has a limit of its own on each side, however small the part.
    EXPECT_TRUE(image.RenderPart(vcl::MaxStretchSide + 1, 10, {0, 0, 10, 10}).empty());
}

TEST_F(JpegFile, DamagedDataRaisesOnceThenDrawsNothing) {
    const std::string jpeg = tools::EncodeJpeg(Photo(200, 200), 90, true);
    vcl::TJPEGImage image;
    image.LoadFromFile(Write(jpeg.substr(0, jpeg.size() / 2)));
    EXPECT_EQ(image.Width(), 200);
    // Loading succeeded because it needs the header only; the damage comes to light at the first
    // draw.
    EXPECT_EQ(JpegErrorOf([&] { image.Render(100, 100); }), JERR_INPUT_EOF);
    EXPECT_TRUE(image.Render(100, 100).empty());
    // Another size draws nothing either: the damage is remembered for the picture, not for the
    // size that found it.
    EXPECT_TRUE(image.Render(50, 50).empty());

    image.LoadFromFile(Write(jpeg));  // a new load starts afresh
    EXPECT_EQ(image.Render(50, 50).width, 50);
}

// A render made ahead (while a wipe draws) goes to the one draw it was made
// for, which decodes nothing; any other draw decodes afresh. Damage found
// ahead is told by Prepare and raised by that draw, as if found there, and
// by any other draw before it.
TEST_F(JpegFile, APreparedRenderServesTheDrawItWasMadeFor) {
    vcl::TJPEGImage image;
    image.LoadFromFile(Write(tools::EncodeJpeg(Photo(200, 150), 90, false)));
    // The part is 200 x 150 pixels within a render of 400 x 300.
    const vcl::TRect part{50, 40, 250, 190};
    const Raster expected = image.RenderPart(400, 300, part);
    EXPECT_EQ(image.Decodes(), 1);
    EXPECT_TRUE(image.Prepare(400, 300, part));
    EXPECT_EQ(image.Decodes(), 2);
    const Raster prepared = image.RenderPart(400, 300, part);
    // The count has not moved: this draw took the prepared raster.
    EXPECT_EQ(image.Decodes(), 2);
    EXPECT_EQ(prepared.width, 200);
    EXPECT_EQ(prepared.pixels, expected.pixels);
    // The prepared raster was handed out once, so the same request now decodes again.
    EXPECT_EQ(image.RenderPart(400, 300, part).pixels, expected.pixels);
    EXPECT_EQ(image.Decodes(), 3);
    // From 3 the count goes to 4 here, to 5 for the other part and to 6 for the part prepared: a
    // draw in between makes the prepared raster useless.
    image.Prepare(400, 300, part);
    EXPECT_EQ(image.RenderPart(400, 300, {0, 0, 10, 10}).width, 10);
    EXPECT_EQ(image.RenderPart(400, 300, part).pixels, expected.pixels);
    EXPECT_EQ(image.Decodes(), 6);

    const std::string jpeg = tools::EncodeJpeg(Photo(200, 200), 90, true);
    image.LoadFromFile(Write(jpeg.substr(0, jpeg.size() / 2)));
    EXPECT_FALSE(image.Prepare(100, 100, {0, 0, 100, 100}));
    // Render asks for the whole, which is the same request as the part {0, 0, 100, 100} prepared
    // above.
    EXPECT_EQ(JpegErrorOf([&] { image.Render(100, 100); }), JERR_INPUT_EOF);
    EXPECT_TRUE(image.Render(100, 100).empty());
    // Loading again clears the remembered damage, so the second order of events starts from a
    // picture not yet known to be broken.
    image.LoadFromFile(Write(jpeg.substr(0, jpeg.size() / 2)));
    image.Prepare(100, 100, {0, 0, 100, 100});
    EXPECT_EQ(JpegErrorOf([&] { image.Render(50, 50); }), JERR_INPUT_EOF);
    EXPECT_TRUE(image.Render(100, 100).empty());
}

// The file's path and the decoder's own words go with the exception, for
// the report's log line; its message stays the same.
TEST_F(JpegFile, ExceptionsNameTheFile) {
    vcl::TJPEGImage image;
    try {
        image.LoadFromFile(Write("GIF89a"));
        // Reached only when nothing was raised; without it the test would pass with no check made.
        ADD_FAILURE() << "nothing raised";
    } catch (const rtl::EJPEG& e) {
        EXPECT_EQ(e.Message(), "JPEG error #" + std::to_string(JERR_NO_SOI));
        EXPECT_EQ(e.Detail(), path + ": Not a JPEG file: starts with 0x47 0x49");
    }
    const std::string jpeg = tools::EncodeJpeg(Photo(200, 200), 90, true);
    // The header is intact, so this load goes through, and the path must still be known when the
    // draw fails later.
    image.LoadFromFile(Write(jpeg.substr(0, jpeg.size() / 2)));
    try {
        image.Render(100, 100);
        ADD_FAILURE() << "nothing raised";
    } catch (const rtl::EJPEG& e) {
        EXPECT_EQ(e.Message(), "JPEG error #" + std::to_string(JERR_INPUT_EOF));
        EXPECT_EQ(e.Detail(), path + ": Premature end of input file");
    }
}

TEST_F(JpegFile, LoadFailuresKeepThePicture) {
    vcl::TJPEGImage image;
    image.LoadFromFile(Write(tools::EncodeJpeg(Raster(30, 20, 0), 90, true)));
    // Three loads fail in different ways: bytes that are no JPEG, a size beyond the limits, and a
    // file that is gone. Each must fail before the loaded picture is replaced.
    EXPECT_EQ(JpegErrorOf([&] { image.LoadFromFile(Write("GIF89a")); }), JERR_NO_SOI);
    EXPECT_EQ(JpegErrorOf([&] {
                  image.LoadFromFile(Write(ClaimingSize(tools::EncodeJpeg(Photo(64, 64), 90, true), 65500, 65500)));
              }),
              JERR_IMAGE_TOO_BIG);
    // A missing file raises another type, EFOpenError, which JpegErrorOf would reduce to -1, so it
    // is caught here to check its message.
    machine.RemoveFile(path);
    try {
        image.LoadFromFile(path);
        ADD_FAILURE() << "nothing raised";
    } catch (const rtl::EFOpenError& e) {
        EXPECT_EQ(e.Message(), "Cannot open file " + path);
    }
    EXPECT_EQ(image.Width(), 30);
    EXPECT_EQ(image.Height(), 20);
}

}  // namespace
