// Resampling of a picture that arrives row by row, top down, as from a
// decoder: only the few source rows that the output still needs are held.
#pragma once

#include <cstdint>
#include <memory>

#include "vcl/Graphics.h"

namespace vcl {

// The same result as Resample() on the whole picture.
class RowResampler {
public:
    // All sizes positive.
    RowResampler(int sourceWidth, int sourceHeight, int width, int height);
    ~RowResampler();
    RowResampler(const RowResampler&) = delete;
    RowResampler& operator=(const RowResampler&) = delete;

    // Where the next source row goes: sourceWidth pixels, taken in by Push().
    uint32_t* NextRow();
    void Push();
    // The output, once every source row has been pushed.
    Raster Finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace vcl
