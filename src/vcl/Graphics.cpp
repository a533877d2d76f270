// Canvases and the pictures that they draw.
#include "vcl/Graphics.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>

#include "rtl/SysUtils.h"
#include "vcl/PictureFormats.h"
#include "vcl/Resampler.h"
#include "vcl/System.h"

namespace vcl {

namespace {

// Rasters drawn or resampled in one piece never exceed this many pixels;
// a larger request draws nothing instead of exhausting memory.
constexpr int64_t kMaxDrawPixels = MaxPicturePixels;

// The limit itself is allowed: 10000 x 10000 passes, 10000 x 10001 does not.
bool DrawableSize(int64_t w, int64_t h) { return w > 0 && h > 0 && w * h <= kMaxDrawPixels; }

}  // namespace

void TCanvas::LineTo(int x, int y) {
    // The pen moves even without a surface, so a later line starts where it should.
    if (handle_) handle_->Line(penX_, penY_, x, y, PenColor);
    penX_ = x;
    penY_ = y;
}

void TCanvas::CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect) {
    Surface* from = source.Handle();
    if (!handle_ || !from) return;
    // Sides are taken in 64 bits because the difference of two int coordinates can overflow an
    // int.
    const int64_t dw = int64_t(dest.Right) - dest.Left, dh = int64_t(dest.Bottom) - dest.Top;
    const int64_t sw = int64_t(sourceRect.Right) - sourceRect.Left, sh = int64_t(sourceRect.Bottom) - sourceRect.Top;
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
    if (dw == sw && dh == sh) {
        // Only the part that lands on this surface is read.
        const TRect visible = ClipTo(dest, handle_->Width(), handle_->Height());
        if (visible.Width() <= 0 || visible.Height() <= 0) return;
        // The offset leads from this surface to the source: with dest.Left -10 and sourceRect.Left
        // 0 it is 10, so visible column 0 is read from source column 10.
        const int64_t ox = int64_t(sourceRect.Left) - dest.Left, oy = int64_t(sourceRect.Top) - dest.Top;
        const TRect fromRect{int(visible.Left + ox), int(visible.Top + oy), int(visible.Right + ox),
                              int(visible.Bottom + oy)};
        handle_->PutRaster(visible.Left, visible.Top, from->GetRaster(fromRect));
        return;
    }
    // Nothing is clipped when stretching: the whole source is read and the whole result made, so
    // both sizes must keep to the limit.
    if (!DrawableSize(sw, sh) || !DrawableSize(dw, dh)) return;
    handle_->PutRaster(dest.Left, dest.Top, Resample(from->GetRaster(sourceRect), int(dw), int(dh)));
}

void TCanvas::TextOut(int x, int y, const std::string& text) {
    if (handle_) handle_->TextOut(x, y, text, Font, BrushColor);
}

void TCanvas::FillRect(const TRect& r) {
    if (handle_) handle_->FillRect(r, BrushColor);
}

// Shifts the visible rectangle by dest's corner. For dest -100,0,300,200 on a 200 x 150 surface,
// 0,0,200,150 is visible and part becomes 100,0,300,150. On false, part is left untouched.
bool StretchedPart(const TRect& dest, int surfaceWidth, int surfaceHeight, TRect& part) {
    const int64_t w = int64_t(dest.Right) - dest.Left, h = int64_t(dest.Bottom) - dest.Top;
    // This bound also keeps the sides within int for StretchDraw's casts.
    if (w <= 0 || h <= 0 || w > MaxStretchSide || h > MaxStretchSide) return false;
    const TRect visible = ClipTo(dest, surfaceWidth, surfaceHeight);
    // The visible piece alone is measured against the pixel limit, so a huge stretch passes if
    // little of it shows.
    if (!DrawableSize(visible.Width(), visible.Height())) return false;
    part = {visible.Left - dest.Left, visible.Top - dest.Top, visible.Right - dest.Left, visible.Bottom - dest.Top};
    return true;
}

// Only the part of the stretched picture that lands on the surface is made.
bool TCanvas::StretchDraw(const TRect& dest, TGraphic& graphic) {
    TRect part;
    if (!handle_ || !StretchedPart(dest, handle_->Width(), handle_->Height(), part)) return false;
    const int w = int(int64_t(dest.Right) - dest.Left), h = int(int64_t(dest.Bottom) - dest.Top);
    const Raster pixels = graphic.RenderPart(w, h, part);
    // Adding dest's corner undoes the shift made by StretchedPart: -100 + 100 puts the pixels at
    // column 0.
    handle_->PutRaster(dest.Left + part.Left, dest.Top + part.Top, pixels);
    return !pixels.empty();
}

// ------------------------------------------------------------------- picture

namespace {

[[noreturn]] void UnknownExtension(const std::string& path) {
    const size_t dot = path.find_last_of('.'), slash = path.find_last_of("\\/");
    // A dot counts only after the last slash or backslash: "a.b/c" has no extension and is
    // reported as "(.)", while "x.tar.abc" gives "abc".
    const bool hasDot = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    throw rtl::EInvalidGraphic("Unknown picture file extension (." + (hasDot ? path.substr(dot + 1) : "") + ")");
}

}  // namespace

std::unique_ptr<TGraphic> ReadGraphic(const std::string& path) {
    const PictureFormat* format = FormatOfName(path);
    // The name is judged before the file is read, so an unknown extension is refused without
    // loading.
    if (!format) UnknownExtension(path);
    std::unique_ptr<TEncodedImage> graphic = format->make();
    graphic->LoadFromFile(path);
    return graphic;
}

std::unique_ptr<TGraphic> ReadPictureFile(const std::string& path) {
    std::string bytes = ReadWholeFile(path);
    const PictureFormat* format = FormatOfContent(bytes);
    // The name is a fallback for content that no format claims; the bytes have been read by then,
    // even for a name that is refused.
    if (!format) format = FormatOfName(path);
    if (!format) UnknownExtension(path);
    std::unique_ptr<TEncodedImage> graphic = format->make();
    // The bytes already read are handed over, so the file is not read twice; the path goes along
    // for the exceptions' detail.
    graphic->LoadInTrueColours(std::move(bytes), path);
    return graphic;
}

// Uses the same lookup as ReadGraphic, so a name accepted here is not refused there for its
// extension.
bool IsPictureFile(const std::string& name) { return FormatOfName(name) != nullptr; }

// The graphic is complete before Assign starts, so a failed load keeps the old one and OnChange
// stays silent.
void TPicture::LoadFromFile(const std::string& path) { Assign(ReadGraphic(path)); }

void TPicture::Assign(std::unique_ptr<TGraphic> graphic) {
    // The old graphic is destroyed here, before OnChange runs, so pointers got earlier from
    // Graphic() no longer hold. A null graphic empties the picture and still tells the change.
    graphic_ = std::move(graphic);
    if (OnChange) OnChange();
}

}  // namespace vcl
