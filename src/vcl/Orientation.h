// How a picture stored on its side or mirrored is turned upright, and the
// rows of a picture made in its stored frame put down upright.
#pragma once

#include <cstdint>
#include <vector>

#include "vcl/Surface.h"

namespace vcl {

// The eight ways of storing a picture that the Exif Orientation tag names
// (1 to 8). Turning the stored picture upright swaps its axes (transposes it)
// when `transposed`, then mirrors it across and then down as the flags say.
struct Orientation {
    bool transposed = false;
    bool mirroredAcross = false;
    bool mirroredDown = false;

    // The tag's value; anything but 1..8 means the picture is upright as stored.
    static Orientation FromExif(int tag);
    bool AsStored() const { return !transposed && !mirroredAcross && !mirroredDown; }
    bool operator==(const Orientation&) const = default;
};

// A picture's size as its file stores it, and the turn that makes it
// upright.
struct StoredSize {
    int width = 0;
    int height = 0;
    Orientation orientation;
    int UprightWidth() const { return orientation.transposed ? height : width; }
    int UprightHeight() const { return orientation.transposed ? width : height; }
};

// The part of the stored picture that becomes `part` of the upright one,
// which is uprightWidth x uprightHeight.
TRect StoredPart(Orientation orientation, int uprightWidth, int uprightHeight, const TRect& part);

// Collects the rows of a width x height picture in its stored frame, top
// down or not, and holds them upright. Rows of a picture upright as stored
// are made in place. Rows that become columns are gathered a band at a
// time and put down across, a short run on each upright row, since a
// column written pixel by pixel would touch a memory page at every pixel.
class UprightRaster {
public:
    UprightRaster() = default;
    UprightRaster(Orientation orientation, int width, int height);
    // Where stored row y goes: `width` pixels, taken in by Put(y).
    uint32_t* Row(int y);
    void Put(int y);
    // The upright picture; empty when no row came.
    Raster Take();

private:
    static constexpr int kBand = 32;  // stored rows gathered before they are put down as columns
    void PutBand();

    Orientation orientation_;
    int width_ = 0, height_ = 0;
    Raster out_;  // allocated with the first row: data that ends at once costs nothing large
    std::vector<uint32_t> scratch_;  // one row, or a band of them when they become columns
    int bandTop_ = 0;
    std::vector<bool> banded_;  // which rows of the band came
};

}  // namespace vcl
