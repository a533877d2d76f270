#include "vcl/Graphics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "rtl/SysUtils.h"
#include "vcl/Backend.h"
#include "vcl/Orientation.h"
#include "vcl/Resampler.h"

namespace vcl {

namespace {

// Rasters drawn or resampled in one piece never exceed this many pixels;
// a larger request draws nothing instead of exhausting memory.
constexpr int64_t kMaxDrawPixels = MaxJpegPixels;

bool DrawableSize(int64_t w, int64_t h) { return w > 0 && h > 0 && w * h <= kMaxDrawPixels; }

// ---------------------------------------------------------------- resampling

// Fixed point throughout, the same on every processor: weights have
// kWeightBits fraction bits and each output pixel's weights add up to exactly
// one, so solid colours come out unchanged; the pass down keeps kMidBits
// fraction bits per channel for the pass across. Both passes take their taps
// two at a time, the way the processor's multiply-add of 16-bit pairs does.
constexpr int kWeightBits = 14;
constexpr int32_t kWeightOne = 1 << kWeightBits;
constexpr int kMidBits = 7;
constexpr int kDownShift = kWeightBits - kMidBits;
constexpr int kAcrossShift = kWeightBits + kMidBits;

// How one axis of a run of outputs is made from the source: the run's output
// i is the sum of weights[i * taps + t] * source[first[i] + t] for t < taps.
// Every output has the same, even, number of taps; those past `span` weigh 0,
// and first[i] + span <= source length.
struct AxisFilter {
    int span = 1;
    int taps = 2;
    std::vector<int32_t> first;
    std::vector<int16_t> weights;
};

AxisFilter EmptyFilter(int64_t src, int64_t count, int64_t span) {
    AxisFilter f;
    f.span = int(std::clamp<int64_t>(span, 1, src));
    f.taps = (f.span + 1) & ~1;
    f.first.resize(size_t(count));
    f.weights.assign(size_t(count) * size_t(f.taps), 0);
    return f;
}

// Source index of a position past either end: mirrored about the end pixel
// (without repeating it), which keeps one-pixel patterns in step.
int64_t Mirror(int64_t j, int64_t n) {
    if (n == 1) return 0;
    const int64_t period = 2 * (n - 1);
    j %= period;
    if (j < 0) j += period;
    return j < n ? j : period - j;
}

// The run's output i from exact weights of the source pixels lo..hi (hi - lo < span).
// The running sum is rounded rather than each weight, so the fixed-point
// weights add up to exactly one and no rounding error piles up.
void PlaceWeights(AxisFilter& f, int64_t i, int64_t n, int64_t lo, int64_t hi, const double* exact) {
    const int64_t start = std::clamp<int64_t>(lo, 0, n - f.span);
    double total = 0;
    for (int64_t j = lo; j <= hi; ++j) total += exact[j - lo];
    int16_t* out = &f.weights[size_t(i) * size_t(f.taps)];
    double running = 0;
    int32_t given = 0;
    for (int64_t j = lo; j <= hi; ++j) {
        running += exact[j - lo];
        const int32_t upTo = int32_t(std::lround(running / total * kWeightOne));
        out[j - start] = int16_t(upTo - given);
        given = upTo;
    }
    f.first[size_t(i)] = int32_t(start);
}

// Antiderivative of the tent max(0, 1 - |u| / radius).
double TentIntegral(double u, double radius) {
    if (u <= -radius) return 0;
    if (u <= 0) return (u + radius) * (u + radius) / (2 * radius);
    if (u < radius) return radius - (radius - u) * (radius - u) / (2 * radius);
    return radius;
}

// Shrinking: each output pixel averages its source area under a tent twice
// its own width, so that fine patterns, which a plain box average lets
// through at odd factors, come out as their mean, while an edge still
// spreads over at most two output pixels. Pixels beyond the ends mirror.
// Outputs from..to-1 of dst.
AxisFilter TentFilter(int64_t src, int64_t dst, int64_t from, int64_t to) {
    const double scale = double(src) / double(dst);
    AxisFilter f = EmptyFilter(src, to - from, int64_t(std::ceil(2 * scale)) + 1);
    std::vector<double> byIndex;
    for (int64_t i = from; i < to; ++i) {
        const double centre = (double(i) + 0.5) * scale;
        const int64_t j0 = int64_t(std::floor(centre - scale)), j1 = int64_t(std::ceil(centre + scale)) - 1;
        // Mirrored positions fold onto the window around the centre (and
        // rounding's slivers at the window's far end onto its last pixel).
        const int64_t lo = std::max<int64_t>(j0, 0), hi = std::min({j1, src - 1, lo + f.span - 1});
        byIndex.assign(size_t(hi - lo + 1), 0.0);
        for (int64_t j = j0; j <= j1; ++j) {
            const double w = TentIntegral(double(j + 1) - centre, scale) - TentIntegral(double(j) - centre, scale);
            if (w > 0) byIndex[size_t(std::clamp(Mirror(j, src), lo, hi) - lo)] += w;
        }
        PlaceWeights(f, i - from, src, lo, hi, byIndex.data());
    }
    return f;
}

// Enlarging: pixel centres of output and source aligned, interpolated
// linearly; beyond the outer centres the border pixel repeats.
AxisFilter LinearFilter(int64_t src, int64_t dst, int64_t from, int64_t to) {
    AxisFilter f = EmptyFilter(src, to - from, 2);
    for (int64_t i = from; i < to; ++i) {
        double pos = (double(i) + 0.5) * double(src) / double(dst) - 0.5;
        pos = std::clamp(pos, 0.0, double(src - 1));
        const int64_t j = std::min<int64_t>(int64_t(pos), src - f.span);
        const double exact[2] = {1.0 - (pos - double(j)), pos - double(j)};
        PlaceWeights(f, i - from, src, j, j + f.span - 1, exact);
    }
    return f;
}

AxisFilter FilterFor(int src, int dst, int from, int to) {
    return dst < src ? TentFilter(src, dst, from, to) : LinearFilter(src, dst, from, to);
}

#if defined(__SSE2__)
// Weights t and t + 1 in every 32-bit lane, t first, as the multiply-add takes them.
__m128i WeightPair(const int16_t* w) {
    int32_t pair;
    std::memcpy(&pair, w, sizeof pair);
    return _mm_set1_epi32(pair);
}
#endif

// The pass down for output row y: every channel byte (four per pixel) of
// `rows`, one source row per tap, weighted, into `mid`. KTaps is the
// filter's number of taps when known at compile time, else 0.
template <int KTaps>
void ResampleDown(const AxisFilter& down, int y, const uint8_t* const* rows, size_t n, int16_t* mid) {
    const int taps = KTaps ? KTaps : down.taps;
    const int16_t* w = &down.weights[size_t(y) * size_t(taps)];
    size_t k = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), round = _mm_set1_epi32(1 << (kDownShift - 1));
    for (; k + 16 <= n; k += 16) {
        __m128i acc0 = round, acc1 = round, acc2 = round, acc3 = round;
#pragma GCC unroll 4
        for (int t = 0; t < taps; t += 2) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[t] + k));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[t + 1] + k));
            const __m128i pair = WeightPair(w + t);
            const __m128i lo = _mm_unpacklo_epi8(a, b), hi = _mm_unpackhi_epi8(a, b);
            acc0 = _mm_add_epi32(acc0, _mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), pair));
            acc1 = _mm_add_epi32(acc1, _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), pair));
            acc2 = _mm_add_epi32(acc2, _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), pair));
            acc3 = _mm_add_epi32(acc3, _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), pair));
        }
        const __m128i low = _mm_packs_epi32(_mm_srai_epi32(acc0, kDownShift), _mm_srai_epi32(acc1, kDownShift));
        const __m128i high = _mm_packs_epi32(_mm_srai_epi32(acc2, kDownShift), _mm_srai_epi32(acc3, kDownShift));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(mid + k), low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(mid + k + 8), high);
    }
#endif
    for (; k < n; ++k) {
        int32_t acc = 1 << (kDownShift - 1);
        for (int t = 0; t < taps; ++t) acc += int32_t(w[t]) * rows[t][k];
        mid[k] = int16_t(acc >> kDownShift);
    }
}

// The pass across, from one row of the pass down into output pixels. The
// channels keep their places in the word, whatever the byte order. `mid`
// holds a pixel's worth of zeros past its end for the taps that weigh 0.
template <int KTaps>
void ResampleAcross(const int16_t* mid, const AxisFilter& across, uint32_t* out) {
    const size_t n = across.first.size();
    const int taps = KTaps ? KTaps : across.taps;
    for (size_t x = 0; x < n; ++x) {
        const int16_t* p = mid + size_t(across.first[x]) * 4;
        const int16_t* w = &across.weights[x * size_t(taps)];
        uint8_t bytes[4];
#if defined(__SSE2__)
        __m128i acc = _mm_set1_epi32(1 << (kAcrossShift - 1));
#pragma GCC unroll 4
        for (int t = 0; t < taps; t += 2) {
            const __m128i two = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * t));
            const __m128i interleaved = _mm_unpacklo_epi16(two, _mm_srli_si128(two, 8));
            acc = _mm_add_epi32(acc, _mm_madd_epi16(interleaved, WeightPair(w + t)));
        }
        acc = _mm_srai_epi32(acc, kAcrossShift);
        acc = _mm_packs_epi32(acc, acc);
        const int32_t packed = _mm_cvtsi128_si32(_mm_packus_epi16(acc, acc));
        std::memcpy(bytes, &packed, 4);
#else
        for (int c = 0; c < 4; ++c) {
            int32_t acc = 1 << (kAcrossShift - 1);
            for (int t = 0; t < taps; ++t) acc += int32_t(w[t]) * p[4 * t + c];
            bytes[c] = uint8_t(acc >> kAcrossShift);
        }
#endif
        std::memcpy(&out[x], bytes, 4);
        out[x] &= 0x00FFFFFF;
    }
}

using DownPass = void (*)(const AxisFilter&, int, const uint8_t* const*, size_t, int16_t*);
using AcrossPass = void (*)(const int16_t*, const AxisFilter&, uint32_t*);

// The passes unrolled for the usual numbers of taps.
DownPass DownPassFor(int taps) {
    switch (taps) {
    case 2: return ResampleDown<2>;
    case 4: return ResampleDown<4>;
    case 6: return ResampleDown<6>;
    case 8: return ResampleDown<8>;
    default: return ResampleDown<0>;
    }
}

AcrossPass AcrossPassFor(int taps) {
    switch (taps) {
    case 2: return ResampleAcross<2>;
    case 4: return ResampleAcross<4>;
    case 6: return ResampleAcross<6>;
    case 8: return ResampleAcross<8>;
    default: return ResampleAcross<0>;
    }
}

// Both axes' filters and the buffers of one resampling to w x h, of which
// only `part` is made; its rows are made one at a time from whatever holds
// the source rows they need. The weights are those of the whole output, so a
// part is exactly that piece of the whole. Only the source columns that the
// part reaches are passed down.
struct Resampling {
    int sourceWidth, sourceHeight;
    TRect part;
    AxisFilter across, down;
    int firstColumn = 0, endColumn = 0;  // the source columns the part reaches
    DownPass downPass;
    AcrossPass acrossPass;
    std::vector<const uint8_t*> rows;
    std::vector<int16_t> mid;
    UprightRaster out;

    Resampling(int sw, int sh, int w, int h, const TRect& window, Orientation orientation = {})
        : sourceWidth(sw), sourceHeight(sh), part(window), across(FilterFor(sw, w, window.Left, window.Right)),
          down(FilterFor(sh, h, window.Top, window.Bottom)), downPass(DownPassFor(down.taps)),
          acrossPass(AcrossPassFor(across.taps)), rows(size_t(down.taps)),
          out(orientation, window.Width(), window.Height()) {
        firstColumn = *std::min_element(across.first.begin(), across.first.end());
        endColumn = *std::max_element(across.first.begin(), across.first.end()) + across.span;
        for (int32_t& first : across.first) first -= firstColumn;
        mid.assign(size_t(endColumn - firstColumn) * 4 + 8, 0);
    }

    // The last source row that row y of the part needs.
    int LastRowFor(int y) const { return down.first[size_t(y)] + down.span - 1; }

    // Row y of the part; sourceRow(j) gives source row j, for the rows y needs.
    template <class SourceRow>
    void MakeRow(int y, SourceRow sourceRow) {
        for (int t = 0; t < down.taps; ++t)  // taps past the span weigh 0
            rows[size_t(t)] = reinterpret_cast<const uint8_t*>(
                sourceRow(std::min(down.first[size_t(y)] + t, LastRowFor(y))) + firstColumn);
        downPass(down, y, rows.data(), size_t(endColumn - firstColumn) * 4, mid.data());
        acrossPass(mid.data(), across, out.Row(y));
        out.Put(y);
    }
};

bool InsideOf(const TRect& part, int w, int h) {
    return part.Left >= 0 && part.Top >= 0 && part.Left < part.Right && part.Top < part.Bottom && part.Right <= w &&
           part.Bottom <= h;
}

}  // namespace

Raster Crop(const Raster& src, const TRect& part) {
    if (!InsideOf(part, src.width, src.height)) return Raster();
    Raster out(part.Width(), part.Height());
    for (int y = 0; y < out.height; ++y)
        std::copy_n(&src.pixels[size_t(part.Top + y) * size_t(src.width) + size_t(part.Left)], out.width,
                    &out.at(0, y));
    return out;
}

Raster Resample(const Raster& src, int w, int h) { return ResamplePart(src, w, h, {0, 0, w, h}); }

Raster ResamplePart(const Raster& src, int w, int h, const TRect& part) {
    if (src.empty() || !InsideOf(part, w, h)) return Raster();
    if (w == src.width && h == src.height) return part == TRect{0, 0, w, h} ? src : Crop(src, part);
    Resampling r(src.width, src.height, w, h, part);
    for (int y = 0; y < part.Height(); ++y)
        r.MakeRow(y, [&](int j) { return &src.pixels[size_t(j) * size_t(src.width)]; });
    return r.out.Take();
}

// Source rows wait in a ring just large enough for the rows that one output
// row needs: those needs only move downwards.
struct RowResampler::State : Resampling {
    std::vector<uint32_t> ring;
    int pushed = 0;
    int made = 0;

    State(int sw, int sh, int w, int h, const TRect& part, Orientation orientation)
        : Resampling(sw, sh, w, h, part, orientation), ring(size_t(down.span) * size_t(sw)) {}
    uint32_t* Slot(int j) { return &ring[size_t(j % down.span) * size_t(sourceWidth)]; }
    void MakeDueRows() {
        while (made < part.Height() && LastRowFor(made) < pushed) MakeRow(made++, [&](int j) { return Slot(j); });
    }
};

RowResampler::RowResampler(int sourceWidth, int sourceHeight, int width, int height)
    : RowResampler(sourceWidth, sourceHeight, width, height, {0, 0, width, height}) {}

RowResampler::RowResampler(int sourceWidth, int sourceHeight, int width, int height, const TRect& part,
                           Orientation orientation)
    : state_(std::make_unique<State>(sourceWidth, sourceHeight, width, height, part, orientation)) {}

RowResampler::~RowResampler() = default;

uint32_t* RowResampler::NextRow() { return state_->Slot(state_->pushed); }

void RowResampler::Push() {
    ++state_->pushed;
    state_->MakeDueRows();
}

TRect RowResampler::SourceArea() const {
    const State& s = *state_;
    const auto [top, bottom] = std::minmax_element(s.down.first.begin(), s.down.first.end());
    return {s.firstColumn, *top, s.endColumn, *bottom + s.down.span};
}

void RowResampler::Skip(int count) {
    state_->pushed += count;
    state_->MakeDueRows();
}

bool RowResampler::Complete() const { return state_->made == state_->part.Height(); }

Raster RowResampler::Finish() { return state_->out.Take(); }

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

// Only the part of the stretched picture that lands on the surface is made.
void TCanvas::StretchDraw(const TRect& dest, TGraphic& graphic) {
    if (!handle_) return;
    const int64_t w = int64_t(dest.Right) - dest.Left, h = int64_t(dest.Bottom) - dest.Top;
    if (w <= 0 || h <= 0 || w > MaxStretchSide || h > MaxStretchSide) return;
    const TRect visible = ClipTo(dest, handle_->Width(), handle_->Height());
    if (!DrawableSize(visible.Width(), visible.Height())) return;
    const TRect part{visible.Left - dest.Left, visible.Top - dest.Top, visible.Right - dest.Left,
                     visible.Bottom - dest.Top};
    handle_->PutRaster(visible.Left, visible.Top, graphic.RenderPart(int(w), int(h), part));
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

}  // namespace

void TPicture::LoadFromFile(const std::string& path) {
    const std::string ext = ExtensionOf(path);
    const std::string kind = rtl::LowerCase(ext);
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
