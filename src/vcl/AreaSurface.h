// A part of another surface as a surface of its own: its origin at the
// part's top-left corner, everything drawn clipped to the part. The show
// draws each monitor's slide and wipe through one, on the window that
// spans every monitor.
#pragma once

#include "vcl/Surface.h"

namespace vcl {

class AreaSurface : public Surface {
public:
    // area in whole's coordinates; whole outlives this surface.
    AreaSurface(Surface& whole, const TRect& area) : whole_(whole), area_(area) {}

    int Width() const override { return area_.Width(); }
    int Height() const override { return area_.Height(); }
    // A line whose pixels all lie in the area reaches the whole surface as
    // it is; one that leaves it, as the part inside, cut where it leaves.
    void Line(int x0, int y0, int x1, int y1, TColor color) override;
    void FillRect(const TRect& r, TColor color) override;
    void PutRaster(int x, int y, const Raster& picture) override;
    Raster GetRaster(const TRect& r) override;
    void TextOut(int x, int y, const std::string& text, const TFont& font, TColor background) override;

private:
    TRect Shifted(const TRect& r) const;
    bool Inside(int x, int y) const;

    Surface& whole_;
    const TRect area_;
};

}  // namespace vcl
