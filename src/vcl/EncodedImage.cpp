// A picture held as its file's bytes and decoded at each render.
#include <utility>

#include "rtl/SysUtils.h"
#include "vcl/Graphics.h"
#include "vcl/System.h"

namespace vcl {

TEncodedImage::~TEncodedImage() = default;

namespace {

// The reader's exception names the file read in its detail, if there is one.
void NameFile(rtl::Exception& error, const std::string& path) {
    if (path.empty()) return;
    const std::string file = FileReadFor(path);
    error.SetDetail(error.Detail().empty() ? file : file + ": " + error.Detail());
}

}  // namespace

void TEncodedImage::LoadFromFile(const std::string& path) { Load(ReadWholeFile(path), path, false); }

void TEncodedImage::LoadInTrueColours(std::string bytes, const std::string& path) {
    Load(std::move(bytes), path, true);
}

void TEncodedImage::Load(std::string bytes, const std::string& path, bool trueColours) {
    Header header{};
    try {
        header = ReadHeader(bytes);
    } catch (rtl::Exception& error) {
        NameFile(error, path);
        throw;
    }
    prepared_.reset();
    data_ = std::move(bytes);
    path_ = path;
    width_ = header.width;
    height_ = header.height;
    colours_ = trueColours ? std::move(header.colours) : ColourProfile{};
    broken_ = false;
}

// Damage inside the image data shows here, at the first drawing: it raises
// once and from then on the picture draws as empty.
Raster TEncodedImage::Decode(int w, int h, const TRect& part) {
    if (broken_ || data_.empty() || w > MaxStretchSide || h > MaxStretchSide ||
        int64_t(part.Width()) * part.Height() > MaxPicturePixels)
        return Raster();
    ++decodes_;
    try {
        Raster pixels = DecodePart(data_, w, h, part);
        ConvertToSrgb(pixels, colours_);
        return pixels;
    } catch (rtl::Exception& error) {
        broken_ = true;
        NameFile(error, path_);
        throw;
    }
}

Raster TEncodedImage::RenderPart(int w, int h, const TRect& part) {
    std::optional<Prepared> prepared = std::move(prepared_);
    prepared_.reset();
    if (!prepared || prepared->w != w || prepared->h != h || !(prepared->part == part)) return Decode(w, h, part);
    if (prepared->failure) {
        broken_ = prepared->breaks;
        std::rethrow_exception(prepared->failure);
    }
    return std::move(prepared->pixels);
}

bool TEncodedImage::Prepare(int w, int h, const TRect& part) {
    prepared_.reset();
    Prepared prepared{w, h, part, {}, nullptr, false};
    try {
        prepared.pixels = Decode(w, h, part);
    } catch (...) {
        // Until the draw that it was made for, nothing has failed.
        prepared.failure = std::current_exception();
        prepared.breaks = broken_;
        broken_ = false;
    }
    const bool drawable = !prepared.failure;
    prepared_ = std::move(prepared);
    return drawable;
}

}  // namespace vcl
