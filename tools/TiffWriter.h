// TIFF files written by libtiff: grey, RGB, RGBA, palette and CMYK
// pictures of 8 or 16 bits a sample, in strips or tiles, uncompressed or
// compressed, with the tags that cameras and scanners add. Failures raise
// std::runtime_error with libtiff's words; pictures that the asked layout
// cannot hold, std::invalid_argument.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/PictureSamples.h"
#include "vcl/Surface.h"

namespace testpictures {

// How the samples store the colours: grey (of a grey picture, r = g = b),
// RGB, RGB with an unassociated alpha sample, palette indexes (8 bits, at
// most 256 colours), or CMYK inks (inkset CMYK) made by the plain
// conversion K = 1 - max(R, G, B), C = (1 - R - K) / (1 - K), ..., which
// R = (1 - C)(1 - K) undoes to within a step.
enum class TiffColours { Grey, Rgb, Rgba, Palette, Cmyk };

// JPEG codes RGB as YCbCr halved both ways, as libtiff's tools do; it
// takes 8-bit grey, RGB and CMYK only.
enum class TiffCompression { Uncompressed, Lzw, Deflate, Jpeg };

struct TiffOptions {
    TiffColours colours = TiffColours::Rgb;
    TiffCompression compression = TiffCompression::Uncompressed;
    int rowsPerStrip = 0;  // 0: libtiff's default (strips of some 8 KB; JPEG's of 16 rows or more)
    int tileSize = 0;  // square tiles of this side (a multiple of 16) instead of strips; 0: strips
    int orientation = 0;  // the Orientation tag (1..8); 0 writes none
    std::string iccProfile;  // the ICC profile tag; empty writes none
    bool bigEndian = false;  // "MM" rather than "II"
    bool secondPage = false;  // a second page after the first, its colours inverted
};

// A file of 8 bits a sample; `alpha` (one byte a pixel, 255 opaque) is the
// alpha sample of Rgba, which needs it.
std::string TiffFile(const vcl::Raster& picture, const std::vector<uint8_t>& alpha = {},
                     const TiffOptions& options = {});

// A file of 16 bits a sample; `alpha` as above, of 16-bit samples.
std::string TiffFile(const DeepPicture& picture, const std::vector<uint16_t>& alpha = {},
                     const TiffOptions& options = {});

}  // namespace testpictures
