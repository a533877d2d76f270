// What every decode a fuzzer asks for must give back, whatever the bytes:
// the size it asked for, and opaque pixels (nothing above 24 bits).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "vcl/Graphics.h"

inline void ExpectSize(const vcl::Raster& r, int w, int h) {
    if (r.width != w || r.height != h || r.pixels.size() != size_t(w) * size_t(h)) std::abort();
    for (uint32_t p : r.pixels)
        if (p > 0xFFFFFF) std::abort();
}
