// The readers of the picture formats beyond JPEG and PNG, each in a file of
// its own, listed in the formats' table (vcl/PictureFormats.h). Every one
// refuses a picture beyond MaxPicturePixels or MaxPictureSide from its
// header, before anything is allocated for its pixels, and raises
// EInvalidGraphic with "<format> image is not valid" or "<format> image is
// too large" (rtl::ImageIsNotValid, ImageIsTooLarge), with its library's
// words or ours as the exception's detail. What is transparent shows black.
#pragma once

#include <string>
#include <string_view>

#include "vcl/Graphics.h"

namespace vcl {

// HEIF (HEIC: HEVC) and AVIF (AV1) through libheif: the primary image, a
// grid of tiles put together, 8 to 16 bits a channel; turned upright by its
// irot and imir properties alone (an Exif orientation in the file is not
// applied on top).
class THEIFImage : public TEncodedImage {
public:
    static bool Holds(std::string_view head);

protected:
    Header ReadHeader(const std::string& bytes) const override;
    Raster DecodePart(const std::string& bytes, int w, int h, const TRect& part) const override;
};

// WebP through libwebp: lossy, lossless, with alpha; the first frame of an
// animation on its canvas; turned upright as its EXIF chunk says.
class TWebPImage : public TEncodedImage {
public:
    static bool Holds(std::string_view head);

protected:
    Header ReadHeader(const std::string& bytes) const override;
    Raster DecodePart(const std::string& bytes, int w, int h, const TRect& part) const override;
};

// GIF through giflib: the first frame on the logical screen.
class TGIFImage : public TEncodedImage {
public:
    static bool Holds(std::string_view head);

protected:
    Header ReadHeader(const std::string& bytes) const override;
    Raster DecodePart(const std::string& bytes, int w, int h, const TRect& part) const override;
};

// TIFF through libtiff: the first page, in whatever samples libtiff turns
// into RGBA (grey, RGB, palette, CMYK, YCbCr; 1 to 16 bits), turned upright
// as its Orientation tag says.
class TTIFFImage : public TEncodedImage {
public:
    static bool Holds(std::string_view head);

protected:
    Header ReadHeader(const std::string& bytes) const override;
    Raster DecodePart(const std::string& bytes, int w, int h, const TRect& part) const override;
};

// A Windows bitmap, through the bitmap reader (ReadBitmapFile).
class TBMPImage : public TEncodedImage {
public:
    static bool Holds(std::string_view head);

protected:
    Header ReadHeader(const std::string& bytes) const override;
    Raster DecodePart(const std::string& bytes, int w, int h, const TRect& part) const override;
};

}  // namespace vcl
