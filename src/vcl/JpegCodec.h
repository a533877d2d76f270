// JPEG coding over bytes in memory, without files or windows. Every failure
// of the codec raises rtl::EJPEG with "JPEG error #N", N being libjpeg's own
// message code, and libjpeg's own words for it (or ours, for a refusal of
// our own) as the exception's detail.
//
// Pictures come out upright: a file whose Exif data says the picture is
// stored on its side or mirrored is turned as it says, and every size asked
// for or given is that of the upright picture.
#pragma once

#include <cstdint>
#include <string>

#include "vcl/Graphics.h"
#include "vcl/Orientation.h"

namespace vcl {

struct JpegHeader : StoredSize {
    int components = 0;
    std::string iccProfile;  // its APP2 segments' ICC profile, "" without one
};

// Parses the header only. Refused as too big (JERR_IMAGE_TOO_BIG): more than
// MaxPicturePixels pixels or a side above MaxPictureSide; and a progressive or
// other multi-scan file, which is drawn from all of its coefficients held at
// once, whose coefficients take more than MaxJpegCoefficientBytes.
JpegHeader ReadJpegHeader(const std::string& bytes);
// 6 bytes a pixel with full-resolution colour (4:4:4): about 89 megapixels;
// 3 with colour halved both ways (4:2:0), 2 for grey, 8 for CMYK.
constexpr int64_t MaxJpegCoefficientBytes = int64_t(512) << 20;

// The decoder's own reduction: eighths / 8, giving width x height.
struct JpegScale {
    int eighths = 8;
    int width = 0;
    int height = 0;
};
// The smallest reduction whose output still covers w x h on both axes; the
// full size when even that is smaller than w x h. Sizes in one frame, stored
// or upright.
JpegScale ChooseJpegScale(int imageWidth, int imageHeight, int w, int h);
// The reduction that DecodeJpegToSize uses: the smallest of 1/8, 2/8, 4/8
// and 8/8 that covers w x h. The decoder has fast transforms for these; the
// eighths between them decode more slowly than the next of them.
JpegScale ChooseDecodeScale(int imageWidth, int imageHeight, int w, int h);

// Decodes at eighths / 8 (1..8) of the full size, to RGB whatever the
// colour space of the file (grey, YCbCr, RGB, CMYK, YCCK), upright. Data
// that ends early is an error.
Raster DecodeJpeg(const std::string& bytes, int eighths);

// Decodes at the cheapest sufficient reduction and resamples to exactly w x h.
Raster DecodeJpegToSize(const std::string& bytes, int w, int h);
// Only `part` (inside 0,0,w,h; empty otherwise) of DecodeJpegToSize(bytes,
// w, h): stored rows before the ones it needs are skipped, those after them
// never decoded (for a picture stored on its side, these are columns of the
// upright one).
Raster DecodeJpegPart(const std::string& bytes, int w, int h, const TRect& part);

}  // namespace vcl
