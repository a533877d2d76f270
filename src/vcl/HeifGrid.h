// A HEIF grid image (a phone's photo: a grid of tiles, each an image of its
// own) cut down to the tiles that cover part of it: the show draws a photo
// larger than the screen from the tiles that the screen shows, and libheif
// decodes only the images of a grid.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vcl/Surface.h"

namespace vcl {

struct GridPart {
    std::string file;  // a HEIF file whose primary image is those tiles' grid
    TRect covered;     // where the tiles lie in the whole grid's picture, cut to its size
};

// The tiles of the file's primary grid image that cover `area` (of its
// picture, as stored); none when its primary image is no grid, the grid
// cannot be followed, or its every tile is needed. The cut file is the
// file with its meta box renamed "free" and a meta box of the cut grid put
// after everything else, so that no item's data moves.
std::optional<GridPart> CutGrid(std::string_view file, const TRect& area);

}  // namespace vcl
