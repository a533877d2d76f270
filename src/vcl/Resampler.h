// Resampling of pictures: a whole picture in memory, or one that arrives
// row by row, top down, as from a decoder, of which only the few source rows
// that the output still needs are held.
#pragma once

#include <cstdint>
#include <memory>

#include "vcl/Surface.h"
#include "vcl/Orientation.h"

namespace vcl {

// Resamples src to exactly w x h: area averaging under a tent two output
// pixels wide when shrinking (no aliasing, edges still sharp), bilinear
// interpolation when enlarging (each axis on its own).
Raster Resample(const Raster& src, int w, int h);
// Only `part` (inside 0,0,w,h; empty otherwise) of Resample(src, w, h), made
// without the rest.
Raster ResamplePart(const Raster& src, int w, int h, const TRect& part);
// The pixels of `part`; empty unless it lies inside src.
Raster Crop(const Raster& src, const TRect& part);

// The same result as Resample() / ResamplePart() on the whole picture.
class RowResampler {
public:
    // All sizes positive.
    RowResampler(int sourceWidth, int sourceHeight, int width, int height);
    // Makes only `part` of the width x height output; part lies inside it.
    // Finish() gives the part turned upright from `orientation`; the two
    // passes run in the upright picture's order, so that a picture stored
    // on its side costs and rounds as it would stored upright.
    RowResampler(int sourceWidth, int sourceHeight, int width, int height, const TRect& part,
                 Orientation orientation = {});
    ~RowResampler();
    RowResampler(const RowResampler&) = delete;
    RowResampler& operator=(const RowResampler&) = delete;

    // Where the next source row goes: sourceWidth pixels, taken in by Push().
    uint32_t* NextRow();
    void Push();
    // Skips `count` source rows, all above SourceArea().
    void Skip(int count);
    // The source pixels that the output depends on; rows past it may be
    // neither pushed nor skipped once Complete().
    TRect SourceArea() const;
    bool Complete() const;
    // The output, once every source row of SourceArea() has been pushed.
    Raster Finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace vcl
