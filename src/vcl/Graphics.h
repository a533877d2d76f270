// Canvases and the pictures that they draw: bitmaps, the pictures read from
// files (JPEG and PNG here, the other formats in vcl/PictureReaders.h), and
// the picture that holds any of them.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "vcl/ColourProfile.h"
#include "vcl/RasterSurface.h"
#include "vcl/Surface.h"

namespace vcl {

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
    // False when it drew nothing (nothing of dest on the surface, or no pixels).
    bool StretchDraw(const TRect& dest, TGraphic& graphic);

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
    // Makes ahead, off the GUI thread if need be, what the next
    // RenderPart(w, h, part) is to give, and keeps it for that one call:
    // the same pixels, or the same exception, then. A graphic that renders
    // quickly keeps nothing. False when that render is to raise: the
    // picture cannot be drawn.
    virtual bool Prepare(int w, int h, const TRect& part) {
        (void)w, (void)h, (void)part;
        return true;
    }
};

// The part of a picture stretched over dest that lands on a surface of
// that size, in the stretched picture's own coordinates; false when
// StretchDraw would draw nothing.
bool StretchedPart(const TRect& dest, int surfaceWidth, int surfaceHeight, TRect& part);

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

// A picture held as its file's bytes, whose header alone is parsed at
// loading; pixels are decoded at each render, towards the drawn size and
// for the part drawn only. No render is kept: the show draws a slide once,
// and a kept copy beside the one being drawn would double its memory.
// Width, height and renders are those of the upright picture: a picture
// stored on its side or mirrored is turned as its file says. The reader's
// exceptions name the file in their detail. Each picture format has its
// reader class (vcl/PictureFormats.h lists them).
class TEncodedImage : public TGraphic {
public:
    ~TEncodedImage() override;
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    // Its pixels as the file stores them, whatever colours the file says
    // they are in.
    void LoadFromFile(const std::string& path) override;
    // A file read already, its pixels converted to sRGB from the colours
    // the file says they are in (vcl/ColourProfile.h), after they are
    // resampled to the drawn size.
    void LoadInTrueColours(std::string bytes, const std::string& path);
    // Bytes held in memory, read as LoadInTrueColours reads a file's; its
    // exceptions name no file.
    void LoadFromBytes(std::string bytes) { Load(std::move(bytes), "", true); }
    Raster RenderPart(int w, int h, const TRect& part) override;
    bool Prepare(int w, int h, const TRect& part) override;
    // How often its pixels have been decoded, ahead or at a draw: a slide
    // prepared for its draw is decoded once.
    int Decodes() const { return decodes_; }

protected:
    struct Header {
        int width, height;      // upright
        ColourProfile colours;  // none: sRGB
    };
    // The reader's own: the header, refusing what it could not draw; and
    // `part` (inside 0,0,w,h) of the picture drawn w x h. Both raise the
    // reader's exception for data they cannot read.
    virtual Header ReadHeader(const std::string& bytes) const = 0;
    virtual Raster DecodePart(const std::string& bytes, int w, int h, const TRect& part) const = 0;

private:
    struct Prepared {
        int w, h;
        TRect part;
        Raster pixels;
        std::exception_ptr failure;
        bool breaks;  // the failure leaves the picture broken
    };
    void Load(std::string bytes, const std::string& path, bool trueColours);
    Raster Decode(int w, int h, const TRect& part);

    std::optional<Prepared> prepared_;
    std::string data_;
    std::string path_;
    int width_ = 0, height_ = 0;
    ColourProfile colours_;  // what the pixels are converted from; none for colours as stored
    int decodes_ = 0;
    bool broken_ = false;
};

// A JPEG picture (vcl/JpegCodec.h), decoded at the decoder's own reduction
// nearest above the drawn size (ChooseDecodeScale) and resampled to it.
class TJPEGImage : public TEncodedImage {
public:
    static bool Holds(std::string_view head);

protected:
    Header ReadHeader(const std::string& bytes) const override;
    Raster DecodePart(const std::string& bytes, int w, int h, const TRect& part) const override;
};

// A PNG picture (vcl/PngCodec.h), decoded at its full size and resampled
// to the drawn size; what is transparent shows black.
class TPNGImage : public TEncodedImage {
public:
    static bool Holds(std::string_view head);

protected:
    Header ReadHeader(const std::string& bytes) const override;
    Raster DecodePart(const std::string& bytes, int w, int h, const TRect& part) const override;
};

// Largest picture that the readers accept: in pixels, and on either side.
constexpr int64_t MaxPicturePixels = 100'000'000;
constexpr int MaxPictureSide = 65500;

// Reads a picture file into a graphic of the class that its extension
// names, in any case (vcl/PictureFormats.h), its colours as stored. The
// extension alone decides, whatever the file holds. Touches nothing but the
// file: it may run off the GUI thread.
std::unique_ptr<TGraphic> ReadGraphic(const std::string& path);
// Reads a picture file of any format that the readers know into a graphic
// by what its bytes hold, whatever its extension says (by the extension
// when its bytes are of no format known), its colours converted to sRGB.
// Touches nothing but the file.
std::unique_ptr<TGraphic> ReadPictureFile(const std::string& path);
// Whether a file of that name can be a slide: its extension names a
// picture format that the readers know.
bool IsPictureFile(const std::string& name);

// Holds one graphic; picks its class by the file's extension.
class TPicture {
public:
    int Width() const { return graphic_ ? graphic_->Width() : 0; }
    int Height() const { return graphic_ ? graphic_->Height() : 0; }
    TGraphic* Graphic() const { return graphic_.get(); }
    // Replaces the graphic only when the whole load succeeds.
    void LoadFromFile(const std::string& path);
    // Takes a graphic read ahead by ReadGraphic, as LoadFromFile would.
    void Assign(std::unique_ptr<TGraphic> graphic);
    // Hands the graphic over, leaving the picture empty, and takes it back,
    // with no change told: for a graphic set aside while nothing draws.
    std::unique_ptr<TGraphic> SetAside() { return std::move(graphic_); }
    void PutBack(std::unique_ptr<TGraphic> graphic) { graphic_ = std::move(graphic); }
    std::function<void()> OnChange;

private:
    std::unique_ptr<TGraphic> graphic_;
};

}  // namespace vcl
