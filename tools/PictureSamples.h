// What the test pictures are made of beyond a Raster's 8-bit words:
// pictures of 16-bit samples, and alpha planes given beside a picture.
#pragma once

#include <cstdint>
#include <vector>

#include "vcl/Surface.h"

namespace testpictures {

// A picture of 16 bits a sample, red, green and blue a pixel, rows top
// down: what the files of more than 8 bits a sample are made from.
struct DeepPicture {
    DeepPicture(int w, int h) : width(w), height(h), samples(size_t(w) * size_t(h) * 3) {}
    int width, height;
    std::vector<uint16_t> samples;

    uint16_t& at(int x, int y, int c) { return samples[(size_t(y) * size_t(width) + size_t(x)) * 3 + size_t(c)]; }
    uint16_t at(int x, int y, int c) const {
        return samples[(size_t(y) * size_t(width) + size_t(x)) * 3 + size_t(c)];
    }
};

// A 16-bit sample rounded to 8 bits.
inline uint32_t To8(uint32_t sample) { return (sample * 255 + 32767) / 65535; }

// Each sample rounded to 8 bits: the picture that a reader shows.
inline vcl::Raster Rounded(const DeepPicture& picture) {
    vcl::Raster rounded(picture.width, picture.height);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            rounded.at(x, y) =
                To8(picture.at(x, y, 0)) << 16 | To8(picture.at(x, y, 1)) << 8 | To8(picture.at(x, y, 2));
    return rounded;
}

// The picture composited over black by its alpha plane (one byte a pixel,
// 255 opaque), as the readers show what is transparent.
inline vcl::Raster OverBlack(const vcl::Raster& picture, const std::vector<uint8_t>& alpha) {
    vcl::Raster shown = picture;
    for (size_t i = 0; i < shown.pixels.size(); ++i) {
        const uint32_t p = shown.pixels[i], a = alpha[i];
        const auto over = [a](uint32_t c) { return (c * a + 127) / 255; };
        shown.pixels[i] = over(p >> 16 & 0xFF) << 16 | over(p >> 8 & 0xFF) << 8 | over(p & 0xFF);
    }
    return shown;
}

}  // namespace testpictures
