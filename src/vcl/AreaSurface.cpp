#include "vcl/AreaSurface.h"

#include <algorithm>
#include <cstdlib>

#include "vcl/LineSteps.h"
#include "vcl/Resampler.h"

namespace vcl {

using namespace lines;

namespace {

// A line as the surfaces draw it: pixel k (0 <= k < n) lies k steps along
// its major axis and k * m / n rounded along its minor one.
struct Steps {
    bool xMajor;
    int64_t n, m, majorStart, minorStart;
    int majorDir, minorDir;

    Steps(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
        const int64_t dx = x1 - x0, dy = y1 - y0;
        xMajor = std::llabs(dx) >= std::llabs(dy);
        n = xMajor ? std::llabs(dx) : std::llabs(dy);
        m = xMajor ? std::llabs(dy) : std::llabs(dx);
        majorDir = (xMajor ? dx : dy) > 0 ? 1 : -1;
        minorDir = (xMajor ? dy : dx) >= 0 ? 1 : -1;
        majorStart = xMajor ? x0 : y0;
        minorStart = xMajor ? y0 : x0;
    }
    int64_t MinorOffset(int64_t k) const { return FloorDiv(2 * k * m + n, 2 * n); }
    void Pixel(int64_t k, int& x, int& y) const {
        const int64_t major = majorStart + k * majorDir, minor = minorStart + MinorOffset(k) * minorDir;
        x = int(xMajor ? major : minor);
        y = int(xMajor ? minor : major);
    }
};

}  // namespace

TRect AreaSurface::Shifted(const TRect& r) const {
    return {r.Left + area_.Left, r.Top + area_.Top, r.Right + area_.Left, r.Bottom + area_.Top};
}

bool AreaSurface::Inside(int x, int y) const { return x >= 0 && y >= 0 && x < Width() && y < Height(); }

void AreaSurface::Line(int x0, int y0, int x1, int y1, TColor color) {
    if (x0 == x1 && y0 == y1) return;
    // Every pixel of a line lies in its end points' bounding box: a wipe's
    // usual line, inside its monitor, needs no clipping.
    if (Inside(x0, y0) && Inside(x1, y1))
        return whole_.Line(x0 + area_.Left, y0 + area_.Top, x1 + area_.Left, y1 + area_.Top, color);
    int64_t sx0 = x0, sy0 = y0, sx1 = x1, sy1 = y1;
    if (!ShortenFarLine(sx0, sy0, sx1, sy1) || (sx0 == sx1 && sy0 == sy1)) return;
    const Steps line(sx0, sy0, sx1, sy1);
    int64_t kmin = 0, kmax = line.n - 1;
    ClipSteps(line.majorStart, line.majorDir, line.xMajor ? Width() : Height(), kmin, kmax);
    // The minor offsets that stay inside, then the steps that give them.
    int64_t lo = 0, hi = line.m;
    ClipSteps(line.minorStart, line.minorDir, line.xMajor ? Height() : Width(), lo, hi);
    if (lo > hi) return;
    if (line.m > 0) {  // MinorOffset(k) >= lo and <= hi
        kmin = std::max(kmin, CeilDiv(2 * line.n * lo - line.n, 2 * line.m));
        kmax = std::min(kmax, CeilDiv(2 * line.n * (hi + 1) - line.n, 2 * line.m) - 1);
    }
    if (kmin > kmax) return;
    const int ox = area_.Left, oy = area_.Top;
    if (kmin == 0 && kmax == line.n - 1 && sx0 == x0 && sy0 == y0 && sx1 == x1 && sy1 == y1) {
        whole_.Line(x0 + ox, y0 + oy, x1 + ox, y1 + oy, color);
        return;
    }
    // Between two pixels inside, a line stays inside; its last pixel apart.
    int ax, ay, bx, by;
    line.Pixel(kmin, ax, ay);
    line.Pixel(kmax, bx, by);
    whole_.Line(ax + ox, ay + oy, bx + ox, by + oy, color);
    const int stepX = line.xMajor ? line.majorDir : 0, stepY = line.xMajor ? 0 : line.majorDir;
    whole_.Line(bx + ox, by + oy, bx + ox + stepX, by + oy + stepY, color);
}

void AreaSurface::FillRect(const TRect& r, TColor color) {
    const TRect inside = ClipTo(r, Width(), Height());
    if (inside.Width() > 0 && inside.Height() > 0) whole_.FillRect(Shifted(inside), color);
}

void AreaSurface::PutRaster(int x, int y, const Raster& picture) {
    if (picture.empty()) return;
    const TRect place = PutPlace(x, y, picture);
    const TRect inside = ClipTo(place, Width(), Height());
    if (inside.Width() <= 0 || inside.Height() <= 0) return;
    if (inside == place) {
        whole_.PutRaster(x + area_.Left, y + area_.Top, picture);
        return;
    }
    const Raster cut = Crop(picture, {inside.Left - x, inside.Top - y, inside.Right - x, inside.Bottom - y});
    whole_.PutRaster(inside.Left + area_.Left, inside.Top + area_.Top, cut);
}

Raster AreaSurface::GetRaster(const TRect& r) { return whole_.GetRaster(Shifted(r)); }

void AreaSurface::TextOut(int x, int y, const std::string& text, const TFont& font, TColor background) {
    whole_.TextOut(x + area_.Left, y + area_.Top, text, font, background);
}

}  // namespace vcl
