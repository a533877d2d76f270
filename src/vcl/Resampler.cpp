// Resampling of pictures: fixed-point area averaging when shrinking,
// bilinear interpolation when enlarging, whole or row by row.
#include "vcl/Resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vcl {

namespace {

// Fixed point throughout, the same on every processor: weights have
// kWeightBits fraction bits and each output pixel's weights add up to exactly
// one, so solid colours come out unchanged; the first pass (down, or across
// for a picture on its side) keeps kMidBits fraction bits per channel for
// the second. Both passes take their taps two at a time, the way the
// processor's multiply-add of 16-bit pairs does.
constexpr int kWeightBits = 14;
constexpr int32_t kWeightOne = 1 << kWeightBits;
constexpr int kMidBits = 7;
constexpr int kFirstShift = kWeightBits - kMidBits;
constexpr int kSecondShift = kWeightBits + kMidBits;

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
    const __m128i zero = _mm_setzero_si128(), round = _mm_set1_epi32(1 << (kFirstShift - 1));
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
        const __m128i low = _mm_packs_epi32(_mm_srai_epi32(acc0, kFirstShift), _mm_srai_epi32(acc1, kFirstShift));
        const __m128i high = _mm_packs_epi32(_mm_srai_epi32(acc2, kFirstShift), _mm_srai_epi32(acc3, kFirstShift));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(mid + k), low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(mid + k + 8), high);
    }
#endif
    for (; k < n; ++k) {
        int32_t acc = 1 << (kFirstShift - 1);
        for (int t = 0; t < taps; ++t) acc += int32_t(w[t]) * rows[t][k];
        mid[k] = int16_t(acc >> kFirstShift);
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
        __m128i acc = _mm_set1_epi32(1 << (kSecondShift - 1));
#pragma GCC unroll 4
        for (int t = 0; t < taps; t += 2) {
            const __m128i two = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * t));
            const __m128i interleaved = _mm_unpacklo_epi16(two, _mm_srli_si128(two, 8));
            acc = _mm_add_epi32(acc, _mm_madd_epi16(interleaved, WeightPair(w + t)));
        }
        acc = _mm_srai_epi32(acc, kSecondShift);
        acc = _mm_packs_epi32(acc, acc);
        const int32_t packed = _mm_cvtsi128_si32(_mm_packus_epi16(acc, acc));
        std::memcpy(bytes, &packed, 4);
#else
        for (int c = 0; c < 4; ++c) {
            int32_t acc = 1 << (kSecondShift - 1);
            for (int t = 0; t < taps; ++t) acc += int32_t(w[t]) * p[4 * t + c];
            bytes[c] = uint8_t(acc >> kSecondShift);
        }
#endif
        std::memcpy(&out[x], bytes, 4);
        out[x] &= 0x00FFFFFF;
    }
}

// The same two passes the other way round, for a picture whose rows are
// the upright picture's columns: first across, each source row into one
// row of the same fixed point as the pass down makes...
template <int KTaps>
void ResampleAcrossToMid(const uint32_t* row, const AxisFilter& across, int16_t* mid) {
    const size_t n = across.first.size();
    const int taps = KTaps ? KTaps : across.taps;
    const int32_t* first = across.first.data();  // held apart from `mid`, which could alias them
    const int16_t* weights = across.weights.data();
    for (size_t x = 0; x < n; ++x) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(row + first[x]);
        const int16_t* w = weights + x * size_t(taps);
#if defined(__SSE2__)
        __m128i acc = _mm_set1_epi32(1 << (kFirstShift - 1));
        int t = 0;
#pragma GCC unroll 4
        for (; t + 4 <= taps; t += 4) {
            // Four pixels, as two pairs of pixels whose channels alternate.
            const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * t));
            const __m128i next = _mm_srli_si128(four, 4);
            const __m128i low = _mm_unpacklo_epi8(_mm_unpacklo_epi8(four, next), _mm_setzero_si128());
            const __m128i high = _mm_unpacklo_epi8(_mm_unpackhi_epi8(four, next), _mm_setzero_si128());
            const __m128i pairs = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(w + t));
            acc = _mm_add_epi32(acc, _mm_add_epi32(_mm_madd_epi16(low, _mm_shuffle_epi32(pairs, 0x00)),
                                                   _mm_madd_epi16(high, _mm_shuffle_epi32(pairs, 0x55))));
        }
        if (t < taps) {
            const __m128i two =
                _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 4 * t)), _mm_setzero_si128());
            const __m128i interleaved = _mm_unpacklo_epi16(two, _mm_srli_si128(two, 8));
            acc = _mm_add_epi32(acc, _mm_madd_epi16(interleaved, WeightPair(w + t)));
        }
        acc = _mm_srai_epi32(acc, kFirstShift);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(mid + 4 * x), _mm_packs_epi32(acc, acc));
#else
        for (int c = 0; c < 4; ++c) {
            int32_t acc = 1 << (kFirstShift - 1);
            for (int t = 0; t < taps; ++t) acc += int32_t(w[t]) * p[4 * t + c];
            mid[4 * x + size_t(c)] = int16_t(acc >> kFirstShift);
        }
#endif
    }
}

// ... then down, one row of `rows` per tap, into output row y: `n` channel
// values, four per pixel.
template <int KTaps>
void ResampleDownFromMid(const AxisFilter& down, int y, const int16_t* const* rows, size_t n, uint32_t* out) {
    const int taps = KTaps ? KTaps : down.taps;
    const int16_t* w = &down.weights[size_t(y) * size_t(taps)];
    size_t k = 0;
#if defined(__SSE2__)
    const __m128i round = _mm_set1_epi32(1 << (kSecondShift - 1)), colour = _mm_set1_epi32(0x00FFFFFF);
    for (; k + 16 <= n; k += 16) {
        __m128i acc0 = round, acc1 = round, acc2 = round, acc3 = round;
#pragma GCC unroll 4
        for (int t = 0; t < taps; t += 2) {
            const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[t] + k));
            const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[t] + k + 8));
            const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[t + 1] + k));
            const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[t + 1] + k + 8));
            const __m128i pair = WeightPair(w + t);
            acc0 = _mm_add_epi32(acc0, _mm_madd_epi16(_mm_unpacklo_epi16(a0, b0), pair));
            acc1 = _mm_add_epi32(acc1, _mm_madd_epi16(_mm_unpackhi_epi16(a0, b0), pair));
            acc2 = _mm_add_epi32(acc2, _mm_madd_epi16(_mm_unpacklo_epi16(a1, b1), pair));
            acc3 = _mm_add_epi32(acc3, _mm_madd_epi16(_mm_unpackhi_epi16(a1, b1), pair));
        }
        const __m128i low = _mm_packs_epi32(_mm_srai_epi32(acc0, kSecondShift), _mm_srai_epi32(acc1, kSecondShift));
        const __m128i high = _mm_packs_epi32(_mm_srai_epi32(acc2, kSecondShift), _mm_srai_epi32(acc3, kSecondShift));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k / 4), _mm_and_si128(_mm_packus_epi16(low, high), colour));
    }
#endif
    for (; k < n; k += 4) {
        uint8_t bytes[4];
        for (size_t c = 0; c < 4; ++c) {
            int32_t acc = 1 << (kSecondShift - 1);
            for (int t = 0; t < taps; ++t) acc += int32_t(w[t]) * rows[t][k + c];
            bytes[c] = uint8_t(acc >> kSecondShift);
        }
        std::memcpy(&out[k / 4], bytes, 4);
        out[k / 4] &= 0x00FFFFFF;
    }
}

using DownPass = void (*)(const AxisFilter&, int, const uint8_t* const*, size_t, int16_t*);
using AcrossPass = void (*)(const int16_t*, const AxisFilter&, uint32_t*);
using AcrossToMidPass = void (*)(const uint32_t*, const AxisFilter&, int16_t*);
using DownFromMidPass = void (*)(const AxisFilter&, int, const int16_t* const*, size_t, uint32_t*);

// A pass unrolled for the usual numbers of taps.
template <class Pass>
Pass Unrolled(int taps, Pass two, Pass four, Pass six, Pass eight, Pass any) {
    switch (taps) {
    case 2: return two;
    case 4: return four;
    case 6: return six;
    case 8: return eight;
    default: return any;
    }
}

DownPass DownPassFor(int taps) {
    return Unrolled<DownPass>(taps, ResampleDown<2>, ResampleDown<4>, ResampleDown<6>, ResampleDown<8>,
                              ResampleDown<0>);
}

AcrossPass AcrossPassFor(int taps) {
    return Unrolled<AcrossPass>(taps, ResampleAcross<2>, ResampleAcross<4>, ResampleAcross<6>, ResampleAcross<8>,
                                ResampleAcross<0>);
}

AcrossToMidPass AcrossToMidPassFor(int taps) {
    return Unrolled<AcrossToMidPass>(taps, ResampleAcrossToMid<2>, ResampleAcrossToMid<4>, ResampleAcrossToMid<6>,
                                     ResampleAcrossToMid<8>, ResampleAcrossToMid<0>);
}

DownFromMidPass DownFromMidPassFor(int taps) {
    return Unrolled<DownFromMidPass>(taps, ResampleDownFromMid<2>, ResampleDownFromMid<4>, ResampleDownFromMid<6>,
                                     ResampleDownFromMid<8>, ResampleDownFromMid<0>);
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

}  // namespace

Raster Crop(const Raster& src, const TRect& part) {
    if (!PartInside(part, src.width, src.height)) return Raster();
    Raster out(part.Width(), part.Height());
    for (int y = 0; y < out.height; ++y)
        std::copy_n(&src.pixels[size_t(part.Top + y) * size_t(src.width) + size_t(part.Left)], out.width,
                    &out.at(0, y));
    return out;
}

Raster Resample(const Raster& src, int w, int h) { return ResamplePart(src, w, h, {0, 0, w, h}); }

Raster ResamplePart(const Raster& src, int w, int h, const TRect& part) {
    if (src.empty() || !PartInside(part, w, h)) return Raster();
    if (w == src.width && h == src.height) return part == TRect{0, 0, w, h} ? src : Crop(src, part);
    Resampling r(src.width, src.height, w, h, part);
    for (int y = 0; y < part.Height(); ++y)
        r.MakeRow(y, [&](int j) { return &src.pixels[size_t(j) * size_t(src.width)]; });
    return r.out.Take();
}

// Source rows wait in a ring just large enough for the rows that one output
// row needs: those needs only move downwards. A picture whose rows are the
// upright picture's columns is resampled across first, each row as it
// comes, and the ring holds those rows instead: its passes then run in the
// upright picture's order, with its rounding and at its cost (the pass down,
// the cheaper for each tap, over the fewer columns).
struct RowResampler::State : Resampling {
    bool acrossFirst;
    std::vector<uint32_t> ring;  // across first: the next source row only, and a pixel for the taps that weigh 0
    std::vector<int16_t> acrossRing;
    std::vector<const int16_t*> acrossRows;
    AcrossToMidPass acrossToMid;
    DownFromMidPass downFromMid;
    int pushed = 0;
    int made = 0;

    State(int sw, int sh, int w, int h, const TRect& part, Orientation orientation)
        : Resampling(sw, sh, w, h, part, orientation), acrossFirst(orientation.transposed),
          ring(acrossFirst ? size_t(sw) + 1 : size_t(down.span) * size_t(sw)),
          acrossRing(acrossFirst ? size_t(down.span) * AcrossWidth() : 0), acrossRows(size_t(down.taps)),
          acrossToMid(AcrossToMidPassFor(across.taps)), downFromMid(DownFromMidPassFor(down.taps)) {}
    uint32_t* Slot(int j) { return &ring[size_t(j % down.span) * size_t(sourceWidth)]; }
    size_t AcrossWidth() const { return size_t(part.Width()) * 4; }  // channel values of a row made across
    int16_t* AcrossSlot(int j) { return &acrossRing[size_t(j % down.span) * AcrossWidth()]; }
    uint32_t* NextRow() { return acrossFirst ? ring.data() : Slot(pushed); }

    void Push() {
        if (acrossFirst) acrossToMid(ring.data() + firstColumn, across, AcrossSlot(pushed));
        ++pushed;
        MakeDueRows();
    }
    void MakeDueRows() {
        for (; made < part.Height() && LastRowFor(made) < pushed; ++made) {
            if (acrossFirst)
                MakeRowFromAcross(made);
            else
                MakeRow(made, [&](int j) { return Slot(j); });
        }
    }
    void MakeRowFromAcross(int y) {
        for (int t = 0; t < down.taps; ++t)  // taps past the span weigh 0
            acrossRows[size_t(t)] = AcrossSlot(std::min(down.first[size_t(y)] + t, LastRowFor(y)));
        downFromMid(down, y, acrossRows.data(), AcrossWidth(), out.Row(y));
        out.Put(y);
    }
};

RowResampler::RowResampler(int sourceWidth, int sourceHeight, int width, int height)
    : RowResampler(sourceWidth, sourceHeight, width, height, {0, 0, width, height}) {}

RowResampler::RowResampler(int sourceWidth, int sourceHeight, int width, int height, const TRect& part,
                           Orientation orientation)
    : state_(std::make_unique<State>(sourceWidth, sourceHeight, width, height, part, orientation)) {}

RowResampler::~RowResampler() = default;

uint32_t* RowResampler::NextRow() { return state_->NextRow(); }

void RowResampler::Push() { state_->Push(); }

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

}  // namespace vcl
