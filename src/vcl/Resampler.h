// Resampling of a picture that arrives row by row, top down, as from a
// decoder: only the few source rows that the output still needs are held.
#pragma once

#include <cstdint>
#include <memory>

#include "vcl/Graphics.h"
#include "vcl/Orientation.h"

namespace vcl {

// The same result as Resample() / ResamplePart() on the whole picture.
class RowResampler {
public:
    // All sizes positive.
    RowResampler(int sourceWidth, int sourceHeight, int width, int height);
    // Makes only `part` of the width x height output; part lies inside it.
    // Finish() gives the part turned upright from `orientation`.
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
