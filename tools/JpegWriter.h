// Writing JPEG files, which the program itself never does: for the demo
// slides, the fuzzers' seeds, the tests' pictures and the benchmarks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vcl/Surface.h"

namespace tools {

// How a file lays out its coded data: one scan of every component
// (baseline), the usual progressive series of scans, or one baseline scan
// for each component.
enum class JpegScans { One, Progressive, EachComponentApart };

// JPEG of the picture; quality 1..100, chroma halved both ways (4:2:0) or
// kept (4:4:4). A failure raises EJPEG.
std::string EncodeJpeg(const vcl::Raster& picture, int quality, bool halveChroma,
                       JpegScans scans = JpegScans::One);

// The colours as a file stores them.
enum class JpegColours { Grey, YCbCr, Cmyk, Ycck };

// A width x height JPEG of one colour given as raw samples, which a
// Raster cannot hold: one (grey), three (red, green, blue) or four (CMYK
// inks as libjpeg takes them), stored as `stored` says.
std::string EncodeUniformJpeg(int width, int height, const std::vector<uint8_t>& samples, JpegColours stored,
                              int quality, bool halveChroma, JpegScans scans = JpegScans::One);

// How the colour of a picture is kept beside its brightness: halved both
// ways (4:2:0), halved across (4:2:2), whole (4:4:4), or not at all (a
// greyscale file of one component).
enum class Chroma { Halved, HalvedAcross, Whole, Grey };

// A file as cameras and editors write them.
struct JpegOptions {
    int quality = 85;  // 1..100
    Chroma chroma = Chroma::Halved;
    bool progressive = false;
    // The Exif Orientation tag (1..8) that says how the stored picture is
    // turned upright, written in an APP1 segment in place of the JFIF one;
    // 0 writes no Exif data.
    int orientation = 0;
};

// The Exif data of a picture that says only how it is turned, as an APP1
// segment holds it: the signature "Exif\0\0", a little-endian TIFF header,
// one image directory holding the Orientation tag (a SHORT), and no next
// directory. The other formats' writers take it from here too.
std::string OrientationExif(int orientation);

// The picture written with those options, its Huffman tables made for it.
// A failure raises EJPEG.
std::string EncodeJpeg(const vcl::Raster& picture, const JpegOptions& options);

}  // namespace tools
