// Pictures, drawing surfaces and canvases.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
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

// Resamples src to exactly w x h: area averaging under a tent two output
// pixels wide when shrinking (no aliasing, edges still sharp), bilinear
// interpolation when enlarging (each axis on its own).
Raster Resample(const Raster& src, int w, int h);
// Only `part` (inside 0,0,w,h; empty otherwise) of Resample(src, w, h), made
// without the rest.
Raster ResamplePart(const Raster& src, int w, int h, const TRect& part);
// The pixels of `part`; empty unless it lies inside src.
Raster Crop(const Raster& src, const TRect& part);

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

class TGraphic;

// Drawing state over a surface (a device context). Keeps its defaults:
// a black one-pixel pen, white brush, plain source copies.
class TCanvas {
public:
    TCanvas() = default;
    explicit TCanvas(Surface* handle) : handle_(handle) {}
    virtual ~TCanvas() = default;

    Surface* Handle() const { return handle_; }
    void SetHandle(Surface* handle) { handle_ = handle; }

    void MoveTo(int x, int y) { penX_ = x; penY_ = y; }
    void LineTo(int x, int y);
    // Copies source on the other canvas into dest on this one, stretching if
    // the sizes differ. Without a surface on either side nothing happens.
    void CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect);
    void TextOut(int x, int y, const std::string& text);
    void FillRect(const TRect& r);
    void StretchDraw(const TRect& dest, TGraphic& graphic);

    TColor PenColor = clBlack;
    TColor BrushColor = clWhite;
    TFont Font;

private:
    Surface* handle_ = nullptr;
    int penX_ = 0, penY_ = 0;
};

// A picture read from a file.
class TGraphic {
public:
    virtual ~TGraphic() = default;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual void LoadFromFile(const std::string& path) = 0;
    // The picture resampled to w x h; empty if it has no pixels.
    Raster Render(int w, int h) { return RenderPart(w, h, {0, 0, w, h}); }
    // Only `part` of Render(w, h), computed without the rest: a picture
    // stretched far beyond the screen costs no more than the part shown.
    // Empty unless part lies inside 0,0,w,h.
    virtual Raster RenderPart(int w, int h, const TRect& part) = 0;
};

// Stretched sizes beyond this on either side are refused: their arithmetic
// would leave 32 bits.
constexpr int MaxStretchSide = 1 << 24;

// A Windows bitmap; its canvas draws on its own pixels.
class TBitmap : public TGraphic {
public:
    TBitmap();
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;  // its canvas draws on its own pixels
    TBitmap& operator=(const TBitmap&) = delete;
    int Width() const override { return pixels_.width; }
    int Height() const override { return pixels_.height; }
    void LoadFromFile(const std::string& path) override;
    Raster RenderPart(int w, int h, const TRect& part) override;
    TCanvas& Canvas() { return canvas_; }
    const Raster& Pixels() const { return pixels_; }
    void Assign(Raster pixels);

private:
    Raster pixels_;
    RasterSurface surface_;
    TCanvas canvas_;
};

// Reads a Windows bitmap file held in memory. Raises EInvalidGraphic or
// EReadError; an empty input gives an empty raster.
Raster ReadBitmapFile(const std::string& bytes);

// A JPEG picture. Loading reads the file and parses its header only; pixels
// are decoded at each render, scaled down by the decoder towards the drawn
// size (ChooseDecodeScale). No render is kept: the show draws a slide once,
// and a kept copy beside the one being drawn would double its memory.
// Width, height and renders are those of the upright picture: a picture
// stored on its side or mirrored is turned as its Exif data says. The
// reader's exceptions name the file in their detail.
class TJPEGImage : public TGraphic {
public:
    TJPEGImage();
    ~TJPEGImage() override;
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    void LoadFromFile(const std::string& path) override;
    Raster RenderPart(int w, int h, const TRect& part) override;

private:
    std::string data_;
    std::string path_;
    int width_ = 0, height_ = 0;
    bool broken_ = false;
};

// Largest picture, in pixels, that the JPEG reader accepts.
constexpr int64_t MaxJpegPixels = 100'000'000;

// Holds one graphic; picks its class by the file's extension.
class TPicture {
public:
    int Width() const { return graphic_ ? graphic_->Width() : 0; }
    int Height() const { return graphic_ ? graphic_->Height() : 0; }
    TGraphic* Graphic() const { return graphic_.get(); }
    // Replaces the graphic only when the whole load succeeds.
    void LoadFromFile(const std::string& path);
    std::function<void()> OnChange;

private:
    std::unique_ptr<TGraphic> graphic_;
};

// Reads a whole file through the platform; raises EFOpenError when it
// cannot be opened.
std::string ReadWholeFile(const std::string& path);

}  // namespace vcl
