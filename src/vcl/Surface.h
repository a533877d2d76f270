// What is drawn and what it is drawn on: colours, rectangles, pictures in
// memory, fonts and drawing surfaces. The backends draw on these.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace vcl {

using TColor = uint32_t;  // 0x00BBGGRR
constexpr TColor clBlack = 0x000000;
constexpr TColor clGray = 0x808080;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clWindowText = 0x000000;
constexpr TColor clBtnFace = 0xF0F0F0;

struct TRect {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    int32_t Width() const { return Right - Left; }
    int32_t Height() const { return Bottom - Top; }
    bool operator==(const TRect&) const = default;
};
inline TRect Rect(int32_t l, int32_t t, int32_t r, int32_t b) { return {l, t, r, b}; }

// A picture in memory: rows top-down, one 0x00RRGGBB word per pixel.
struct Raster {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    Raster() = default;
    Raster(int w, int h, uint32_t fill = 0) : width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}
    uint32_t& at(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    bool empty() const { return width <= 0 || height <= 0; }
};

// 0x00BBGGRR colour to a 0x00RRGGBB pixel.
constexpr uint32_t ColorToPixel(TColor c) {
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

struct TFont {
    std::string Name = "MS Sans Serif";
    int Height = -11;  // negative: character height in pixels
    TColor Color = clWindowText;
    bool operator==(const TFont&) const = default;
};

// Something that can be drawn on: a window, the screen, a bitmap.
// Coordinates are the surface's own; everything outside it is clipped.
class Surface {
public:
    virtual ~Surface() = default;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // A one-pixel solid line from (x0,y0) towards (x1,y1); (x1,y1) itself is
    // left unpainted.
    virtual void Line(int x0, int y0, int x1, int y1, TColor color) = 0;
    virtual void FillRect(const TRect& r, TColor color) = 0;
    // Puts the picture with its top-left corner at (x, y), one to one.
    virtual void PutRaster(int x, int y, const Raster& picture) = 0;
    // The current pixels of r; parts outside the surface read as black.
    virtual Raster GetRaster(const TRect& r) = 0;
    virtual void TextOut(int x, int y, const std::string& text, const TFont& font, TColor background) = 0;
};

// Where a picture put with its top-left corner at x, y lies, its far edges
// held within 32 bits.
inline TRect PutPlace(int x, int y, const Raster& picture) {
    return {x, y, int(std::min<int64_t>(int64_t(x) + picture.width, INT32_MAX)),
            int(std::min<int64_t>(int64_t(y) + picture.height, INT32_MAX))};
}

// The part of r that lies on a surface of width x height.
inline TRect ClipTo(const TRect& r, int width, int height) {
    return {std::max(r.Left, 0), std::max(r.Top, 0), std::min(r.Right, width), std::min(r.Bottom, height)};
}

// The rectangle that bounds them all (a virtual screen bounds its
// monitors); rects holds one at least.
inline TRect Bounding(const std::vector<TRect>& rects) {
    TRect bounds = rects.front();
    for (const TRect& r : rects) {
        bounds.Left = std::min(bounds.Left, r.Left);
        bounds.Top = std::min(bounds.Top, r.Top);
        bounds.Right = std::max(bounds.Right, r.Right);
        bounds.Bottom = std::max(bounds.Bottom, r.Bottom);
    }
    return bounds;
}

inline TRect Intersection(const TRect& a, const TRect& b) {
    return {std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
}

// The parts of whole that none of covers reaches, as rectangles that do
// not overlap.
inline std::vector<TRect> Uncovered(const TRect& whole, const std::vector<TRect>& covers) {
    std::vector<TRect> left{whole};
    for (const TRect& c : covers) {
        std::vector<TRect> next;
        for (const TRect& r : left) {
            const TRect cut = Intersection(r, c);
            if (cut.Left >= cut.Right || cut.Top >= cut.Bottom) {
                next.push_back(r);
                continue;
            }
            const TRect pieces[] = {{r.Left, r.Top, r.Right, cut.Top},
                                    {r.Left, cut.Bottom, r.Right, r.Bottom},
                                    {r.Left, cut.Top, cut.Left, cut.Bottom},
                                    {cut.Right, cut.Top, r.Right, cut.Bottom}};
            for (const TRect& piece : pieces)
                if (piece.Left < piece.Right && piece.Top < piece.Bottom) next.push_back(piece);
        }
        left = std::move(next);
    }
    return left;
}

// Whether part is a rectangle with pixels, inside 0,0,width,height.
inline bool PartInside(const TRect& part, int width, int height) {
    return part.Left >= 0 && part.Top >= 0 && part.Left < part.Right && part.Top < part.Bottom &&
           part.Right <= width && part.Bottom <= height;
}

}  // namespace vcl
