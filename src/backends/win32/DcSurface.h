// A drawing surface on a GDI device context: a window's client area, a whole
// window, the screen, or an off-screen bitmap.
#pragma once

#include <functional>

#include "backends/win32/WinApi.h"

namespace win32 {

class DcSurface : public vcl::Surface {
public:
    // size tells the surface's current extent (a window can be resized
    // while its device context is held).
    DcSurface(HDC dc, std::function<SIZE()> size);

    HDC Dc() const { return dc_; }
    // The context has been given back: from now on drawing does nothing and
    // reading gives black.
    void Detach() { dc_ = nullptr; }

    int Width() const override;
    int Height() const override;
    void Line(int x0, int y0, int x1, int y1, vcl::TColor color) override;
    void FillRect(const vcl::TRect& r, vcl::TColor color) override;
    void PutRaster(int x, int y, const vcl::Raster& picture) override;
    vcl::Raster GetRaster(const vcl::TRect& r) override;
    void TextOut(int x, int y, const std::string& text, const vcl::TFont& font, vcl::TColor background) override;

private:
    HDC dc_;
    std::function<SIZE()> size_;
};

// A font for the GDI, made once per name and height and kept for the
// life of the process.
HFONT FontFor(const vcl::TFont& font);

// Largest block, in pixels, that one read or write moves.
constexpr long long MaxBlockPixels = 64LL * 1024 * 1024;

}  // namespace win32
