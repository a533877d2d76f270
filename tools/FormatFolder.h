// A folder as people keep one: a picture of every format that the show
// reads, each all one colour, and one cut short; for the end-to-end tests
// of the programs (Linux, and Windows under Wine, through makepictures).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testpictures {

struct FolderPicture {
    std::string name;
    uint32_t colour;  // 0xRRGGBB
};

// Writes into the folder, 640 x 480 each: a HEIC in tiles as phones write
// it, an AVIF, a WebP, a GIF, a TIFF, a BMP, a PNG, a HEIC that an export
// named .jpg, and "cut.heic", a HEIC cut short. Gives the ones to be shown.
std::vector<FolderPicture> WriteEveryFormat(const std::filesystem::path& folder);

}  // namespace testpictures
