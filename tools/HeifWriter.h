// HEIF and AVIF files: the pictures coded by libheif's encoders (x265,
// aom), the files laid out by our own box writer, with the properties and
// items that phones add to the primary image. A picture of an odd side is
// coded a pixel larger and cropped by a clap box; clap, irot and imir go
// on its alpha too, as libheif wants. Failures raise std::runtime_error;
// options out of range, std::invalid_argument.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/PictureSamples.h"
#include "vcl/Surface.h"

namespace testpictures {

// The imir box: which sides of the picture swap. Its one bit, first
// described as an axis and read both ways, is read as the format's later
// text, phones and libheif read it: 0 top and bottom, 1 left and right.
enum class Mirror {
    Unmirrored,
    TopBottom,  // 0
    LeftRight,  // 1
};

// A colr box of type nclx: ITU-T H.273 code points, sRGB's by default.
// Its matrix and range are those that libheif 1.15's encoders code the
// samples with, whatever they are asked: BT.601 (6), full range.
struct Nclx {
    uint16_t primaries = 1;  // 1 BT.709 (sRGB's), 12 Display P3
    uint16_t transfer = 13;  // 13 sRGB
};

// What the primary image carries besides its coded picture.
struct HeifOptions {
    int quality = 90;
    int rotation = 0;  // irot: degrees anticlockwise (0, 90, 180, 270), applied first; 0 writes none
    Mirror mirror = Mirror::Unmirrored;  // imir, applied after the rotation
    int exifOrientation = 0;  // an Exif item with this Orientation tag (1..8), whatever irot and imir say; 0: none
    std::string iccProfile;  // a colr box of type prof; empty writes none
    std::optional<Nclx> nclx;  // a colr box of type nclx; none when empty
};

// One HEVC image of 8 bits a sample, chroma 4:2:0.
std::string HeicFile(const vcl::Raster& picture, const HeifOptions& options = {});

// One HEVC image of 10 bits a sample, rounded from the picture's 16.
// libheif 1.15 refuses to mirror it.
std::string Heic10File(const DeepPicture& picture, const HeifOptions& options = {});

// One AV1 image of 8 bits a sample, chroma 4:2:0, with an alpha plane
// (one byte a pixel, 255 opaque) in an auxiliary image; none when `alpha`
// is empty.
std::string AvifFile(const vcl::Raster& picture, const std::vector<uint8_t>& alpha, const HeifOptions& options = {});

// The picture as phones write it: cut into tileSize x tileSize HEVC images
// (an even side), the last row and column padded with their edge pixels,
// under a grid item whose output size crops the padding.
std::string HeicGridFile(const vcl::Raster& picture, const HeifOptions& options = {}, int tileSize = 512);

// What a reader shows of a stored picture: turned and mirrored as irot
// and imir say (the Exif orientation not applied).
vcl::Raster HeifShown(const vcl::Raster& stored, const HeifOptions& options);

}  // namespace testpictures
