// Windows bitmap files of 24 bits a pixel, rows bottom up, as paint
// programs write them.
#pragma once

#include <cstdint>
#include <string>

#include "vcl/Surface.h"

namespace testpictures {

inline std::string BmpFile(const vcl::Raster& picture) {
    // Rows are padded to a multiple of four bytes, as the format demands: a width of 5 has 15
    // bytes of pixels and a stride of 16.
    const uint32_t stride = (uint32_t(picture.width) * 3 + 3) / 4 * 4;
    const uint32_t size = 54 + stride * uint32_t(picture.height);
    // The zeros stand for the row padding and for the header fields that are not set below,
    // compression among them.
    std::string file(size, '\0');
    const auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) file[at + size_t(i)] = char(v >> (8 * i) & 0xFF);
    };
    file[0] = 'B', file[1] = 'M';
    put32(2, size), put32(10, 54), put32(14, 40), put32(18, uint32_t(picture.width));
    put32(22, uint32_t(picture.height));
    file[26] = 1, file[28] = 24;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            // A positive height in the header means bottom up, so y = 0 takes the picture's last
            // row.
            const uint32_t pixel = picture.at(x, picture.height - 1 - y);
            const size_t at = 54 + size_t(y) * stride + size_t(x) * 3;
            file[at] = char(pixel & 0xFF), file[at + 1] = char(pixel >> 8 & 0xFF), file[at + 2] = char(pixel >> 16);
        }
    return file;
}

}  // namespace testpictures
