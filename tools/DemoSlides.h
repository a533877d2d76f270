// The thirty demo slides: each one's upright size, its scene and how its
// file is written. Together they walk the show's paths: baseline and
// progressive files, colour halved both ways, across or kept whole, and
// greyscale; landscape and portrait; smaller than a small screen and larger
// than a large one; and pictures stored on their side that only the Exif
// Orientation tag turns upright.
#pragma once

#include <array>
#include <string>

#include "tools/JpegWriter.h"
#include "tools/Scenery.h"
#include "vcl/Surface.h"

namespace tools {

struct DemoSlide {
    int width, height;  // upright
    Scene scene;
    JpegOptions file;
};

// By catalogue position: the slide named zarp::SlideCatalogue[i] is [i].
const std::array<DemoSlide, 30>& DemoSlides();

// The picture as it is seen, upright.
vcl::Raster UprightPicture(const DemoSlide& slide);
// The JPEG file: the picture as stored (turned as its orientation says).
std::string SlideFile(const DemoSlide& slide);

}  // namespace tools
