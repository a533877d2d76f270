#include "vcl/Graphics.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "rtl/SysUtils.h"
#include "vcl/Backend.h"

namespace vcl {

namespace {

// Rasters drawn or resampled in one piece never exceed this many pixels;
// a larger request draws nothing instead of exhausting memory.
constexpr int64_t kMaxDrawPixels = MaxJpegPixels;

bool DrawableSize(int64_t w, int64_t h) { return w > 0 && h > 0 && w * h <= kMaxDrawPixels; }

// ---------------------------------------------------------------- resampling

// How one axis of the output is made from the source: output i is the sum of
// weights[i * taps + t] * source[first[i] + t] for t < count[i].
struct AxisFilter {
    int taps = 1;
    std::vector<int> first;
    std::vector<int> count;
    std::vector<float> weights;
};

// Each output pixel averages exactly the source span it covers, partial
// source pixels weighted by their covered fraction.
AxisFilter AreaFilter(int src, int dst) {
    AxisFilter f;
    f.taps = int((int64_t(src) + dst - 1) / dst) + 1;
    f.first.resize(dst);
    f.count.resize(dst);
    f.weights.assign(size_t(dst) * f.taps, 0.0f);
    // Positions in units of 1/dst of a source pixel.
    for (int i = 0; i < dst; ++i) {
        int64_t lo = int64_t(i) * src, hi = int64_t(i + 1) * src;
        int64_t j0 = lo / dst, j1 = (hi - 1) / dst;
        f.first[i] = int(j0);
        f.count[i] = int(j1 - j0 + 1);
        for (int64_t j = j0; j <= j1; ++j) {
            int64_t covered = std::min(hi, (j + 1) * dst) - std::max(lo, j * dst);
            f.weights[size_t(i) * f.taps + size_t(j - j0)] = float(double(covered) / double(src));
        }
    }
    return f;
}

// Pixel centres of output and source aligned; edges repeat the border pixel.
AxisFilter LinearFilter(int src, int dst) {
    AxisFilter f;
    f.taps = 2;
    f.first.resize(dst);
    f.count.resize(dst);
    f.weights.assign(size_t(dst) * 2, 0.0f);
    for (int i = 0; i < dst; ++i) {
        double pos = (i + 0.5) * double(src) / double(dst) - 0.5;
        pos = std::clamp(pos, 0.0, double(src - 1));
        int j = int(pos);
        double frac = pos - j;
        f.first[i] = j;
        if (j + 1 < src && frac > 0) {
            f.count[i] = 2;
            f.weights[size_t(i) * 2] = float(1.0 - frac);
            f.weights[size_t(i) * 2 + 1] = float(frac);
        } else {
            f.count[i] = 1;
            f.weights[size_t(i) * 2] = 1.0f;
        }
    }
    return f;
}

AxisFilter IdentityFilter(int n) {
    AxisFilter f;
    f.first.resize(n);
    for (int i = 0; i < n; ++i) f.first[i] = i;
    f.count.assign(n, 1);
    f.weights.assign(n, 1.0f);
    return f;
}

AxisFilter FilterFor(int src, int dst) {
    if (src == dst) return IdentityFilter(dst);
    return dst < src ? AreaFilter(src, dst) : LinearFilter(src, dst);
}

// One source row resampled across into three float channels per pixel.
void ResampleRow(const uint32_t* row, const AxisFilter& f, float* out) {
    const size_t n = f.first.size();
    for (size_t i = 0; i < n; ++i) {
        const uint32_t* p = row + f.first[i];
        const float* w = &f.weights[i * f.taps];
        float r = 0, g = 0, b = 0;
        for (int t = 0; t < f.count[i]; ++t) {
            r += w[t] * float((p[t] >> 16) & 0xFF);
            g += w[t] * float((p[t] >> 8) & 0xFF);
            b += w[t] * float(p[t] & 0xFF);
        }
        out[3 * i] = r;
        out[3 * i + 1] = g;
        out[3 * i + 2] = b;
    }
}

uint32_t ToChannel(float v) {
    int c = int(v + 0.5f);
    return uint32_t(std::clamp(c, 0, 255));
}

}  // namespace

Raster Resample(const Raster& src, int w, int h) {
    if (src.empty() || w <= 0 || h <= 0) return Raster();
    if (w == src.width && h == src.height) return src;
    const AxisFilter across = FilterFor(src.width, w);
    const AxisFilter down = FilterFor(src.height, h);

    // Rows resampled across are kept in a small ring: the rows one output row
    // needs are contiguous and only move downwards.
    const int ringSize = down.taps;
    std::vector<float> ring(size_t(ringSize) * size_t(w) * 3);
    std::vector<int> ringRow(ringSize, -1);
    auto acrossRow = [&](int y) -> const float* {
        int slot = y % ringSize;
        float* buffer = &ring[size_t(slot) * size_t(w) * 3];
        if (ringRow[slot] != y) {
            ResampleRow(&src.pixels[size_t(y) * size_t(src.width)], across, buffer);
            ringRow[slot] = y;
        }
        return buffer;
    };

    Raster out(w, h);
    std::vector<float> sum(size_t(w) * 3);
    for (int y = 0; y < h; ++y) {
        std::fill(sum.begin(), sum.end(), 0.0f);
        for (int t = 0; t < down.count[y]; ++t) {
            const float weight = down.weights[size_t(y) * down.taps + t];
            const float* row = acrossRow(down.first[y] + t);
            for (size_t i = 0; i < sum.size(); ++i) sum[i] += weight * row[i];
        }
        uint32_t* target = &out.pixels[size_t(y) * size_t(w)];
        for (int x = 0; x < w; ++x)
            target[x] = (ToChannel(sum[3 * x]) << 16) | (ToChannel(sum[3 * x + 1]) << 8) | ToChannel(sum[3 * x + 2]);
    }
    return out;
}

// ------------------------------------------------------------------- surface

namespace {

// Line extents stay below 2^30 (see ShortenFarLine), so every product of
// two of them fits in 64 bits.
using Wide = int64_t;
constexpr int64_t FarCoordinate = int64_t(1) << 29;

// Brings a segment with an end point beyond +-2^29 back into that box along
// its own direction. Such a line reaches the surface (at most 2^15 wide)
// with a slope error far below a pixel. False when it misses the box.
bool ShortenFarLine(int64_t& x0, int64_t& y0, int64_t& x1, int64_t& y1) {
    auto far = [](int64_t v) { return v > FarCoordinate || v < -FarCoordinate; };
    if (!far(x0) && !far(y0) && !far(x1) && !far(y1)) return true;
    const long double dx = (long double)(x1 - x0), dy = (long double)(y1 - y0);
    long double t0 = 0, t1 = 1;
    auto clip = [&](long double p, long double q) {  // keeps p * t <= q
        if (p == 0) return q >= 0;
        long double t = q / p;
        if (p < 0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
        return t0 <= t1;
    };
    const long double lim = (long double)FarCoordinate;
    if (!clip(-dx, x0 + lim) || !clip(dx, lim - x0) || !clip(-dy, y0 + lim) || !clip(dy, lim - y0)) return false;
    const long double sx = x0, sy = y0;
    x0 = std::llround(sx + t0 * dx);
    y0 = std::llround(sy + t0 * dy);
    x1 = std::llround(sx + t1 * dx);
    y1 = std::llround(sy + t1 * dy);
    return true;
}

int64_t FloorDiv(Wide a, Wide b) {  // b > 0
    Wide q = a / b;
    if (a % b != 0 && a < 0) --q;
    return int64_t(q);
}

int64_t CeilDiv(Wide a, Wide b) { return -FloorDiv(-a, b); }  // b > 0

// Narrows [kmin, kmax] to the steps k whose coordinate start + k * dir lies in [0, size).
void ClipSteps(int64_t start, int dir, int64_t size, int64_t& kmin, int64_t& kmax) {
    if (dir > 0) {
        kmin = std::max(kmin, -start);
        kmax = std::min(kmax, size - 1 - start);
    } else {
        kmin = std::max(kmin, start - (size - 1));
        kmax = std::min(kmax, start);
    }
}

}  // namespace

// Step k along the major axis (length n) moves the minor axis (length m) by
// floor((2km + n) / 2n), i.e. k*m/n rounded. The visible range of k is worked
// out arithmetically, so far-away end points cost nothing.
void RasterSurface::Line(int ix0, int iy0, int ix1, int iy1, TColor color) {
    int64_t x0 = ix0, y0 = iy0, x1 = ix1, y1 = iy1;
    if (!ShortenFarLine(x0, y0, x1, y1)) return;
    const int64_t dx = x1 - x0, dy = y1 - y0;
    const int64_t adx = std::llabs(dx), ady = std::llabs(dy);
    if (adx == 0 && ady == 0) return;
    const bool xMajor = adx >= ady;
    const int64_t n = xMajor ? adx : ady, m = xMajor ? ady : adx;
    const int majorDir = (xMajor ? dx : dy) > 0 ? 1 : -1;
    const int minorDir = (xMajor ? dy : dx) >= 0 ? 1 : -1;
    const int64_t majorStart = xMajor ? x0 : y0, minorStart = xMajor ? y0 : x0;
    const int64_t majorSize = xMajor ? Width() : Height(), minorSize = xMajor ? Height() : Width();

    int64_t kmin = 0, kmax = n - 1;
    ClipSteps(majorStart, majorDir, majorSize, kmin, kmax);
    // Minor offsets (0..m along the line) that keep minorStart + minorDir * off on the surface.
    int64_t offLo = 0, offHi = m;
    ClipSteps(minorStart, minorDir, minorSize, offLo, offHi);
    if (offLo > offHi) return;
    if (m > 0) {
        // floor((2km + n) / 2n) >= offLo  and  <= offHi
        kmin = std::max(kmin, CeilDiv(Wide(2) * n * offLo - n, Wide(2) * m));
        kmax = std::min(kmax, CeilDiv(Wide(2) * n * (Wide(offHi) + 1) - n, Wide(2) * m) - 1);
    }
    if (kmin > kmax) return;

    const uint32_t pixel = ColorToPixel(color);
    const Wide numerator = Wide(2) * kmin * m + n;
    int64_t off = int64_t(numerator / (Wide(2) * n));
    int64_t rem = int64_t(numerator % (Wide(2) * n));
    for (int64_t k = kmin; k <= kmax; ++k) {
        const int64_t major = majorStart + k * majorDir, minor = minorStart + off * minorDir;
        if (xMajor)
            target_.at(int(major), int(minor)) = pixel;
        else
            target_.at(int(minor), int(major)) = pixel;
        rem += 2 * m;
        if (rem >= 2 * n) {
            rem -= 2 * n;
            ++off;
        }
    }
}

namespace {

TRect ClipTo(const TRect& r, int width, int height) {
    return {std::max(r.Left, 0), std::max(r.Top, 0), std::min(r.Right, width), std::min(r.Bottom, height)};
}

}  // namespace

void RasterSurface::FillRect(const TRect& r, TColor color) {
    const TRect c = ClipTo(r, Width(), Height());
    if (c.Width() <= 0 || c.Height() <= 0) return;
    const uint32_t pixel = ColorToPixel(color);
    for (int y = c.Top; y < c.Bottom; ++y) std::fill_n(&target_.at(c.Left, y), c.Width(), pixel);
}

void RasterSurface::PutRaster(int x, int y, const Raster& picture) {
    if (picture.empty()) return;
    const TRect place{x, y, int(std::min<int64_t>(int64_t(x) + picture.width, INT32_MAX)),
                      int(std::min<int64_t>(int64_t(y) + picture.height, INT32_MAX))};
    const TRect c = ClipTo(place, Width(), Height());
    if (c.Width() <= 0 || c.Height() <= 0) return;
    for (int row = c.Top; row < c.Bottom; ++row)
        std::copy_n(&picture.pixels[size_t(row - y) * size_t(picture.width) + size_t(c.Left - x)], c.Width(),
                    &target_.at(c.Left, row));
}

Raster RasterSurface::GetRaster(const TRect& r) {
    const int64_t w = int64_t(r.Right) - r.Left, h = int64_t(r.Bottom) - r.Top;
    if (w <= 0 || h <= 0) return Raster();
    Raster out{int(w), int(h)};
    const TRect c = ClipTo(r, Width(), Height());
    for (int row = c.Top; row < c.Bottom && c.Width() > 0; ++row)
        std::copy_n(&target_.at(c.Left, row), c.Width(), &out.at(c.Left - r.Left, row - r.Top));
    return out;
}

// ---------------------------------------------------------------------- text

namespace {

// A built-in 5 x 9 font for printable ASCII: rows top-down, bit 4 the left
// column; rows 7 and 8 hold descenders. Each glyph sits in a 6 x 10 cell
// (a blank column on the right, a blank row on top), scaled by whole pixels
// to come near the font's height. Other characters show as blank cells.
constexpr int kGlyphWidth = 5, kGlyphRows = 9, kCellWidth = 6, kCellHeight = 10;
constexpr uint8_t kGlyphs[95][kGlyphRows] = {
    {0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00},  // ' '
    {0x04,0x04,0x04,0x04,0x04,0x00,0x04,0x00,0x00},  // '!'
    {0x0A,0x0A,0x0A,0x00,0x00,0x00,0x00,0x00,0x00},  // '"'
    {0x0A,0x0A,0x1F,0x0A,0x1F,0x0A,0x0A,0x00,0x00},  // '#'
    {0x04,0x0F,0x14,0x0E,0x05,0x1E,0x04,0x00,0x00},  // '$'
    {0x18,0x19,0x02,0x04,0x08,0x13,0x03,0x00,0x00},  // '%'
    {0x0C,0x12,0x14,0x08,0x15,0x12,0x0D,0x00,0x00},  // '&'
    {0x04,0x04,0x08,0x00,0x00,0x00,0x00,0x00,0x00},  // "'"
    {0x02,0x04,0x08,0x08,0x08,0x04,0x02,0x00,0x00},  // '('
    {0x08,0x04,0x02,0x02,0x02,0x04,0x08,0x00,0x00},  // ')'
    {0x00,0x04,0x15,0x0E,0x15,0x04,0x00,0x00,0x00},  // '*'
    {0x00,0x04,0x04,0x1F,0x04,0x04,0x00,0x00,0x00},  // '+'
    {0x00,0x00,0x00,0x00,0x00,0x0C,0x0C,0x04,0x08},  // ','
    {0x00,0x00,0x00,0x1F,0x00,0x00,0x00,0x00,0x00},  // '-'
    {0x00,0x00,0x00,0x00,0x00,0x0C,0x0C,0x00,0x00},  // '.'
    {0x00,0x01,0x02,0x04,0x08,0x10,0x00,0x00,0x00},  // '/'
    {0x0E,0x11,0x13,0x15,0x19,0x11,0x0E,0x00,0x00},  // '0'
    {0x04,0x0C,0x04,0x04,0x04,0x04,0x0E,0x00,0x00},  // '1'
    {0x0E,0x11,0x01,0x02,0x04,0x08,0x1F,0x00,0x00},  // '2'
    {0x1F,0x02,0x04,0x02,0x01,0x11,0x0E,0x00,0x00},  // '3'
    {0x02,0x06,0x0A,0x12,0x1F,0x02,0x02,0x00,0x00},  // '4'
    {0x1F,0x10,0x1E,0x01,0x01,0x11,0x0E,0x00,0x00},  // '5'
    {0x06,0x08,0x10,0x1E,0x11,0x11,0x0E,0x00,0x00},  // '6'
    {0x1F,0x01,0x02,0x04,0x08,0x08,0x08,0x00,0x00},  // '7'
    {0x0E,0x11,0x11,0x0E,0x11,0x11,0x0E,0x00,0x00},  // '8'
    {0x0E,0x11,0x11,0x0F,0x01,0x02,0x0C,0x00,0x00},  // '9'
    {0x00,0x0C,0x0C,0x00,0x0C,0x0C,0x00,0x00,0x00},  // ':'
    {0x00,0x0C,0x0C,0x00,0x0C,0x0C,0x04,0x08,0x00},  // ';'
    {0x02,0x04,0x08,0x10,0x08,0x04,0x02,0x00,0x00},  // '<'
    {0x00,0x00,0x1F,0x00,0x1F,0x00,0x00,0x00,0x00},  // '='
    {0x08,0x04,0x02,0x01,0x02,0x04,0x08,0x00,0x00},  // '>'
    {0x0E,0x11,0x01,0x02,0x04,0x00,0x04,0x00,0x00},  // '?'
    {0x0E,0x11,0x01,0x0D,0x15,0x15,0x0E,0x00,0x00},  // '@'
    {0x0E,0x11,0x11,0x1F,0x11,0x11,0x11,0x00,0x00},  // 'A'
    {0x1E,0x11,0x11,0x1E,0x11,0x11,0x1E,0x00,0x00},  // 'B'
    {0x0E,0x11,0x10,0x10,0x10,0x11,0x0E,0x00,0x00},  // 'C'
    {0x1C,0x12,0x11,0x11,0x11,0x12,0x1C,0x00,0x00},  // 'D'
    {0x1F,0x10,0x10,0x1E,0x10,0x10,0x1F,0x00,0x00},  // 'E'
    {0x1F,0x10,0x10,0x1E,0x10,0x10,0x10,0x00,0x00},  // 'F'
    {0x0E,0x11,0x10,0x17,0x11,0x11,0x0F,0x00,0x00},  // 'G'
    {0x11,0x11,0x11,0x1F,0x11,0x11,0x11,0x00,0x00},  // 'H'
    {0x0E,0x04,0x04,0x04,0x04,0x04,0x0E,0x00,0x00},  // 'I'
    {0x07,0x02,0x02,0x02,0x02,0x12,0x0C,0x00,0x00},  // 'J'
    {0x11,0x12,0x14,0x18,0x14,0x12,0x11,0x00,0x00},  // 'K'
    {0x10,0x10,0x10,0x10,0x10,0x10,0x1F,0x00,0x00},  // 'L'
    {0x11,0x1B,0x15,0x15,0x11,0x11,0x11,0x00,0x00},  // 'M'
    {0x11,0x11,0x19,0x15,0x13,0x11,0x11,0x00,0x00},  // 'N'
    {0x0E,0x11,0x11,0x11,0x11,0x11,0x0E,0x00,0x00},  // 'O'
    {0x1E,0x11,0x11,0x1E,0x10,0x10,0x10,0x00,0x00},  // 'P'
    {0x0E,0x11,0x11,0x11,0x15,0x12,0x0D,0x00,0x00},  // 'Q'
    {0x1E,0x11,0x11,0x1E,0x14,0x12,0x11,0x00,0x00},  // 'R'
    {0x0F,0x10,0x10,0x0E,0x01,0x01,0x1E,0x00,0x00},  // 'S'
    {0x1F,0x04,0x04,0x04,0x04,0x04,0x04,0x00,0x00},  // 'T'
    {0x11,0x11,0x11,0x11,0x11,0x11,0x0E,0x00,0x00},  // 'U'
    {0x11,0x11,0x11,0x11,0x11,0x0A,0x04,0x00,0x00},  // 'V'
    {0x11,0x11,0x11,0x15,0x15,0x15,0x0A,0x00,0x00},  // 'W'
    {0x11,0x11,0x0A,0x04,0x0A,0x11,0x11,0x00,0x00},  // 'X'
    {0x11,0x11,0x0A,0x04,0x04,0x04,0x04,0x00,0x00},  // 'Y'
    {0x1F,0x01,0x02,0x04,0x08,0x10,0x1F,0x00,0x00},  // 'Z'
    {0x0E,0x08,0x08,0x08,0x08,0x08,0x0E,0x00,0x00},  // '['
    {0x00,0x10,0x08,0x04,0x02,0x01,0x00,0x00,0x00},  // '\\'
    {0x0E,0x02,0x02,0x02,0x02,0x02,0x0E,0x00,0x00},  // ']'
    {0x04,0x0A,0x11,0x00,0x00,0x00,0x00,0x00,0x00},  // '^'
    {0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x1F,0x00},  // '_'
    {0x08,0x04,0x02,0x00,0x00,0x00,0x00,0x00,0x00},  // '`'
    {0x00,0x00,0x0E,0x01,0x0F,0x11,0x0F,0x00,0x00},  // 'a'
    {0x10,0x10,0x16,0x19,0x11,0x11,0x1E,0x00,0x00},  // 'b'
    {0x00,0x00,0x0E,0x10,0x10,0x11,0x0E,0x00,0x00},  // 'c'
    {0x01,0x01,0x0D,0x13,0x11,0x11,0x0F,0x00,0x00},  // 'd'
    {0x00,0x00,0x0E,0x11,0x1F,0x10,0x0E,0x00,0x00},  // 'e'
    {0x06,0x09,0x08,0x1C,0x08,0x08,0x08,0x00,0x00},  // 'f'
    {0x00,0x00,0x0F,0x11,0x11,0x0F,0x01,0x11,0x0E},  // 'g'
    {0x10,0x10,0x16,0x19,0x11,0x11,0x11,0x00,0x00},  // 'h'
    {0x04,0x00,0x0C,0x04,0x04,0x04,0x0E,0x00,0x00},  // 'i'
    {0x02,0x00,0x06,0x02,0x02,0x02,0x02,0x12,0x0C},  // 'j'
    {0x10,0x10,0x12,0x14,0x18,0x14,0x12,0x00,0x00},  // 'k'
    {0x0C,0x04,0x04,0x04,0x04,0x04,0x0E,0x00,0x00},  // 'l'
    {0x00,0x00,0x1A,0x15,0x15,0x11,0x11,0x00,0x00},  // 'm'
    {0x00,0x00,0x16,0x19,0x11,0x11,0x11,0x00,0x00},  // 'n'
    {0x00,0x00,0x0E,0x11,0x11,0x11,0x0E,0x00,0x00},  // 'o'
    {0x00,0x00,0x1E,0x11,0x11,0x1E,0x10,0x10,0x10},  // 'p'
    {0x00,0x00,0x0F,0x11,0x11,0x0F,0x01,0x01,0x01},  // 'q'
    {0x00,0x00,0x16,0x19,0x10,0x10,0x10,0x00,0x00},  // 'r'
    {0x00,0x00,0x0F,0x10,0x0E,0x01,0x1E,0x00,0x00},  // 's'
    {0x08,0x08,0x1C,0x08,0x08,0x09,0x06,0x00,0x00},  // 't'
    {0x00,0x00,0x11,0x11,0x11,0x13,0x0D,0x00,0x00},  // 'u'
    {0x00,0x00,0x11,0x11,0x11,0x0A,0x04,0x00,0x00},  // 'v'
    {0x00,0x00,0x11,0x11,0x15,0x15,0x0A,0x00,0x00},  // 'w'
    {0x00,0x00,0x11,0x0A,0x04,0x0A,0x11,0x00,0x00},  // 'x'
    {0x00,0x00,0x11,0x11,0x11,0x0F,0x01,0x11,0x0E},  // 'y'
    {0x00,0x00,0x1F,0x02,0x04,0x08,0x1F,0x00,0x00},  // 'z'
    {0x02,0x04,0x04,0x08,0x04,0x04,0x02,0x00,0x00},  // '{'
    {0x04,0x04,0x04,0x04,0x04,0x04,0x04,0x00,0x00},  // '|'
    {0x08,0x04,0x04,0x02,0x04,0x04,0x08,0x00,0x00},  // '}'
    {0x00,0x00,0x08,0x15,0x02,0x00,0x00,0x00,0x00},  // '~'
};

int FontScale(const TFont& font) {
    const int height = font.Height == INT32_MIN ? INT32_MAX : std::abs(font.Height);
    return std::clamp(height / kCellHeight, 1, 1000);
}

}  // namespace

void RasterSurface::TextOut(int x, int y, const std::string& text, const TFont& font, TColor background) {
    const int64_t s = FontScale(font);
    const auto clampCoord = [](int64_t v) { return int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    const int64_t right = int64_t(x) + int64_t(text.size()) * kCellWidth * s;
    FillRect({x, y, clampCoord(right), clampCoord(int64_t(y) + kCellHeight * s)}, background);
    for (size_t i = 0; i < text.size(); ++i) {
        const int64_t cellLeft = int64_t(x) + int64_t(i) * kCellWidth * s;
        if (cellLeft >= Width()) break;
        const unsigned char ch = static_cast<unsigned char>(text[i]);
        if (ch < 32 || ch > 126 || cellLeft + kCellWidth * s <= 0) continue;
        const uint8_t* glyph = kGlyphs[ch - 32];
        for (int row = 0; row < kGlyphRows; ++row)
            for (int col = 0; col < kGlyphWidth; ++col)
                if (glyph[row] & (0x10 >> col)) {
                    const int64_t px = cellLeft + col * s, py = int64_t(y) + (row + 1) * s;
                    FillRect({clampCoord(px), clampCoord(py), clampCoord(px + s), clampCoord(py + s)}, font.Color);
                }
    }
}

// -------------------------------------------------------------------- canvas

void TCanvas::LineTo(int x, int y) {
    if (handle_) handle_->Line(penX_, penY_, x, y, PenColor);
    penX_ = x;
    penY_ = y;
}

void TCanvas::CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect) {
    Surface* from = source.Handle();
    if (!handle_ || !from) return;
    const int64_t dw = int64_t(dest.Right) - dest.Left, dh = int64_t(dest.Bottom) - dest.Top;
    const int64_t sw = int64_t(sourceRect.Right) - sourceRect.Left, sh = int64_t(sourceRect.Bottom) - sourceRect.Top;
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
    if (dw == sw && dh == sh) {
        // Only the part that lands on this surface is read.
        const TRect visible = ClipTo(dest, handle_->Width(), handle_->Height());
        if (visible.Width() <= 0 || visible.Height() <= 0) return;
        const int64_t ox = int64_t(sourceRect.Left) - dest.Left, oy = int64_t(sourceRect.Top) - dest.Top;
        const TRect fromRect{int(visible.Left + ox), int(visible.Top + oy), int(visible.Right + ox),
                              int(visible.Bottom + oy)};
        handle_->PutRaster(visible.Left, visible.Top, from->GetRaster(fromRect));
        return;
    }
    if (!DrawableSize(sw, sh) || !DrawableSize(dw, dh)) return;
    handle_->PutRaster(dest.Left, dest.Top, Resample(from->GetRaster(sourceRect), int(dw), int(dh)));
}

void TCanvas::TextOut(int x, int y, const std::string& text) {
    if (handle_) handle_->TextOut(x, y, text, Font, BrushColor);
}

void TCanvas::FillRect(const TRect& r) {
    if (handle_) handle_->FillRect(r, BrushColor);
}

void TCanvas::StretchDraw(const TRect& dest, TGraphic& graphic) {
    if (!handle_) return;
    const int64_t w = int64_t(dest.Right) - dest.Left, h = int64_t(dest.Bottom) - dest.Top;
    if (!DrawableSize(w, h)) return;
    handle_->PutRaster(dest.Left, dest.Top, graphic.Render(int(w), int(h)));
}

// ------------------------------------------------------------------- picture

namespace {

// The extension without its dot, "" when the name has none.
std::string ExtensionOf(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of("\\/");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return path.substr(dot + 1);
}

std::string Lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

void TPicture::LoadFromFile(const std::string& path) {
    const std::string ext = ExtensionOf(path);
    const std::string kind = Lower(ext);
    std::unique_ptr<TGraphic> graphic;
    if (kind == "jpg" || kind == "jpeg")
        graphic = std::make_unique<TJPEGImage>();
    else if (kind == "bmp")
        graphic = std::make_unique<TBitmap>();
    else
        throw rtl::EInvalidGraphic("Unknown picture file extension (." + ext + ")");
    graphic->LoadFromFile(path);
    graphic_ = std::move(graphic);
    if (OnChange) OnChange();
}

std::string ReadWholeFile(const std::string& path) {
    std::string bytes;
    if (!backend().ReadFile(path, bytes)) throw rtl::EFOpenError(rtl::CannotOpenFile(path));
    return bytes;
}

}  // namespace vcl
