// The pictures that the test files of tools/ are made from, and how far
// one picture is from another: smooth or steep ones that show a wrong turn,
// crop or colour, whatever the coding loses.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tools/PictureSamples.h"
#include "vcl/Surface.h"

namespace testpictures {

using vcl::Raster;

// Smooth, so that lossy coding stays close, and unlike itself turned or
// mirrored: red grows to the right, green downwards.
inline Raster Gradient(int w, int h) {
    Raster r(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            r.at(x, y) = uint32_t(x * 255 / (w - 1)) << 16 | uint32_t(y * 255 / (h - 1)) << 8 | 0x50;
    return r;
}

// Grey, so that halving the chroma loses nothing, and steep: a picture
// off by a pixel either way is 5 or 3 steps off everywhere.
inline Raster Ramp(int w, int h) {
    Raster r(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) r.at(x, y) = 0x010101u * uint32_t(5 * x + 3 * y);
    return r;
}

inline DeepPicture DeepGradient(int w, int h) {
    DeepPicture picture(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            picture.at(x, y, 0) = uint16_t(x * 65535 / (w - 1));
            picture.at(x, y, 1) = uint16_t(y * 65535 / (h - 1));
            picture.at(x, y, 2) = uint16_t(0x5A3C + x * 7 + y * 3);  // the low byte differs from the high one
        }
    return picture;
}

// Four colours in quarters, and a fifth across the middle.
inline Raster Quarters(int w, int h) {
    Raster r(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            r.at(x, y) = y == h / 2 ? 0x202020 : (x < w / 2 ? 0xE01010 : 0x10C040) | (y < h / 2 ? 0 : 0x0000F0);
    return r;
}

inline std::vector<uint8_t> AlphaRamp(int w, int h) {
    std::vector<uint8_t> alpha;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) alpha.push_back(uint8_t((x + y) * 255 / (w + h - 2)));
    return alpha;
}

struct Difference {
    double mean = 0;  // over every channel of every pixel
    int worst = 0;
};

inline Difference Compared(const Raster& a, const Raster& b) {
    Difference d;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        for (int shift = 0; shift <= 16; shift += 8) {
            const int step = std::abs(int(a.pixels[i] >> shift & 0xFF) - int(b.pixels[i] >> shift & 0xFF));
            d.mean += step;
            d.worst = std::max(d.worst, step);
        }
    d.mean /= double(a.pixels.size() * 3);
    return d;
}

}  // namespace testpictures
