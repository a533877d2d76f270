// PNG files made on the spot for tests, written by libpng's own writer,
// the picture each should show, and edits at the level of chunks that add,
// damage or replace what a file holds.
#pragma once

#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "vcl/Surface.h"

namespace testpng {

// A picture as a PNG file stores it: its samples, `Channels()` a pixel,
// rows top down (palette indexes for a palette picture), at `bitDepth`.
struct Image {
    Image(int w, int h, int type, int depth) : width(w), height(h), colorType(type), bitDepth(depth) {}
    int width, height;
    int colorType;
    int bitDepth;
    bool interlaced = false;
    std::vector<uint16_t> samples;
    std::vector<png_color> palette;
    std::vector<uint8_t> paletteAlpha;  // the tRNS chunk of a palette picture
    std::vector<uint16_t> transparent;  // the tRNS chunk of a grey or RGB one: the sample(s) shown clear

    int Channels() const {
        switch (colorType) {
            case PNG_COLOR_TYPE_GRAY: case PNG_COLOR_TYPE_PALETTE: return 1;
            case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
            case PNG_COLOR_TYPE_RGB: return 3;
            default: return 4;
        }
    }
    uint16_t Sample(int x, int y, int c) const {
        return samples[(size_t(y) * size_t(width) + size_t(x)) * size_t(Channels()) + size_t(c)];
    }
};

// Samples that differ from pixel to pixel and use the whole range of the
// depth (palette indexes: the whole palette).
inline Image Noise(int width, int height, int colorType, int bitDepth, uint32_t seed = 1) {
    Image image{width, height, colorType, bitDepth};
    const uint32_t top = (1u << bitDepth) - 1;
    image.samples.resize(size_t(width) * size_t(height) * size_t(image.Channels()));
    for (uint16_t& sample : image.samples) sample = uint16_t(((seed = seed * 1664525u + 1013904223u) >> 8) % (top + 1));
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        for (uint32_t i = 0; i <= top; ++i)
            image.palette.push_back({png_byte(i * 53 + 7), png_byte(i * 101 + 3), png_byte(255 - i * 29)});
    return image;
}

// An RGB picture of 8 bits a channel with the raster's pixels.
inline Image ImageOf(const vcl::Raster& picture) {
    Image image{picture.width, picture.height, PNG_COLOR_TYPE_RGB, 8};
    for (uint32_t p : picture.pixels)
        image.samples.insert(image.samples.end(), {uint16_t(p >> 16 & 0xFF), uint16_t(p >> 8 & 0xFF), uint16_t(p & 0xFF)});
    return image;
}

// Written by libpng: rows packed as the depth says, 16-bit samples high
// byte first; interlaced by libpng's writer when asked.
inline std::string Write(const Image& image) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::string out;
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, size_t size) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), size);
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), image.bitDepth, image.colorType,
                 image.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!image.palette.empty()) png_set_PLTE(png, info, image.palette.data(), int(image.palette.size()));
    png_color_16 clear{};
    if (!image.transparent.empty()) {
        clear.gray = clear.red = image.transparent[0];
        if (image.transparent.size() == 3) clear.green = image.transparent[1], clear.blue = image.transparent[2];
    }
    if (!image.paletteAlpha.empty() || !image.transparent.empty())
        png_set_tRNS(png, info, image.paletteAlpha.data(), int(image.paletteAlpha.size()), &clear);

    const size_t rowBytes = (size_t(image.width) * size_t(image.Channels()) * size_t(image.bitDepth) + 7) / 8;
    std::vector<std::vector<png_byte>> rows(size_t(image.height), std::vector<png_byte>(rowBytes, 0));
    for (int y = 0; y < image.height; ++y) {
        size_t bit = 0;
        for (int x = 0; x < image.width; ++x)
            for (int c = 0; c < image.Channels(); ++c, bit += size_t(image.bitDepth)) {
                const uint16_t v = image.Sample(x, y, c);
                png_byte* row = rows[size_t(y)].data();
                if (image.bitDepth == 16)
                    row[bit / 8] = png_byte(v >> 8), row[bit / 8 + 1] = png_byte(v);
                else
                    row[bit / 8] |= png_byte(v << (8 - image.bitDepth - int(bit % 8)));
            }
    }
    std::vector<png_bytep> pointers;
    for (auto& row : rows) pointers.push_back(row.data());
    png_set_rows(png, info, pointers.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A sample of that depth widened to 8 bits, rounded.
inline uint32_t To8(uint32_t v, int depth) { return (v * 255 + ((1u << depth) - 1) / 2) / ((1u << depth) - 1); }

// The picture that the file shows: 8 bits a channel, composited over black.
inline vcl::Raster Shown(const Image& image) {
    vcl::Raster shown(image.width, image.height);
    const int depth = image.bitDepth;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            uint32_t r, g, b, a = 255;
            const auto s = [&](int c) { return image.Sample(x, y, c); };
            switch (image.colorType) {
                case PNG_COLOR_TYPE_PALETTE: {
                    const png_color& colour = image.palette[s(0)];
                    r = colour.red, g = colour.green, b = colour.blue;
                    if (s(0) < image.paletteAlpha.size()) a = image.paletteAlpha[s(0)];
                    break;
                }
                case PNG_COLOR_TYPE_GRAY:
                case PNG_COLOR_TYPE_GRAY_ALPHA:
                    r = g = b = To8(s(0), depth);
                    if (image.colorType == PNG_COLOR_TYPE_GRAY_ALPHA) a = To8(s(1), depth);
                    if (!image.transparent.empty() && s(0) == image.transparent[0]) a = 0;
                    break;
                default:
                    r = To8(s(0), depth), g = To8(s(1), depth), b = To8(s(2), depth);
                    if (image.colorType == PNG_COLOR_TYPE_RGB_ALPHA) a = To8(s(3), depth);
                    if (!image.transparent.empty() && s(0) == image.transparent[0] && s(1) == image.transparent[1] &&
                        s(2) == image.transparent[2])
                        a = 0;
            }
            const auto over = [a](uint32_t c) { return (c * a + 127) / 255; };
            shown.at(x, y) = over(r) << 16 | over(g) << 8 | over(b);
        }
    return shown;
}

// ---- chunks

inline void PutBigEndian(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += char((value >> shift) & 0xFF);
}

inline uint32_t BigEndianAt(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = value << 8 | uint8_t(bytes[at + i]);
    return value;
}

inline uint32_t CrcOf(const std::string& typeAndData) {
    return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typeAndData.data()), uInt(typeAndData.size())));
}

// A chunk: its length, type, data and CRC; `claimedLength` when the length
// field is to say otherwise.
inline std::string Chunk(const std::string& type, const std::string& data, int64_t claimedLength = -1) {
    std::string chunk;
    PutBigEndian(chunk, uint32_t(claimedLength >= 0 ? claimedLength : int64_t(data.size())));
    chunk += type + data;
    PutBigEndian(chunk, CrcOf(type + data));
    return chunk;
}

// Where the first chunk of that type starts in the file.
inline size_t ChunkAt(const std::string& png, const std::string& type) {
    for (size_t at = 8; at + 8 <= png.size(); at += 12 + BigEndianAt(png, at))
        if (png.compare(at + 4, 4, type) == 0) return at;
    throw std::invalid_argument("no " + type + " chunk");
}

inline std::string Inserted(const std::string& png, const std::string& beforeType, const std::string& chunk) {
    const size_t at = ChunkAt(png, beforeType);
    return png.substr(0, at) + chunk + png.substr(at);
}

inline std::string Removed(const std::string& png, const std::string& type) {
    const size_t at = ChunkAt(png, type);
    return png.substr(0, at) + png.substr(at + 12 + BigEndianAt(png, at));
}

// The first chunk of that type with its data changed by `edit`, its length
// and CRC made right again.
template <class Edit>
std::string Edited(const std::string& png, const std::string& type, Edit edit) {
    const size_t at = ChunkAt(png, type), length = BigEndianAt(png, at);
    std::string data = png.substr(at + 8, length);
    edit(data);
    return png.substr(0, at) + Chunk(type, data) + png.substr(at + 12 + length);
}

// The first chunk of that type with a wrong CRC.
inline std::string WithBadCrc(std::string png, const std::string& type) {
    const size_t crcAt = ChunkAt(png, type) + 8 + BigEndianAt(png, ChunkAt(png, type));
    png[crcAt] = char(png[crcAt] ^ 0x01);
    return png;
}

// The same file claiming another size in its header.
inline std::string ClaimingSize(const std::string& png, uint32_t width, uint32_t height) {
    return Edited(png, "IHDR", [&](std::string& data) {
        std::string size;
        PutBigEndian(size, width);
        PutBigEndian(size, height);
        data.replace(0, 8, size);
    });
}

}  // namespace testpng
