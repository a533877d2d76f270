/*
 * Encodes one solid picture for each entry of a list of names and colours, each with its format's
 * writer, and writes them into a folder. A further file, cut short, is written beside them but
 * left out of the list returned.
 */
#include "tools/FormatFolder.h"

#include <fstream>

#include "tools/BmpWriter.h"
#include "tools/GifWriter.h"
#include "tools/HeifWriter.h"
#include "tools/TiffWriter.h"
#include "tools/Truncated.h"
#include "tools/WebpWriter.h"
#include "PngFiles.h"

namespace testpictures {

namespace {

vcl::Raster Solid(uint32_t colour) { return vcl::Raster(640, 480, colour); }

}  // namespace

std::vector<FolderPicture> WriteEveryFormat(const std::filesystem::path& folder) {
    const std::vector<FolderPicture> pictures = {
        {"IMG_0001.HEIC", 0xE0A020}, {"phone.avif", 0x20A0E0}, {"web.webp", 0x40E040}, {"funny.gif", 0xE040C0},
        {"scan.tif", 0xC0C0C0},      {"old.bmp", 0x604020},    {"shot.png", 0x2040A0}, {"exported.jpg", 0xA02020},
    };
    // Matched to the list above by position alone: an entry added, removed or moved there needs
    // the same change here.
    const std::string files[] = {
        HeicGridFile(Solid(pictures[0].colour), {}, 256),
        AvifFile(Solid(pictures[1].colour), {}),
        WebpFile(Solid(pictures[2].colour)),
        GifFile({{Solid(pictures[3].colour)}}),
        TiffFile(Solid(pictures[4].colour), {}, {.compression = TiffCompression::Lzw}),
        BmpFile(Solid(pictures[5].colour)),
        testpng::Write(testpng::ImageOf(Solid(pictures[6].colour))),
        HeicFile(Solid(pictures[7].colour)),
    };
    // Makes missing parent folders too, and accepts a folder that already exists; files of the
    // same names are overwritten.
    std::filesystem::create_directories(folder);
    for (size_t i = 0; i < pictures.size(); ++i) std::ofstream(folder / pictures[i].name, std::ios::binary) << files[i];
    std::ofstream(folder / "cut.heic", std::ios::binary) << Truncated(HeicFile(Solid(0x808080)), 0.4);
    return pictures;
}

}  // namespace testpictures
