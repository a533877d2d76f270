/*
 * Checks pixel by pixel how the vcl layer draws lines, fills, copies and text, resamples pictures,
 * decodes JPEGs to a size, loads picture files and paints a form. Most tests draw into a small
 * Raster, through a RasterSurface or a TCanvas on top of one, and then read its pixels back.
 * Expected pixels are worked out by hand, taken from the same drawing on a larger surface, or made
 * by a simpler route such as resampling the whole picture and cropping it. The file and form tests
 * need more around them: their fixtures put a headless machine in place as the platform before
 * anything is loaded or painted, and restore the global they changed afterwards. Noise pictures
 * come from fixed seeds, so a failure repeats exactly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "PngFiles.h"
#include "backends/headless/Machine.h"
#include "rtl/SysUtils.h"
#include "vcl/Forms.h"
#include "vcl/Graphics.h"
#include "vcl/PictureReaders.h"
#include "vcl/RasterSurface.h"
#include "vcl/System.h"
#include "vcl/JpegCodec.h"
#include "vcl/Resampler.h"
#include "tools/JpegWriter.h"

using vcl::Raster;
using vcl::RasterSurface;
using vcl::Rect;
using vcl::TCanvas;

namespace {

// The pixel that vcl::clWhite leaves. White has equal channels, so it reads the same in TColor
// order and in pixel order.
constexpr uint32_t kInk = 0xFFFFFF;

// Counts white pixels only, so the raster has to start in another colour; the tests start from the
// default black.
int Painted(const Raster& r) {
    int n = 0;
    for (uint32_t p : r.pixels) n += p == kInk;
    return n;
}

// Does no clipping: the whole w by h rectangle must lie inside r.
Raster Crop(const Raster& r, int left, int top, int w, int h) {
    Raster out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out.at(x, y) = r.at(left + x, top + y);
    return out;
}

// ------------------------------------------------------------------ lines

struct Segment {
    int x0, y0, x1, y1;
};

TEST(RasterLine, OnePixelPerStepEndPointUnpainted) {
    // Level, upright, diagonal, shallow and steep lines, mostly in both directions, and two lines
    // of a single step. All end points lie inside the 20 by 20 raster, so clipping plays no part
    // here.
    const Segment segments[] = {{2, 5, 17, 5},  {17, 5, 2, 5},   {5, 2, 5, 17},  {5, 17, 5, 2}, {1, 1, 18, 18},
                                {18, 1, 1, 18}, {2, 3, 17, 9},   {17, 9, 2, 3},  {3, 2, 9, 17}, {9, 17, 3, 2},
                                {0, 19, 19, 0}, {10, 10, 11, 10}, {10, 10, 10, 9}};
    for (const Segment& s : segments) {
        SCOPED_TRACE(testing::Message() << s.x0 << "," << s.y0 << " -> " << s.x1 << "," << s.y1);
        Raster r(20, 20);
        RasterSurface(r).Line(s.x0, s.y0, s.x1, s.y1, vcl::clWhite);
        const int dx = s.x1 - s.x0, dy = s.y1 - s.y0;
        // The longer axis sets the number of pixels: 2,3 to 17,9 has dx 15 and dy 6, so 15 pixels
        // are painted.
        const int steps = std::max(std::abs(dx), std::abs(dy));
        EXPECT_EQ(Painted(r), steps);
        EXPECT_EQ(r.at(s.x0, s.y0), kInk);
        // The end point stays unpainted, so that joined lines paint their shared corner once.
        EXPECT_EQ(r.at(s.x1, s.y1), 0u);
        // Every painted pixel lies within half a pixel of the ideal line,
        // measured along the minor axis.
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                if (r.at(x, y) != kInk) continue;
                // The longer axis is the divisor, and it is not zero because each segment here has
                // a length. A tie between two pixels gives exactly 0.5, which either choice
                // passes.
                const double off = std::abs(dx) >= std::abs(dy)
                                       ? std::abs(y - (s.y0 + double(x - s.x0) * dy / dx))
                                       : std::abs(x - (s.x0 + double(y - s.y0) * dx / dy));
                EXPECT_LE(off, 0.5) << x << "," << y;
            }
    }
}

// Start and end coincide, and the unpainted end point wins: zero steps give zero pixels.
TEST(RasterLine, ZeroLengthPaintsNothing) {
    Raster r(4, 4);
    RasterSurface(r).Line(2, 2, 2, 2, vcl::clWhite);
    EXPECT_EQ(Painted(r), 0);
}

TEST(RasterLine, ConvertsTheColour) {
    Raster r(4, 1);
    RasterSurface(r).Line(0, 0, 4, 0, 0x00332211);  // TColor: blue 33, green 22, red 11
    // The line runs to x = 4, one past the raster, so x = 3 is the last pixel painted. The red and
    // blue bytes have changed places compared with the TColor.
    EXPECT_EQ(r.at(3, 0), 0x112233u);
}

// Clipping must leave exactly what the same line leaves on a larger surface.
TEST(RasterLine, ClippedLineMatchesTheUnclippedOne) {
    // The margin M must exceed how far any segment leaves the small surface. The farthest
    // coordinates are -30 and 40, which become 10 and 80 on the 92 by 89 raster, so nothing is
    // clipped there.
    constexpr int W = 12, H = 9, M = 40;
    const Segment segments[] = {{-1, -1, 12, 9},  {6, 4, -1, -1},   {6, 4, 12, -1},  {6, 4, 12, 9},   {6, 4, -1, 9},
                                {-1, 4, 12, 4},   {12, 4, -1, 4},   {5, -1, 5, 9},   {5, 9, 5, -1},   {-30, 2, 40, 7},
                                {-20, -20, 30, 20}, {20, -5, -15, 20}, {3, -30, 9, 35}, {0, 0, 12, 0}, {11, 8, 11, -1},
                                {-5, 3, -1, 3},   {13, 0, 13, 8}};
    for (const Segment& s : segments) {
        SCOPED_TRACE(testing::Message() << s.x0 << "," << s.y0 << " -> " << s.x1 << "," << s.y1);
        Raster small(W, H), big(W + 2 * M, H + 2 * M);
        RasterSurface(small).Line(s.x0, s.y0, s.x1, s.y1, vcl::clWhite);
        // The same line moved by M in both directions, so the crop at M,M lines up with the small
        // raster. A clipper that restarted the line at the border with a different rounding would
        // shift some pixels and fail the comparison.
        RasterSurface(big).Line(s.x0 + M, s.y0 + M, s.x1 + M, s.y1 + M, vcl::clWhite);
        EXPECT_EQ(small.pixels, Crop(big, M, M, W, H).pixels);
    }
}

// The distance between INT_MIN and INT_MAX is 4294967295, which does not fit in an int, and
// stepping through that many pixels to reach the surface would take far too long.
TEST(RasterLine, FarAwayEndPointsAreClippedArithmetically) {
    Raster r(100, 10);
    RasterSurface surface(r);
    surface.Line(INT_MIN, 5, INT_MAX, 5, vcl::clWhite);
    EXPECT_EQ(Painted(r), 100);
    for (int x = 0; x < 100; ++x) EXPECT_EQ(r.at(x, 5), kInk);

    Raster d(10, 10);
    // The line passes through 0,0 at exactly 45 degrees, so it must hit i,i for all ten rows
    // without drift.
    RasterSurface(d).Line(-2'000'000'000, -2'000'000'000, 2'000'000'000, 2'000'000'000, vcl::clWhite);
    EXPECT_EQ(Painted(d), 10);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(d.at(i, i), kInk);

    // Long shallow lines whose minor axis only grazes the surface or misses it.
    Raster s(100, 10);
    // These three miss the surface: far above it, far below it, and at y = 10 to 11, where the
    // last row is 9.
    RasterSurface(s).Line(INT_MIN, INT_MIN, INT_MAX, INT_MIN + 1, vcl::clWhite);
    RasterSurface(s).Line(INT_MIN, INT_MAX - 1, INT_MAX, INT_MAX, vcl::clWhite);
    RasterSurface(s).Line(INT_MAX, 10, INT_MIN, 11, vcl::clWhite);
    EXPECT_EQ(Painted(s), 0);
    // y climbs from -1 to 0 over the full int range and passes the halfway mark just before x = 0.
    // There y is about -0.4999999999, which rounds to row 0, so all 100 columns are painted; the
    // slightest error would lose the first ones.
    RasterSurface(s).Line(INT_MIN, -1, INT_MAX, 0, vcl::clWhite);
    EXPECT_EQ(Painted(s), 100);
    for (int x = 0; x < 100; ++x) EXPECT_EQ(s.at(x, 0), kInk);

    Raster v(10, 10);
    // The upright case, drawn from bottom to top.
    RasterSurface(v).Line(3, INT_MAX, 3, INT_MIN, vcl::clWhite);
    EXPECT_EQ(Painted(v), 10);
    for (int y = 0; y < 10; ++y) EXPECT_EQ(v.at(3, y), kInk);
}

// ------------------------------------------------------------ rectangles

TEST(RasterSurface, FillRectClipsAndIgnoresInvertedRects) {
    Raster r(6, 4);
    RasterSurface s(r);
    // Right and bottom are exclusive, so only x 0 to 1 and y 0 to 1 are left after clipping: four
    // pixels.
    s.FillRect(Rect(-3, -3, 2, 2), vcl::clWhite);
    EXPECT_EQ(Painted(r), 4);
    // Right is less than left here, and the next rectangle has no width. Neither is turned round
    // or widened, so the count stays at four.
    s.FillRect(Rect(5, 3, 2, 1), vcl::clWhite);
    s.FillRect(Rect(3, 3, 3, 4), vcl::clWhite);
    EXPECT_EQ(Painted(r), 4);
    // The width of this rectangle overflows an int, so the edges have to be clipped before
    // anything is subtracted. All 6 x 4 = 24 pixels are filled.
    s.FillRect(Rect(INT_MIN, INT_MIN, INT_MAX, INT_MAX), vcl::clWhite);
    EXPECT_EQ(Painted(r), 24);
}

TEST(RasterSurface, GetRasterReadsBlackOutside) {
    Raster r(3, 3, 0x010203);
    // The result keeps the size asked for, 3 by 4, although the rectangle hangs off the left and
    // the bottom. A pixel x,y of it comes from x - 1, y + 1 of the source.
    const Raster got = RasterSurface(r).GetRaster(Rect(-1, 1, 2, 5));
    ASSERT_EQ(got.width, 3);
    ASSERT_EQ(got.height, 4);
    EXPECT_EQ(got.at(0, 0), 0u);
    EXPECT_EQ(got.at(1, 0), 0x010203u);
    EXPECT_EQ(got.at(2, 1), 0x010203u);
    // This is source row 3, one below the last row of a raster three high.
    EXPECT_EQ(got.at(1, 2), 0u);
    // An inverted rectangle gives an empty raster, not a black one.
    EXPECT_TRUE(RasterSurface(r).GetRaster(Rect(2, 2, 1, 3)).empty());
}

TEST(RasterSurface, PutRasterClips) {
    Raster r(4, 4);
    Raster picture(3, 3);
    // Numbers the pixels 1 to 9 by rows, so each value tells which picture pixel landed where.
    for (int i = 0; i < 9; ++i) picture.pixels[i] = uint32_t(i + 1);
    RasterSurface(r).PutRaster(-1, 2, picture);
    // Column 0 of the picture falls at x = -1 and is lost, so the surface's left edge shows column
    // 1: value 2 in the first row and 5 in the second. The third row would land at y = 4 and is
    // lost as well.
    EXPECT_EQ(r.at(0, 2), 2u);
    EXPECT_EQ(r.at(1, 2), 3u);
    EXPECT_EQ(r.at(0, 3), 5u);
    EXPECT_EQ(r.at(2, 2), 0u);
    EXPECT_EQ(r.at(0, 1), 0u);
    // Adding the picture's size to INT_MAX would overflow. Nothing is compared after these two
    // calls; they only have to return without touching memory outside the raster.
    RasterSurface(r).PutRaster(INT_MAX, INT_MAX, picture);
    RasterSurface(r).PutRaster(INT_MIN, 0, picture);
}

TEST(RasterSurface, TextStaysInsideItsCells) {
    Raster r(40, 20, 0x123456);
    vcl::TFont font;
    font.Color = vcl::clWhite;
    RasterSurface(r).TextOut(3, 4, "Hi", font, vcl::clBlack);
    int ink = 0, ground = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) {
            // Two characters take 12 columns and 10 rows, starting at the given point as their top
            // left corner.
            const bool inside = x >= 3 && x < 15 && y >= 4 && y < 14;
            if (!inside) {
                EXPECT_EQ(r.at(x, y), 0x123456u) << x << "," << y;
                continue;
            }
            ink += r.at(x, y) == kInk;
            ground += r.at(x, y) == 0;
        }
    EXPECT_GT(ink, 10);
    EXPECT_GT(ground, 10);
    // Every pixel of the cells is either pure ink or pure ground, so text is drawn opaque and
    // without grey edges.
    EXPECT_EQ(ink + ground, 12 * 10);
}

// ------------------------------------------------------------ resampling

Raster Checkerboard(int w, int h) {
    // Pixel 0,0 is black, and neighbours across and down always differ.
    Raster r(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) r.at(x, y) = (x + y) % 2 ? 0xFFFFFF : 0;
    return r;
}

// Pixels are 0xRRGGBB: shift 16 reads red, 8 green and 0 blue.
int Channel(uint32_t p, int shift) { return int((p >> shift) & 0xFF); }

// A one-pixel checkerboard is the finest pattern a picture can hold: drawn
// smaller it must come out as its mean, also at odd factors, where a plain
// box average leaves a coarser checkerboard of 113 and 142.
TEST(Resample, ShrunkCheckerboardIsEvenGreyAtEveryFactor) {
    const Raster board = Checkerboard(120, 60);
    // Each factor divides both 120 and 60, so every output pixel spans a whole number of source
    // pixels.
    for (int factor : {2, 3, 4, 5, 6}) {
        SCOPED_TRACE(factor);
        const Raster r = vcl::Resample(board, 120 / factor, 60 / factor);
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x) {
                const uint32_t p = r.at(x, y);
                ASSERT_NEAR(Channel(p, 8), 127.5, 2) << x << "," << y;
                // Multiplying by 0x010101 copies the green value into all three channels, so this
                // holds only for a neutral grey.
                ASSERT_EQ(p, uint32_t(Channel(p, 8)) * 0x010101u);
            }
    }
}

// Anti-aliasing must not blur: a black-to-white edge, wherever it falls,
// leaves at most two grey pixels between black and white, in order.
TEST(Resample, ShrunkEdgeStaysSharp) {
    // Only the width changes. The factors run from about 1.03 to 4.7 and include whole ones and
    // broken ones.
    const int sizes[][2] = {{300, 200}, {300, 150}, {300, 100}, {300, 96}, {300, 64}, {300, 291}};
    for (const auto& size : sizes)
        for (int edge = 1; edge < size[0]; edge += 7) {
            SCOPED_TRACE(::testing::Message() << size[0] << " -> " << size[1] << ", edge at " << edge);
            Raster step(size[0], 2);
            for (int y = 0; y < 2; ++y)
                for (int x = edge; x < size[0]; ++x) step.at(x, y) = 0xFFFFFF;
            const Raster r = vcl::Resample(step, size[1], 2);
            int grey = 0;
            for (int x = 0; x < r.width; ++x) {
                const int v = Channel(r.at(x, 0), 0);
                if (x > 0) {
                    // Values may not fall from left to right, which rules out dark or light rims
                    // beside the edge.
                    ASSERT_GE(v, Channel(r.at(x - 1, 0), 0)) << x;
                }
                grey += v > 0 && v < 255;
            }
            EXPECT_LE(grey, 2);
            // Pure black and white at least a pixel and a half away from the edge.
            const double reach = 1.5 * size[0] / size[1];
            if (edge >= reach) {
                EXPECT_EQ(r.at(0, 1), 0u);
            }
            if (size[0] - edge >= reach) {
                EXPECT_EQ(r.at(r.width - 1, 1), 0xFFFFFFu);
            }
        }
}

// Shrinking averages symmetrically about each output pixel's centre, so a
// linear ramp stays linear away from the ends.
TEST(Resample, ShrunkRampStaysLinear) {
    Raster ramp(256, 1);
    for (int x = 0; x < 256; ++x) ramp.at(x, 0) = uint32_t(x) * 0x010101;
    for (int width : {100, 37, 128}) {
        SCOPED_TRACE(width);
        const Raster r = vcl::Resample(ramp, width, 1);
        const double scale = 256.0 / width;
        // The centre of output pixel x lies at (x + 0.5) * scale in the source, and the 0.5 taken
        // off turns that into a pixel index, which equals the ramp's value. For width 100 and x =
        // 10 that is 10.5 * 2.56 - 0.5 = 26.38. The two pixels at each end are left out because
        // averaging there runs into the border.
        for (int x = 2; x < width - 2; ++x) EXPECT_NEAR(Channel(r.at(x, 0), 16), (x + 0.5) * scale - 0.5, 1) << x;
    }
}

TEST(Resample, EnlargingIsSmoothAndMonotone) {
    Raster two(2, 1);
    two.at(1, 0) = 0xFFFFFF;
    const Raster r = vcl::Resample(two, 10, 3);
    ASSERT_EQ(r.width, 10);
    ASSERT_EQ(r.height, 3);
    EXPECT_EQ(r.at(0, 0), 0u);
    EXPECT_EQ(r.at(9, 2), 0xFFFFFFu);
    int distinct = 1;
    for (int x = 1; x < 10; ++x) {
        const int a = Channel(r.at(x - 1, 1), 0), b = Channel(r.at(x, 1), 0);
        EXPECT_GE(b, a);
        // One output step is a fifth of a source pixel, so an even blend climbs 255 / 5 = 51 a
        // step, and one more is allowed for rounding.
        EXPECT_LE(b - a, 52);  // never a jump from black to white
        distinct += b != a;
        EXPECT_EQ(r.at(x, 0), r.at(x, 2));
    }
    // Counts the changes of value along the row plus one, so repeating the nearest pixel, which
    // gives only two values, fails.
    EXPECT_GE(distinct, 5);
}

TEST(Resample, SolidColoursStayExact) {
    const Raster solid(7, 5, 0x123456);
    // Mixes shrinking and enlarging on the two axes, the unchanged size, and sizes one pixel off.
    // The comparison is exact, so weights that do not add up to precisely one would show as a
    // channel off by one.
    const int sizes[][2] = {{23, 3}, {3, 11}, {1, 1}, {7, 5}, {100, 100}, {6, 4}, {8, 6}};
    for (const auto& size : sizes) {
        const Raster r = vcl::Resample(solid, size[0], size[1]);
        ASSERT_EQ(r.width, size[0]);
        ASSERT_EQ(r.height, size[1]);
        for (uint32_t p : r.pixels) EXPECT_EQ(p, 0x123456u) << size[0] << "x" << size[1];
    }
}

TEST(Resample, AxesAreIndependent) {
    // Vertical stripes: shrinking across averages them, enlarging down keeps them.
    Raster stripes(4, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) stripes.at(x, y) = x % 2 ? 0xFF0000 : 0x0000FF;
    const Raster r = vcl::Resample(stripes, 2, 7);
    // Each output pixel covers one blue and one red stripe, so both channels come out near 127.5
    // while green, absent from the source, must stay exactly 0.
    for (uint32_t p : r.pixels) {
        EXPECT_NEAR(Channel(p, 16), 127.5, 1);
        EXPECT_NEAR(Channel(p, 0), 127.5, 1);
        EXPECT_EQ(Channel(p, 8), 0);
    }
}

// A source without pixels, a zero side and a negative side all give an empty raster instead of
// raising.
TEST(Resample, EmptyInOrOut) {
    EXPECT_TRUE(vcl::Resample(Raster(), 5, 5).empty());
    EXPECT_TRUE(vcl::Resample(Raster(3, 3), 0, 5).empty());
    EXPECT_TRUE(vcl::Resample(Raster(3, 3), 5, -1).empty());
}

Raster Noise(int w, int h, uint32_t seed) {
    Raster r(w, h);
    // The unsigned multiplication wraps around by definition, so a seed gives the same picture on
    // every platform. The shift drops the low byte and leaves a 24-bit pixel with an empty top
    // byte.
    for (uint32_t& p : r.pixels) p = (seed = seed * 1664525u + 1013904223u) >> 8;
    return r;
}

// Pictures from a decoder are resampled as their rows arrive, holding only
// a few of them: the result must not differ from resampling the whole.
TEST(Resample, RowByRowMatchesWholePicture) {
    // Source width and height, then output width and height. The list has single rows and single
    // pixels, an unchanged width, and axes that go opposite ways.
    const int cases[][4] = {{37, 23, 11, 9},  {37, 23, 80, 50}, {5, 7, 3, 2},    {1, 1, 9, 9},   {100, 3, 33, 1},
                            {2, 2, 1, 1},     {300, 200, 97, 61}, {64, 64, 64, 20}, {17, 40, 5, 41}, {9, 1000, 9, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c[0] << "x" << c[1] << " -> " << c[2] << "x" << c[3]);
        const Raster source = Noise(c[0], c[1], uint32_t(c[0] * 31 + c[1]));
        vcl::RowResampler resampler(c[0], c[1], c[2], c[3]);
        for (int y = 0; y < c[1]; ++y) {
            // NextRow() gives the place for one full source row, and Push() hands that row over.
            // The two must alternate, once for each row from the top, before Finish() is called.
            std::copy_n(&source.pixels[size_t(y) * size_t(c[0])], c[0], resampler.NextRow());
            resampler.Push();
        }
        EXPECT_EQ(resampler.Finish().pixels, vcl::Resample(source, c[2], c[3]).pixels);
    }
}

// A part of the output is made with the whole output's weights, from only
// the source pixels it reaches; it must equal that piece of the whole.
TEST(Resample, PartIsExactlyThatPieceOfTheWhole) {
    const int sizes[][4] = {{37, 23, 11, 9}, {37, 23, 80, 50}, {300, 200, 97, 61}, {5, 7, 3, 40}, {9, 1000, 9, 3},
                            {64, 64, 64, 64}};
    for (const auto& c : sizes) {
        const Raster source = Noise(c[0], c[1], uint32_t(c[0] * 7 + c[1]));
        const int w = c[2], h = c[3];
        const Raster whole = vcl::Resample(source, w, h);
        // The whole output, its first and last pixels, an inner piece, one full column and one
        // full row. For an output of 11 by 9 the inner piece is 3,2 to 9,6.
        const vcl::TRect parts[] = {{0, 0, w, h},         {0, 0, 1, 1},     {w - 1, h - 1, w, h},
                                    {w / 3, h / 4, w - w / 5, h - h / 3}, {w / 2, 0, w / 2 + 1, h},
                                    {0, h / 2, w, h / 2 + 1}};
        for (const vcl::TRect& part : parts) {
            SCOPED_TRACE(::testing::Message() << c[0] << "x" << c[1] << " -> " << w << "x" << h << " part "
                                              << part.Left << "," << part.Top << "," << part.Right << ","
                                              << part.Bottom);
            const Raster expected = vcl::Crop(whole, part);
            // Guards the comparison below: two empty rasters would also be equal.
            ASSERT_EQ(expected.width, part.Width());
            EXPECT_EQ(vcl::ResamplePart(source, w, h, part).pixels, expected.pixels);

            // Row by row, only the source rows of SourceArea() are passed on.
            vcl::RowResampler resampler(c[0], c[1], w, h, part);
            const vcl::TRect area = resampler.SourceArea();
            EXPECT_LE(0, area.Left);
            EXPECT_LE(area.Right, c[0]);
            // Rows above the area are announced, not delivered, so the resampler still knows which
            // source row the next one is.
            resampler.Skip(area.Top);
            for (int y = area.Top; !resampler.Complete(); ++y) {
                // The resampler must report that it is complete by the bottom of its own area.
                // Without this check a resampler that never finishes would make the loop run past
                // the source's pixels.
                ASSERT_LT(y, area.Bottom);
                // Rows are passed in their full width, even if the area needs only some of the
                // columns.
                std::copy_n(&source.pixels[size_t(y) * size_t(c[0])], c[0], resampler.NextRow());
                resampler.Push();
            }
            EXPECT_EQ(resampler.Finish().pixels, expected.pixels);
        }
    }
}

Raster Transposed(const Raster& r) {
    // Width and height change places, and pixel x,y moves to y,x. Doing it twice gives the
    // original back.
    Raster out(r.height, r.width);
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) out.at(y, x) = r.at(x, y);
    return out;
}

// A picture stored on its side, its rows the upright picture's columns, is
// resampled in the upright picture's order: the very pixels of its upright
// twin, whole and in parts, shrunk or enlarged, at any number of taps.
TEST(Resample, StoredOnItsSideGivesTheUprightTwinsPixels) {
    const int sizes[][4] = {{37, 23, 11, 9},  {37, 23, 80, 50}, {300, 200, 97, 61}, {5, 7, 3, 40},  {9, 1000, 9, 3},
                            {1000, 9, 3, 9},  {64, 64, 64, 20}, {2, 2, 1, 1},       {40, 50, 30, 41}, {41, 61, 20, 30}};
    // Exif orientation 5 mirrors the picture about its main diagonal, which is exactly what
    // Transposed() does.
    const vcl::Orientation onItsSide = vcl::Orientation::FromExif(5);
    for (const auto& c : sizes) {
        const Raster upright = Noise(c[0], c[1], uint32_t(c[0] * 5 + c[1])), stored = Transposed(upright);
        const int w = c[2], h = c[3];
        const vcl::TRect parts[] = {{0, 0, w, h}, {w - 1, h - 1, w, h}, {w / 3, h / 4, w - w / 5, h - h / 3}};
        for (const vcl::TRect& part : parts) {
            SCOPED_TRACE(::testing::Message() << c[0] << "x" << c[1] << " -> " << w << "x" << h << " part "
                                              << part.Left << "," << part.Top << "," << part.Right << ","
                                              << part.Bottom);
            // The part is given in upright coordinates and has to be turned into those of the
            // stored picture, because the rows arrive in stored order.
            const vcl::TRect storedPart = vcl::StoredPart(onItsSide, w, h, part);
            // The output size is passed as h, w, since it is measured in the stored picture too: a
            // 37 by 23 picture shown at 11 by 9 is stored as 23 by 37 and resampled to 9 by 11.
            vcl::RowResampler resampler(stored.width, stored.height, h, w, storedPart, onItsSide);
            const vcl::TRect area = resampler.SourceArea();
            resampler.Skip(area.Top);
            for (int y = area.Top; !resampler.Complete(); ++y) {
                ASSERT_LT(y, area.Bottom);
                std::copy_n(&stored.pixels[size_t(y) * size_t(stored.width)], stored.width, resampler.NextRow());
                resampler.Push();
            }
            const Raster made = resampler.Finish();
            // The finished raster is already upright, so no turning is left for the caller.
            EXPECT_EQ(made.width, part.Width());
            EXPECT_EQ(made.pixels, vcl::ResamplePart(upright, w, h, part).pixels);
        }
    }
}

TEST(Resample, PartOutsideTheOutputGivesNothing) {
    const Raster source = Noise(8, 8, 1);
    // For an output of 10 by 8: past the left, past the right, past the bottom, without width, and
    // inverted. A part that sticks out is not trimmed to what fits; it gives nothing at all.
    const vcl::TRect outside[] = {{-1, 0, 4, 4}, {0, 0, 11, 4}, {0, 0, 4, 9}, {2, 2, 2, 4}, {3, 3, 1, 1}};
    for (const vcl::TRect& part : outside) EXPECT_TRUE(vcl::ResamplePart(source, 10, 8, part).empty());
}

TEST(Resample, JpegIsDecodedAtTheSmallestFastReductionThatCovers) {
    struct Case {
        // The picture's size, the size wanted, the reduction expected in eighths, and the size
        // that the reduced decode has.
        int iw, ih, w, h, eighths, ow, oh;
    };
    // The reduction must cover both sides. 6000 wide at 1/8 gives 750, enough for 750 but not for
    // 751, which needs 2/8. 7/8 of 640 x 480 would be exactly 560 x 420, yet the full size is
    // chosen, as only 1, 2, 4 and 8 eighths are used. Reduced sizes round up: 641 / 8 becomes 81.
    const Case cases[] = {
        {6000, 4000, 1920, 1080, 4, 3000, 2000}, {6000, 4000, 750, 500, 1, 750, 500},
        {6000, 4000, 751, 500, 2, 1500, 1000},   {640, 480, 560, 420, 8, 640, 480},
        {640, 480, 321, 1, 8, 640, 480},         {640, 480, 320, 240, 4, 320, 240},
        {640, 480, 1280, 960, 8, 640, 480},      {641, 481, 81, 61, 1, 81, 61},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.iw << "x" << c.ih << " for " << c.w << "x" << c.h);
        const vcl::JpegScale s = vcl::ChooseDecodeScale(c.iw, c.ih, c.w, c.h);
        EXPECT_EQ(s.eighths, c.eighths);
        EXPECT_EQ(s.width, c.ow);
        EXPECT_EQ(s.height, c.oh);
    }
}

TEST(Resample, JpegDrawnAtAnySizeMatchesItsReducedDecodeResampled) {
    const std::string jpeg = tools::EncodeJpeg(Noise(203, 151, 7), 90, true);
    // The sizes lead to different reductions: 1 x 1 is served by 1/8, 60 x 40 needs 4/8 because
    // 2/8 gives only 51 columns, and 26 x 151 needs the full decode for its height alone.
    const int sizes[][2] = {{203, 151}, {60, 40}, {26, 151}, {1, 1}, {640, 480}, {50, 600}, {77, 19}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(::testing::Message() << size[0] << "x" << size[1]);
        const vcl::JpegScale scale = vcl::ChooseDecodeScale(203, 151, size[0], size[1]);
        EXPECT_EQ(vcl::DecodeJpegToSize(jpeg, size[0], size[1]).pixels,
                  vcl::Resample(vcl::DecodeJpeg(jpeg, scale.eighths), size[0], size[1]).pixels);
    }
}

// ------------------------------------------------------------ canvas

Raster Numbered(int w, int h) {
    Raster r(w, h);
    // Gives each pixel its own value. None of them is black or the 0xABCDEF filler, so a copied
    // pixel cannot be mistaken for an untouched one or one read from outside.
    for (int i = 0; i < w * h; ++i) r.pixels[i] = uint32_t(0x010000 + i);
    return r;
}

TEST(TCanvas, LineToDrawsWithThePenAndMovesIt) {
    Raster r(8, 8);
    RasterSurface s(r);
    TCanvas canvas(&s);
    canvas.PenColor = vcl::clWhite;
    canvas.MoveTo(0, 0);
    canvas.LineTo(5, 0);
    canvas.LineTo(5, 5);
    // Each line paints five pixels. The corner 5,0 is left out by the first and painted by the
    // second as its start, so the total is ten and not eleven.
    EXPECT_EQ(Painted(r), 10);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(r.at(i, 0), kInk);
        EXPECT_EQ(r.at(5, i), kInk);
    }
    EXPECT_EQ(r.at(5, 5), 0u);
}

TEST(TCanvas, DefaultPenIsBlack) {
    Raster r(4, 1, 0xFFFFFF);
    RasterSurface s(r);
    TCanvas canvas(&s);
    // There is no MoveTo() first, so this also shows that the pen starts at 0,0.
    canvas.LineTo(4, 0);
    for (uint32_t p : r.pixels) EXPECT_EQ(p, 0u);
}

TEST(TCanvas, CopyRectOneToOne) {
    Raster from = Numbered(10, 10), to(12, 12, 0xABCDEF);
    RasterSurface fs(from), ts(to);
    TCanvas source(&fs), dest(&ts);
    dest.CopyRect(Rect(6, 1, 11, 5), source, Rect(2, 3, 7, 7));
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            const bool inside = x >= 6 && x < 11 && y >= 1 && y < 5;
            // The destination starts at 6,1 and the source at 2,3, so a pixel is found 4 to the
            // left and 2 down. Outside the rectangle the filler must survive.
            EXPECT_EQ(to.at(x, y), inside ? from.at(x - 4, y + 2) : 0xABCDEFu) << x << "," << y;
        }
}

TEST(TCanvas, CopyRectOneToOneClipsBothSides) {
    Raster from = Numbered(4, 4), to(6, 6, 0xABCDEF);
    RasterSurface fs(from), ts(to);
    TCanvas source(&fs), dest(&ts);
    // Source hangs off the left, destination off the bottom right.
    dest.CopyRect(Rect(3, 3, 9, 9), source, Rect(-2, 0, 4, 6));
    EXPECT_EQ(to.at(3, 3), 0u);             // source x = -2
    EXPECT_EQ(to.at(4, 3), 0u);             // source x = -1
    // Source x is destination x - 5, and source y is destination y - 3. Pixels left of the source
    // are copied as black and do not leave the destination as it was.
    EXPECT_EQ(to.at(5, 3), from.at(0, 0));
    EXPECT_EQ(to.at(5, 5), from.at(0, 2));
    EXPECT_EQ(to.at(2, 2), 0xABCDEFu);
}

TEST(TCanvas, CopyRectOntoItselfIsTheIdentity) {
    Raster r = Numbered(8, 8);
    const Raster before = r;
    RasterSurface s(r);
    TCanvas canvas(&s);
    // Source and destination are the same surface here, so pixels are read from the raster that is
    // being written.
    canvas.CopyRect(Rect(2, 3, 8, 8), canvas, Rect(2, 3, 8, 8));
    EXPECT_EQ(r.pixels, before.pixels);
}

TEST(TCanvas, CopyRectStretchesWhenSizesDiffer) {
    Raster from(2, 2), to(8, 8, 0xABCDEF);
    // By rows: red and green above, blue and white below. After stretching, each colour must still
    // be pure in its own corner.
    from.pixels = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    RasterSurface fs(from), ts(to);
    TCanvas source(&fs), dest(&ts);
    dest.CopyRect(Rect(2, 2, 6, 6), source, Rect(0, 0, 2, 2));
    EXPECT_EQ(to.at(2, 2), 0xFF0000u);
    EXPECT_EQ(to.at(5, 2), 0x00FF00u);
    EXPECT_EQ(to.at(2, 5), 0x0000FFu);
    EXPECT_EQ(to.at(5, 5), 0xFFFFFFu);
    EXPECT_EQ(Crop(to, 2, 2, 4, 4).pixels, vcl::Resample(from, 4, 4).pixels);
    EXPECT_EQ(to.at(1, 1), 0xABCDEFu);
    EXPECT_EQ(to.at(6, 6), 0xABCDEFu);

    dest.CopyRect(Rect(0, 0, 1, 1), dest, Rect(0, 0, 8, 8));  // shrink the whole surface to one pixel
    // The copy reads and writes one surface. Pixel 0,0 held the filler before, and averaging in
    // the stretched picture must change it.
    EXPECT_NE(to.at(0, 0), 0xABCDEFu);
}

TEST(TCanvas, EmptyOrInvertedRectsCopyNothing) {
    Raster from = Numbered(6, 6), to(6, 6, 0xABCDEF);
    const Raster untouched = to;
    RasterSurface fs(from), ts(to);
    TCanvas source(&fs), dest(&ts);
    // No height, no width, and two inverted ones. The first also lies outside the surfaces.
    const vcl::TRect rects[] = {Rect(0, 600, 800, 600), Rect(2, 2, 2, 5), Rect(4, 4, 1, 1), Rect(5, 1, 2, 4)};
    for (const vcl::TRect& r : rects) {
        // Each rectangle is tried on both sides, then as the destination only, then as the source
        // only, so one bad side is enough to stop the copy.
        dest.CopyRect(r, source, r);
        dest.CopyRect(r, source, Rect(0, 0, 3, 3));
        dest.CopyRect(Rect(0, 0, 3, 3), source, r);
    }
    EXPECT_EQ(to.pixels, untouched.pixels);
}

TEST(TCanvas, WithoutASurfaceNothingHappens) {
    Raster from = Numbered(4, 4);
    RasterSurface fs(from);
    // The second canvas has no surface. Each call on it has to return quietly.
    TCanvas source(&fs), bare;
    bare.CopyRect(Rect(0, 0, 4, 4), source, Rect(0, 0, 4, 4));
    bare.LineTo(3, 3);
    bare.FillRect(Rect(0, 0, 4, 4));
    bare.TextOut(0, 0, "x");
    vcl::TBitmap bitmap;
    // The bitmap has pixels, so it is the missing surface that stops the drawing and not an empty
    // picture.
    bitmap.Assign(Raster(2, 2, 1));
    bare.StretchDraw(Rect(0, 0, 4, 4), bitmap);

    const Raster before = from;
    // The other direction: a source without a surface leaves the destination unchanged and does
    // not paint it black.
    source.CopyRect(Rect(0, 0, 4, 4), bare, Rect(0, 0, 4, 4));
    EXPECT_EQ(from.pixels, before.pixels);
}

TEST(TCanvas, StretchDrawRendersAtTheDestinationSize) {
    vcl::TBitmap bitmap;
    bitmap.Assign(Numbered(3, 2));
    Raster to(10, 10, 0xABCDEF);
    RasterSurface ts(to);
    TCanvas canvas(&ts);
    canvas.StretchDraw(Rect(1, 2, 8, 6), bitmap);
    // The picture is resampled to 7 by 4, the size of the rectangle, and lands with its first
    // pixel at 1,2.
    EXPECT_EQ(Crop(to, 1, 2, 7, 4).pixels, vcl::Resample(bitmap.Pixels(), 7, 4).pixels);
    EXPECT_EQ(to.at(0, 0), 0xABCDEFu);
    EXPECT_EQ(to.at(8, 6), 0xABCDEFu);
}

// Like StretchBlt: only what lands on the surface is made, so a picture
// stretched far past the screen still shows its visible part.
TEST(TCanvas, StretchDrawMakesOnlyTheVisiblePart) {
    vcl::TBitmap bitmap;
    bitmap.Assign(Noise(30, 20, 5));
    struct Case {
        vcl::TRect dest;
        vcl::TRect part;  // of the stretched picture, landing at the surface's top-left
    };
    // In the first case the 40 x 80 picture starts 5 columns left of the surface and 10 rows down,
    // so columns 5 to 39 and rows 0 to 19 are visible on the 40 x 30 surface.
    const Case cases[] = {
        {Rect(-5, 10, 35, 90), {5, 0, 40, 20}},
        // 200 million pixels in all, far beyond what could be made whole.
        {Rect(-10000, -4000, 10000, 6000), {10000, 4000, 10040, 4030}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dest.Left << "," << c.dest.Top);
        Raster to(40, 30, 0xABCDEF);
        RasterSurface ts(to);
        TCanvas(&ts).StretchDraw(c.dest, bitmap);
        const Raster made = vcl::ResamplePart(bitmap.Pixels(), c.dest.Width(), c.dest.Height(), c.part);
        // Back from the stretched picture's coordinates to the surface's: in the first case -5 + 5
        // = 0 and 10 + 0 = 10.
        const int x = c.dest.Left + c.part.Left, y = c.dest.Top + c.part.Top;
        EXPECT_EQ(Crop(to, x, y, c.part.Width(), c.part.Height()).pixels, made.pixels);
    }
    Raster small(40, 30, 0xABCDEF);
    RasterSurface ss(small);
    TCanvas(&ss).StretchDraw(Rect(-300, -200, 700, 500), bitmap);
    // This size is small enough to make whole. Surface pixel 0,0 is 300,200 of the 1000 x 700
    // picture, so the crop starts there.
    EXPECT_EQ(small.pixels,
              vcl::Crop(vcl::Resample(bitmap.Pixels(), 1000, 700), {300, 200, 340, 230}).pixels);
}

TEST(TCanvas, StretchDrawRefusesSidesBeyondTheLimit) {
    vcl::TBitmap bitmap;
    bitmap.Assign(Noise(3, 2, 5));
    Raster to(10, 10, 0xABCDEF);
    RasterSurface ts(to);
    TCanvas canvas(&ts);
    // One pixel over the limit. The next rectangle has a width of MaxStretchSide + 10 and is
    // refused although part of it would be visible.
    canvas.StretchDraw(Rect(0, 0, vcl::MaxStretchSide + 1, 10), bitmap);
    canvas.StretchDraw(Rect(-vcl::MaxStretchSide, 0, 10, 10), bitmap);
    // A permitted size, but wholly to the right of the surface.
    canvas.StretchDraw(Rect(20, 0, 30, 10), bitmap);
    EXPECT_EQ(to.pixels, Raster(10, 10, 0xABCDEF).pixels);
    // The width is exactly MaxStretchSide, which is still allowed.
    canvas.StretchDraw(Rect(-vcl::MaxStretchSide + 10, 0, 10, 10), bitmap);
    EXPECT_NE(to.at(5, 5), 0xABCDEFu);
}

// ------------------------------------------------------------ TPicture

class PictureFiles : public testing::Test {
protected:
    void SetUp() override {
        machine.PutInPlace();
        // Counts the notifications, so the tests can tell a load that took effect from one that
        // failed.
        picture.OnChange = [this] { ++changes; };
    }
    // Runs before the fixture's members are destroyed, so the platform is cleared while the
    // machine still exists.
    void TearDown() override { vcl::SetPlatform(nullptr, nullptr); }

    // Puts the bytes into the headless machine and returns the path to load them by.
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = "C:\\WINDOWS\\zarp\\" + name;
        machine.WriteFile(path, bytes);
        return path;
    }
    std::string Jpeg(int w, int h) { return tools::EncodeJpeg(Raster(w, h, 0x406080), 90, true); }
    std::string Bmp(int w, int h) {
        // 24 bits, bottom-up, black
        const uint32_t stride = (uint32_t(w) * 3 + 3) / 4 * 4, size = 54 + stride * uint32_t(h);
        std::string f(size, '\0');
        // Stores the number with its lowest byte first, as BMP files do, whatever the byte order
        // of the host.
        auto put32 = [&](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i) f[at + i] = char((v >> (8 * i)) & 0xFF);
        };
        f[0] = 'B', f[1] = 'M';
        // The file size, the offset of the pixels, the info header's size, the width and the
        // height. A positive height means that the bottom row comes first.
        put32(2, size), put32(10, 54), put32(14, 40), put32(18, uint32_t(w)), put32(22, uint32_t(h));
        // One plane and 24 bits a pixel. The fields left at zero include the compression, so the
        // pixels are stored plain.
        f[26] = 1, f[28] = 24;
        return f;
    }

    headless::Machine machine;
    vcl::TPicture picture;
    int changes = 0;
};

// Runs f, checks the class name of the rtl::Exception it raises and returns its message. If f
// raises nothing, the test is marked as failed and the message is empty; exceptions of other types
// pass through.
std::string RaisedMessage(const std::function<void()>& f, const char* expectedClass) {
    try {
        f();
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.ClassName(), expectedClass);
        return e.Message();
    }
    ADD_FAILURE() << "nothing raised";
    return "";
}

// The extension alone picks the reader, in any case: a slide named .jpg is
// read as JPEG whatever it holds, as the installed slides always were.
TEST_F(PictureFiles, PicksTheClassByExtension) {
    const std::string png = testpng::Write(testpng::Noise(64, 48, PNG_COLOR_TYPE_RGB, 8));
    struct Case {
        const char* name;
        std::string bytes;
        const char* className;
    };
    const Case cases[] = {
        {"a.JPG", Jpeg(64, 48), "TJPEGImage"}, {"b.Jpeg", Jpeg(64, 48), "TJPEGImage"},
        {"c.jpe", Jpeg(64, 48), "TJPEGImage"}, {"d.JFIF", Jpeg(64, 48), "TJPEGImage"},
        {"e.png", png, "TPNGImage"},           {"f.PNG", png, "TPNGImage"},
        {"cpl.bmp", Bmp(64, 48), "TBMPImage"},
    };
    int loads = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        picture.LoadFromFile(Write(c.name, c.bytes));
        ++loads;
        vcl::TGraphic* graphic = picture.Graphic();
        // Asks for the concrete type of the graphic. A graphic of another class, or none, ends up
        // as "?", which matches no expected name.
        const char* className = dynamic_cast<vcl::TJPEGImage*>(graphic) ? "TJPEGImage"
                                : dynamic_cast<vcl::TPNGImage*>(graphic) ? "TPNGImage"
                                : dynamic_cast<vcl::TBMPImage*>(graphic) ? "TBMPImage"
                                                                         : "?";
        EXPECT_STREQ(className, c.className);
        EXPECT_EQ(picture.Width(), 64);
        EXPECT_EQ(picture.Height(), 48);
    }
    // Exactly one notification for each successful load. This is compared before the failing load
    // below.
    EXPECT_EQ(changes, loads);
    // The file holds a valid PNG, but its name sends it to the JPEG reader, which rejects it; the
    // contents are not used to find another reader.
    EXPECT_EQ(RaisedMessage([&] { picture.LoadFromFile(Write("g.jpg", png)); }, "EJPEG"), "JPEG error #53");
}

TEST(PictureFileNames, EveryFormatInAnyCaseIsASlide) {
    // The extension is what follows the last dot of the last path component, with both kinds of
    // slash as separators: m.png/n has none. It must match as a whole, so jpgx, pn and heics are
    // refused.
    const std::pair<const char*, bool> names[] = {
        {"a.jpg", true},       {"B.JPG", true},     {"c.jpeg", true},          {"d.JPE", true},
        {"e.jfif", true},      {"f.png", true},     {"G.Png", true},           {"/home/u/Pictures/h.png", true},
        {"C:\\x.y\\i.JPG", true},  {"cpl.bmp", true},   {"j.gif", true},           {"k.jpg.txt", false},
        {"png", false},        {"l.", false},       {"/home/u/m.png/n", false}, {"C:\\o.jpg\\p", false},
        {"q.jpgx", false},     {"r.pn", false},     {"IMG_0001.HEIC", true},   {"s.heif", true},
        {"t.AVIF", true},      {"u.WebP", true},    {"v.tif", true},           {"w.TIFF", true},
        {"x.tga", false},      {"y.heics", false},  {"z.xcf", false},
    };
    for (const auto& [name, slide] : names) EXPECT_EQ(vcl::IsPictureFile(name), slide) << name;
}

TEST_F(PictureFiles, FailedLoadKeepsTheOldGraphic) {
    picture.LoadFromFile(Write("a.jpg", Jpeg(64, 48)));
    // Kept to compare the pointer itself: after the failures the picture must hold the same
    // object, not an equal copy.
    vcl::TGraphic* const before = picture.Graphic();

    // The contents are a good JPEG, so only the extension can be the reason for the refusal.
    const std::string xcf = Write("x.xcf", Jpeg(8, 8));
    EXPECT_EQ(RaisedMessage([&] { picture.LoadFromFile(xcf); }, "EInvalidGraphic"),
              "Unknown picture file extension (.xcf)");
    // This file was not written, yet the complaint is about the extension: that is checked before
    // the file is opened. A missing extension is reported as a bare dot.
    EXPECT_EQ(RaisedMessage([&] { picture.LoadFromFile("C:\\WINDOWS\\zarp\\noext"); }, "EInvalidGraphic"),
              "Unknown picture file extension (.)");

    const std::string missing = "C:\\WINDOWS\\zarp\\e.jpg";
    EXPECT_EQ(RaisedMessage([&] { picture.LoadFromFile(missing); }, "EFOpenError"), "Cannot open file " + missing);

    const std::string broken = Write("f.jpg", "not a jpeg");
    // rfind() with position 0 tests for a prefix, so the error number may be any.
    EXPECT_EQ(RaisedMessage([&] { picture.LoadFromFile(broken); }, "EJPEG").rfind("JPEG error #", 0), 0u);

    const std::string brokenPng = Write("f.png", "not a png");
    EXPECT_EQ(RaisedMessage([&] { picture.LoadFromFile(brokenPng); }, "EInvalidGraphic"), "PNG image is not valid");

    // Starts with the right two letters but ends after four bytes, so reading the header runs out
    // of data.
    const std::string badBmp = Write("g.bmp", "BMxx");
    EXPECT_EQ(RaisedMessage([&] { picture.LoadFromFile(badBmp); }, "EReadError"), "Stream read error");

    EXPECT_EQ(picture.Graphic(), before);
    EXPECT_EQ(picture.Width(), 64);
    // Only the first load counted; a failed one gives no notification.
    EXPECT_EQ(changes, 1);
}

TEST_F(PictureFiles, ReadWholeFileGoesThroughThePlatform) {
    // The length is given because the text begins with a zero byte, at which a plain C string
    // would end.
    const std::string path = Write("data.bin", std::string("\0\1\2zarp", 7));
    EXPECT_EQ(vcl::ReadWholeFile(path), std::string("\0\1\2zarp", 7));
    // The file still exists on the machine but can no longer be read. The error is the same as for
    // a missing one.
    machine.unreadable.insert(path);
    EXPECT_EQ(RaisedMessage([&] { vcl::ReadWholeFile(path); }, "EFOpenError"), "Cannot open file " + path);
}

// ------------------------------------------------------------ form paint

// A graphic whose render gives no pixels, or raises.
class Undrawable : public vcl::TGraphic {
public:
    explicit Undrawable(bool raises) : raises_(raises) {}
    // The size is not zero, so the graphic is not skipped as empty before it is asked to render.
    int Width() const override { return 8; }
    int Height() const override { return 8; }
    void LoadFromFile(const std::string&) override {}
    // The two ways to fail that the form has to bear: raising, or returning a raster without
    // pixels.
    vcl::Raster RenderPart(int, int, const vcl::TRect&) override {
        if (raises_) throw rtl::Exception("Not drawable");
        return {};
    }

private:
    bool raises_;
};

// A form painted on a surface left as it was: the background is filled
// wherever no picture draws, under pictures that draw nothing or raise as
// well, and a picture laid over another one is drawn over it.
class FormPaint : public ::testing::Test {
protected:
    // Stale stands for what an earlier paint left behind, so a pixel that the form forgets to
    // paint shows up. Background has equal channels and reads the same as a TColor and as a pixel.
    static constexpr uint32_t Stale = 0x123456, Background = 0x202020;

    // Members are initialised in the order they are declared, so application_ already exists when
    // the global is pointed at it, and form_ is built only after that.
    FormPaint() : before_(std::exchange(vcl::Application, &application_)) {
        machine_.PutInPlace();  // a picture's failure is reported
        form_.SetColor(Background);
    }
    ~FormPaint() override { vcl::Application = before_; }

    // Adds an image that stretches its graphic over the bounds and takes ownership of the graphic.
    // An area limits where it may draw, in the form's coordinates; images added later lie on top.
    void AddPicture(const vcl::TRect& bounds, std::unique_ptr<vcl::TGraphic> graphic,
                    std::optional<vcl::TRect> area = std::nullopt) {
        auto* image = form_.Add<vcl::TImage>();
        image->Stretch = true;
        image->Area = area;
        image->SetBounds(bounds.Left, bounds.Top, bounds.Width(), bounds.Height());
        image->Picture.Assign(std::move(graphic));
    }
    static std::unique_ptr<vcl::TGraphic> Solid(uint32_t pixel) {
        auto bitmap = std::make_unique<vcl::TBitmap>();
        // A single colour stays exact at any stretched size, so the expected pixels can be
        // compared without tolerance.
        bitmap->Assign(vcl::Raster(4, 4, pixel));
        return bitmap;
    }
    // Paints the form on a window full of stale pixels and returns it. Inside the fixture this
    // name hides the function that counts white pixels.
    vcl::Raster Painted() {
        vcl::Raster window(300, 200, Stale);
        vcl::RasterSurface surface(window);
        form_.Paint(surface);
        return window;
    }
    // The pixels that differ from the expected ones: the background with
    // each of the given rectangles in its colour, later ones on top.
    static int Wrong(const vcl::Raster& window, const std::vector<std::pair<vcl::TRect, uint32_t>>& drawn) {
        int wrong = 0;
        for (int y = 0; y < window.height; ++y)
            for (int x = 0; x < window.width; ++x) {
                // Later rectangles overwrite earlier ones, as later pictures do on the form. Right
                // and bottom are exclusive.
                uint32_t expected = Background;
                for (const auto& [r, pixel] : drawn)
                    if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) expected = pixel;
                wrong += window.at(x, y) != expected;
            }
        return wrong;
    }

    headless::Machine machine_;
    vcl::TApplication application_;
    // The application that was current before the test, put back by the destructor. It must stay
    // declared after application_ and before form_, because its initialiser sets the global.
    vcl::TApplication* before_;
    vcl::TForm form_{&application_};
};

TEST_F(FormPaint, PicturesThatDrawNothingOrRaiseLeaveTheBackground) {
    AddPicture(vcl::Rect(10, 10, 110, 90), Solid(0xFF0000), vcl::Rect(0, 0, 100, 200));  // cut by its area
    AddPicture(vcl::Rect(150, 10, 250, 90), std::make_unique<Undrawable>(false));
    AddPicture(vcl::Rect(150, 100, 250, 190), std::make_unique<Undrawable>(true));
    // The area ends at x = 100, so the red picture stops there and not at 110. Both failing
    // pictures must leave background, and the exception must not escape from Paint().
    EXPECT_EQ(Wrong(Painted(), {{vcl::Rect(10, 10, 100, 90), 0xFF0000}}), 0);
}

TEST_F(FormPaint, APictureOverAnotherIsDrawnOverIt) {
    AddPicture(vcl::Rect(10, 10, 110, 90), Solid(0xFF0000));
    // Covers part of the red picture but draws nothing, so red has to remain visible beneath it
    // and background elsewhere.
    AddPicture(vcl::Rect(60, 50, 160, 150), std::make_unique<Undrawable>(false));
    AddPicture(vcl::Rect(50, 50, 120, 120), Solid(0x0000FF));
    // The blue picture wins where it overlaps the red one, from 50,50 to 110,90.
    EXPECT_EQ(Wrong(Painted(), {{vcl::Rect(10, 10, 110, 90), 0xFF0000}, {vcl::Rect(50, 50, 120, 120), 0x0000FF}}), 0);
}

}  // namespace
