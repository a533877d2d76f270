// The arithmetic of a line as the software surfaces draw it, shared by
// those that clip it: the raster's own edges, or an area of another surface.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vcl::lines {

// Line extents stay below 2^30 (see ShortenFarLine), so every product of
// two of them fits in 64 bits.
using Wide = int64_t;
constexpr int64_t FarCoordinate = int64_t(1) << 29;

// Brings a segment with an end point beyond +-2^29 back into that box along
// its own direction. Such a line reaches the surface (at most 2^15 wide)
// with a slope error far below a pixel. False when it misses the box.
inline bool ShortenFarLine(int64_t& x0, int64_t& y0, int64_t& x1, int64_t& y1) {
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

inline int64_t FloorDiv(Wide a, Wide b) {  // b > 0
    Wide q = a / b;
    if (a % b != 0 && a < 0) --q;
    return int64_t(q);
}

inline int64_t CeilDiv(Wide a, Wide b) { return -FloorDiv(-a, b); }  // b > 0

// Narrows [kmin, kmax] to the steps k whose coordinate start + k * dir lies in [0, size).
inline void ClipSteps(int64_t start, int dir, int64_t size, int64_t& kmin, int64_t& kmax) {
    if (dir > 0) {
        kmin = std::max(kmin, -start);
        kmax = std::min(kmax, size - 1 - start);
    } else {
        kmin = std::max(kmin, start - (size - 1));
        kmax = std::min(kmax, start);
    }
}

}  // namespace vcl::lines
