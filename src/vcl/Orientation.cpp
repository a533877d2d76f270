/*
 * Turns the rows of a picture, handed over in its stored frame, into an upright raster. For each
 * row the caller fills what Row(y) gives and then calls Put(y), with Take() once at the end. A
 * picture upright as stored is written straight into the output, a mirrored one passes through a
 * single scratch row, and a transposed one gathers in a band that PutBand empties when a row
 * outside it is asked for, and again in Take. StoredPart maps the other way, from an upright
 * rectangle to a stored one.
 */
#include "vcl/Orientation.h"

#include <algorithm>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vcl {

namespace {

#if defined(__SSE2__)
// A band of `rows` (a multiple of four) stored rows, each `width` pixels,
// put down as the upright columns from `firstColumn` on, right to left when
// mirrored across, four stored columns at a time: each 4 x 4 block is
// transposed in registers and put down as four short runs. Gives how many
// stored columns it put down.
int PutBandByBlocks(const uint32_t* band, int width, int rows, Raster& out, int firstColumn, Orientation orientation) {
    const size_t stride = size_t(width);
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        uint32_t* targets[4];
        // Stored column x + j becomes a whole upright row, counted from the bottom when mirrored
        // down: with a height of 100, x = 4 and j = 1 give row 94.
        for (int j = 0; j < 4; ++j)
            targets[j] = &out.at(firstColumn, orientation.mirroredDown ? out.height - 1 - (x + j) : x + j);
        for (int r = 0; r < rows; r += 4) {
            const uint32_t* s = band + size_t(r) * stride + size_t(x);
            const auto load = [](const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
            const __m128i a = load(s), b = load(s + stride), c = load(s + 2 * stride), d = load(s + 3 * stride);
            const __m128i ab0 = _mm_unpacklo_epi32(a, b), ab1 = _mm_unpackhi_epi32(a, b);
            const __m128i cd0 = _mm_unpacklo_epi32(c, d), cd1 = _mm_unpackhi_epi32(c, d);
            // The first unpacking pairs a with b and c with d; this one joins the pairs, so
            // columns[j] holds pixel x + j of rows r to r + 3, in that order.
            const __m128i columns[4] = {_mm_unpacklo_epi64(ab0, cd0), _mm_unpackhi_epi64(ab0, cd0),
                                        _mm_unpacklo_epi64(ab1, cd1), _mm_unpackhi_epi64(ab1, cd1)};
            for (int j = 0; j < 4; ++j) {
                // Mirrored across, both the order of the blocks and the pixels within each are
                // reversed: of 32 rows, rows 0 to 3 go to offsets 28 to 31, row 0 at 31.
                if (orientation.mirroredAcross)
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(targets[j] + (rows - 4 - r)),
                                     _mm_shuffle_epi32(columns[j], _MM_SHUFFLE(0, 1, 2, 3)));
                else
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(targets[j] + r), columns[j]);
            }
        }
    }
    return x;
}
#endif

}  // namespace

// Tags 5 to 8 swap the axes. Tag 6 moves the stored top left pixel to the upright top right
// corner, a quarter turn clockwise.
Orientation Orientation::FromExif(int tag) {
    switch (tag) {
    case 2: return {false, true, false};
    case 3: return {false, true, true};
    case 4: return {false, false, true};
    case 5: return {true, false, false};
    case 6: return {true, true, false};
    case 7: return {true, true, true};
    case 8: return {true, false, true};
    default: return {};
    }
}

// Undoes the turn in reverse, mirrors first and the axis swap last. For tag 6 and an upright width
// of 100, columns 10 to 30 of rows 5 to 20 become 70 to 90 after the mirror, then stored rows 70
// to 90 of columns 5 to 20.
TRect StoredPart(Orientation orientation, int uprightWidth, int uprightHeight, const TRect& part) {
    TRect r = part;
    if (orientation.mirroredAcross) r.Left = uprightWidth - part.Right, r.Right = uprightWidth - part.Left;
    if (orientation.mirroredDown) r.Top = uprightHeight - part.Bottom, r.Bottom = uprightHeight - part.Top;
    if (orientation.transposed) r = {r.Top, r.Left, r.Bottom, r.Right};
    return r;
}

UprightRaster::UprightRaster(Orientation orientation, int width, int height)
    : orientation_(orientation), width_(width), height_(height) {}

uint32_t* UprightRaster::Row(int y) {
    if (out_.empty()) {
        out_ = orientation_.transposed ? Raster(height_, width_) : Raster(width_, height_);
        if (!orientation_.AsStored()) scratch_.resize(size_t(width_) * (orientation_.transposed ? kBand : 1));
        banded_.assign(orientation_.transposed ? kBand : 0, false);
        // Bands start at multiples of kBand, whichever row comes first: row 70 opens the band at
        // 64.
        bandTop_ = y - y % kBand;
    }
    if (orientation_.AsStored()) return &out_.pixels[size_t(y) * size_t(width_)];
    if (!orientation_.transposed) return scratch_.data();
    // Leaving the band puts down what it holds, so a row must be given to Put before a row of
    // another band is asked for; otherwise its pixels are lost.
    if (y < bandTop_ || y >= bandTop_ + kBand) {
        PutBand();
        bandTop_ = y - y % kBand;
    }
    return &scratch_[size_t(y - bandTop_) * size_t(width_)];
}

// Stored pixel (x, y) lands upright at (x, y), axes swapped when transposed,
// then mirrored.
void UprightRaster::Put(int y) {
    if (orientation_.AsStored()) return;
    if (orientation_.transposed) {
        banded_[size_t(y - bandTop_)] = true;
        return;
    }
    const uint32_t* row = scratch_.data();
    uint32_t* target = &out_.at(0, orientation_.mirroredDown ? out_.height - 1 - y : y);
    if (orientation_.mirroredAcross)
        std::reverse_copy(row, row + width_, target);
    else
        std::copy_n(row, width_, target);
}

// Each stored row of the band becomes a column; down it, x runs up when
// mirrored down.
void UprightRaster::PutBand() {
    const int uprightWidth = out_.width, uprightHeight = out_.height;
    int rows[kBand], columns[kBand], count = 0;
    for (int r = 0; r < kBand; ++r) {
        // Rows that never came are passed over, which also keeps a short last band inside the
        // raster: of 40 stored rows, the second band fills 8 columns.
        if (!banded_[size_t(r)]) continue;
        rows[count] = r;
        columns[count++] = orientation_.mirroredAcross ? uprightWidth - 1 - (bandTop_ + r) : bandTop_ + r;
    }
    int x = 0;
#if defined(__SSE2__)
    // The block path needs all the rows, as it writes unbroken runs from the band's leftmost
    // column: mirrored across at a width of 100, the band at 32 starts at column 36.
    if (count == kBand)
        x = PutBandByBlocks(scratch_.data(), width_, kBand, out_,
                            orientation_.mirroredAcross ? uprightWidth - bandTop_ - kBand : bandTop_, orientation_);
#endif
    // Takes the up to three stored columns left over by the blocks, or all of them when the band
    // is incomplete.
    for (; x < width_; ++x) {
        uint32_t* target = &out_.at(0, orientation_.mirroredDown ? uprightHeight - 1 - x : x);
        const uint32_t* source = &scratch_[size_t(x)];
        for (int i = 0; i < count; ++i) target[columns[i]] = source[size_t(rows[i]) * size_t(width_)];
    }
    std::fill(banded_.begin(), banded_.end(), false);
}

Raster UprightRaster::Take() {
    // The last band is still waiting in scratch_. When no row came, banded_ has no entries for
    // PutBand to look at.
    if (orientation_.transposed && !out_.empty()) PutBand();
    return std::move(out_);
}

}  // namespace vcl
