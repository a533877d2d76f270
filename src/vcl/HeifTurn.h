// How a HEIF file's primary image is turned upright: its irot (a quarter
// turn anticlockwise, up to three) and imir (a mirror: bit 1 left to right,
// bit 0 top to bottom, as libheif reads it) properties, in the order they
// are associated with it, read from the file's boxes. The reader turns the
// decoded picture itself, at the size drawn, rather than have libheif turn
// it at its full size (which it cannot mirror beyond 8 bits a sample).
#pragma once

#include <optional>
#include <string_view>

#include "vcl/Orientation.h"

namespace vcl {

// The turn; none when the boxes cannot be followed or the image is also
// cropped (clap), which is then left to libheif with the rest.
std::optional<Orientation> HeifPrimaryTurn(std::string_view file);

}  // namespace vcl
