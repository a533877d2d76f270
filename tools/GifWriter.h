// GIF files written by giflib: palette pictures, transparency through the
// graphic control extension, animations, and images placed on a larger
// logical screen. Failures raise std::runtime_error; pictures of more
// colours than a table holds, std::invalid_argument.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vcl/Surface.h"

namespace testpictures {

// One image of a GIF file: its pixels, where it lies on the logical screen,
// and what its graphic control extension says.
struct GifImage {
    vcl::Raster picture;  // at most 256 colours
    int left = 0, top = 0;
    int64_t clear = -1;  // the colour (0xRRGGBB) written as the transparent index; -1: none
    int delay = 10;  // hundredths of a second before the next image
    bool interlaced = false;  // rows stored in the four passes
};

struct GifOptions {
    int screenWidth = 0, screenHeight = 0;  // the logical screen; 0: the first image's side
    bool localTables = false;  // each image its own colour table rather than one global table
};

// The images in order: a graphic control extension before each image of
// an animation (two images or more, which also loop forever) or with a
// transparent colour. The background colour is the table's first.
std::string GifFile(const std::vector<GifImage>& images, const GifOptions& options = {});

}  // namespace testpictures
