// PNG decoding over bytes in memory through libpng, without files or
// windows. Every failure raises rtl::EInvalidGraphic: "PNG image is too
// large" for a picture beyond the limits, "PNG image is not valid" for
// anything that libpng cannot read (damaged or cut short), with libpng's
// own words, or ours, as the exception's detail.
//
// Every kind of PNG comes out as RGB at 8 bits a channel: palette (with
// the transparency of its tRNS chunk), grey, grey with alpha, RGB and RGBA,
// at 1 to 16 bits a channel, interlaced or not. 16-bit channels are
// rounded to 8 bits; what is transparent is composited over black. Of the
// ancillary chunks only tRNS, eXIf and the colour chunks (cICP, iCCP, sRGB)
// are read, the others skipped unread; the colours are told, not applied
// here.
// Pictures come out upright, as the eXIf chunk before the image data says;
// every size asked for or given is that of the upright picture.
#pragma once

#include <cstddef>
#include <string>

#include "vcl/ColourProfile.h"
#include "vcl/Orientation.h"
#include "vcl/Surface.h"

namespace vcl {

struct PngHeader : StoredSize {
    ColourProfile colours;  // of its cICP, iCCP or sRGB chunk
};

// Parses the chunks before the image data only. Refused as too large: more
// than MaxPicturePixels pixels or a side above MaxPictureSide, before
// anything is allocated for the pixels.
PngHeader ReadPngHeader(const std::string& bytes);
// libpng keeps no chunk's data beyond this size (a larger eXIf is passed
// over) and at most a few ancillary chunks, whatever the file claims.
constexpr size_t MaxPngChunkBytes = size_t(1) << 20;

// The whole picture at its full size.
Raster DecodePng(const std::string& bytes);
// Only `part` (inside 0,0,w,h; empty otherwise) of the picture resampled to
// w x h. The stored rows before the ones it needs are decoded and dropped,
// those after them never decoded; of an interlaced picture, whose rows come
// in seven passes, the rows it needs are held whole (4 bytes a pixel) until
// the last pass.
Raster DecodePngPart(const std::string& bytes, int w, int h, const TRect& part);

}  // namespace vcl
