// A surface over a picture in memory, drawn on by software.
#pragma once

#include "vcl/Surface.h"

namespace vcl {

// Software surface over a Raster it does not own.
class RasterSurface : public Surface {
public:
    explicit RasterSurface(Raster& target) : target_(target) {}
    int Width() const override { return target_.width; }
    int Height() const override { return target_.height; }
    void Line(int x0, int y0, int x1, int y1, TColor color) override;
    void FillRect(const TRect& r, TColor color) override;
    void PutRaster(int x, int y, const Raster& picture) override;
    Raster GetRaster(const TRect& r) override;
    void TextOut(int x, int y, const std::string& text, const TFont& font, TColor background) override;

private:
    Raster& target_;
};

}  // namespace vcl
