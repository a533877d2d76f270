// Writing JPEG files, which the program itself never does: for the demo
// slides, the fuzzers' seeds, the tests' pictures and the benchmarks.
#pragma once

#include <string>

#include "vcl/Surface.h"

namespace tools {

// Baseline JPEG of the picture; quality 1..100, chroma halved both ways
// (4:2:0) or kept (4:4:4). A failure raises EJPEG.
std::string EncodeJpeg(const vcl::Raster& picture, int quality, bool halveChroma);

}  // namespace tools
