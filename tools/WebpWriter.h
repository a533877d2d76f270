// WebP files written by libwebp's encoder, their extended chunks (EXIF,
// ICCP) and animations assembled by its muxer. Failures raise
// std::runtime_error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vcl/Surface.h"

namespace testpictures {

struct WebpOptions {
    bool lossless = false;  // VP8L rather than VP8
    int quality = 90;       // 0..100
    int exifOrientation = 0;  // an EXIF chunk holding this Orientation tag (1..8); 0 writes none
    bool exifSignature = false;  // the chunk's TIFF data behind "Exif\0\0", as some writers put it
    std::string iccProfile;   // an ICCP chunk; empty writes none
};

// A still picture, with an alpha plane (one byte a pixel, 255 opaque;
// none when empty): lossy ones keep it in an ALPH chunk. A file of the
// simple format unless alpha or a chunk above needs the extended one.
std::string WebpFile(const vcl::Raster& picture, const std::vector<uint8_t>& alpha = {},
                     const WebpOptions& options = {});

// An animation of the frames, all of the first's size, each shown for
// frameMs and looping forever, as libwebp's animation encoder lays it
// out (later frames may cover only what changed).
std::string AnimatedWebpFile(const std::vector<vcl::Raster>& frames, const WebpOptions& options = {},
                             int frameMs = 100);

}  // namespace testpictures
