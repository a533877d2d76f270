/*
 * Draws on and reads from a GDI device context that it neither creates nor releases. Once Detach
 * has cleared dc_, the drawing methods return at once and the size is zero. Pens and fonts come
 * from process-wide caches, so a drawing method selects one, draws and puts the previous object
 * back. Pixel blocks travel in both directions as 32-bit top-down bitmaps and must first pass the
 * same size limit.
 */
#include "backends/win32/DcSurface.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <utility>

#include "backends/win32/TickTrace.h"
#include "backends/win32/Utf16.h"

namespace win32 {

namespace {

BITMAPINFO TopDown32(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // rows top-down, like a Raster
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// Sides of zero or less are refused before the product is formed. 8192 by 8192 gives 67,108,864
// pixels, exactly the limit, and still passes.
bool SizeAcceptable(long long width, long long height) {
    return width > 0 && height > 0 && width * height <= MaxBlockPixels;
}

// One pen per colour, kept like the fonts.
HPEN PenFor(vcl::TColor color) {
    static std::map<vcl::TColor, HPEN> pens;
    auto found = pens.find(color);
    if (found != pens.end()) return found->second;
    HPEN pen = CreatePen(PS_SOLID, 1, color);
    pens.emplace(color, pen);
    return pen;
}

}  // namespace

HFONT FontFor(const vcl::TFont& font) {
    static std::map<std::pair<std::string, int>, HFONT> fonts;
    // The colour is no part of the key, because TextOut sets it on the device context; fonts
    // differing in colour alone share one handle.
    auto key = std::make_pair(font.Name, font.Height);
    auto found = fonts.find(key);
    if (found != fonts.end()) return found->second;
    HFONT made = CreateFontW(font.Height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, Utf16(font.Name).c_str());
    fonts.emplace(key, made);
    return made;
}

DcSurface::DcSurface(HDC dc, std::function<SIZE()> size) : dc_(dc), size_(std::move(size)) {}

// The size is asked for on each call, so a resize shows at once.
int DcSurface::Width() const { return dc_ ? static_cast<int>(size_().cx) : 0; }

int DcSurface::Height() const { return dc_ ? static_cast<int>(size_().cy) : 0; }

void DcSurface::Line(int x0, int y0, int x1, int y1, vcl::TColor color) {
    if (!dc_) return;
    TickTrace().LineBegins();
    HGDIOBJ previous = SelectObject(dc_, PenFor(color));
    MoveToEx(dc_, x0, y0, nullptr);
    LineTo(dc_, x1, y1);  // the end point stays unpainted
    // Keeps the cached pen from staying selected in a context that others may go on using.
    SelectObject(dc_, previous);
    TickTrace().LineEnds();
}

void DcSurface::FillRect(const vcl::TRect& r, vcl::TColor color) {
    if (!dc_) return;
    RECT area{r.Left, r.Top, r.Right, r.Bottom};
    // Recolouring the stock DC brush leaves no brush to create or delete for each fill.
    SetDCBrushColor(dc_, color);
    ::FillRect(dc_, &area, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

void DcSurface::PutRaster(int x, int y, const vcl::Raster& picture) {
    if (!dc_ || !SizeAcceptable(picture.width, picture.height)) return;
    // StretchDIBits reads width times height pixels from the buffer, so a shorter one must not
    // reach it.
    if (picture.pixels.size() < size_t(picture.width) * size_t(picture.height)) return;
    BITMAPINFO info = TopDown32(picture.width, picture.height);
    StretchDIBits(dc_, x, y, picture.width, picture.height, 0, 0, picture.width, picture.height,
                  picture.pixels.data(), &info, DIB_RGB_COLORS, SRCCOPY);
}

vcl::Raster DcSurface::GetRaster(const vcl::TRect& r) {
    // Widened before subtracting, since the distance between two extreme int edges does not fit an
    // int.
    long long width = static_cast<long long>(r.Right) - r.Left;
    long long height = static_cast<long long>(r.Bottom) - r.Top;
    if (!SizeAcceptable(width, height)) return {};
    vcl::Raster result(static_cast<int>(width), static_cast<int>(height), 0);
    if (!dc_) return result;

    // Only the part that lies on the surface is read; the rest stays black.
    int left = std::max(r.Left, 0), top = std::max(r.Top, 0);
    int right = std::min(r.Right, Width()), bottom = std::min(r.Bottom, Height());
    if (right <= left || bottom <= top) return result;
    int w = right - left, h = bottom - top;

    BITMAPINFO info = TopDown32(w, h);
    void* bits = nullptr;
    HBITMAP block = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!block) return result;
    HDC memory = CreateCompatibleDC(dc_);
    HGDIOBJ previous = SelectObject(memory, block);
    BitBlt(memory, 0, 0, w, h, dc_, left, top, SRCCOPY);
    // GDI may batch calls; the copy must be finished before the bits are read directly.
    GdiFlush();
    const auto* source = static_cast<const uint32_t*>(bits);
    // Clipped pixels keep their place: with r.Left at -10, left is 0 and column 0 lands in result
    // column 10. Rows of 32-bit pixels have no padding, so row * w finds a row's start. The mask
    // clears the unused top byte.
    for (int row = 0; row < h; ++row)
        for (int column = 0; column < w; ++column)
            result.at(left - r.Left + column, top - r.Top + row) = source[size_t(row) * w + column] & 0x00FFFFFFu;
    // The bitmap has to be deselected before it can be deleted.
    SelectObject(memory, previous);
    DeleteDC(memory);
    DeleteObject(block);
    return result;
}

void DcSurface::TextOut(int x, int y, const std::string& text, const vcl::TFont& font, vcl::TColor background) {
    if (!dc_ || text.empty()) return;
    HGDIOBJ previous = SelectObject(dc_, FontFor(font));
    SetTextColor(dc_, font.Color);
    SetBkColor(dc_, background);
    // Opaque mode fills the text's background with the colour just set.
    SetBkMode(dc_, OPAQUE);
    const std::wstring wide = Utf16(text);
    ::TextOutW(dc_, x, y, wide.data(), static_cast<int>(std::min<size_t>(wide.size(), INT_MAX)));
    SelectObject(dc_, previous);
}

}  // namespace win32
