// JPEG coding over bytes in memory, without files or windows. Every failure
// of the codec raises rtl::EJPEG with "JPEG error #N", N being libjpeg's own
// message code.
#pragma once

#include <string>

#include "vcl/Graphics.h"

namespace vcl {

struct JpegHeader {
    int width = 0;
    int height = 0;
    int components = 0;
};

// Parses the header only. Pictures with more than MaxJpegPixels pixels or a
// side above MaxJpegSide are refused as too big.
JpegHeader ReadJpegHeader(const std::string& bytes);
constexpr int MaxJpegSide = 65500;

// The decoder's own reduction: eighths / 8, giving width x height.
struct JpegScale {
    int eighths = 8;
    int width = 0;
    int height = 0;
};
// The smallest reduction whose output still covers w x h on both axes; the
// full size when even that is smaller than w x h.
JpegScale ChooseJpegScale(int imageWidth, int imageHeight, int w, int h);
// The reduction that DecodeJpegToSize uses: the smallest of 1/8, 2/8, 4/8
// and 8/8 that covers w x h. The decoder has fast transforms for these; the
// eighths between them decode more slowly than the next of them.
JpegScale ChooseDecodeScale(int imageWidth, int imageHeight, int w, int h);

// Decodes at eighths / 8 (1..8) of the full size, to RGB whatever the
// colour space of the file (grey, YCbCr, RGB, CMYK, YCCK). Data that ends
// early is an error.
Raster DecodeJpeg(const std::string& bytes, int eighths);

// Decodes at the cheapest sufficient reduction and resamples to exactly w x h.
Raster DecodeJpegToSize(const std::string& bytes, int w, int h);
// Only `part` (inside 0,0,w,h; empty otherwise) of DecodeJpegToSize(bytes,
// w, h); source rows past the ones it needs are not decoded.
Raster DecodeJpegPart(const std::string& bytes, int w, int h, const TRect& part);

// Baseline JPEG of the picture; quality 1..100, chroma halved both ways
// (4:2:0) or kept (4:4:4).
std::string EncodeJpeg(const Raster& picture, int quality, bool halveChroma);

}  // namespace vcl
