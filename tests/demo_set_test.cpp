// The demo set as the build made it (build/demo, which dist/linux, the
// package and the Windows folders take): thirty slides that a normal show
// reads through each of the reader's paths, light enough to ship.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <jpeglib.h>

#include "tools/DemoSlides.h"
#include "vcl/JpegCodec.h"
#include "zarp/Locations.h"

namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Slide(size_t position) { return Slurp(fs::path(ZARP_DEMO_DIR) / zarp::SlideCatalogue[position]); }

// How the file is coded, as its frame header says: "baseline" or
// "progressive", and its colour: "4:2:0", "4:2:2", "4:4:4" or "grey".
struct Coding {
    std::string scans, colour;
};

Coding CodingOf(const std::string& file) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    errors.error_exit = [](j_common_ptr) { throw std::runtime_error("not a JPEG file"); };
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(file.data()), file.size());
    jpeg_read_header(&cinfo, TRUE);
    Coding coding{cinfo.progressive_mode ? "progressive" : "baseline", "other"};
    const jpeg_component_info& luma = cinfo.comp_info[0];
    if (cinfo.num_components == 1) coding.colour = "grey";
    else if (luma.h_samp_factor == 2 && luma.v_samp_factor == 2) coding.colour = "4:2:0";
    else if (luma.h_samp_factor == 2 && luma.v_samp_factor == 1) coding.colour = "4:2:2";
    else if (luma.h_samp_factor == 1 && luma.v_samp_factor == 1) coding.colour = "4:4:4";
    jpeg_destroy_decompress(&cinfo);
    return coding;
}

// The file without its Exif data, as a reader that ignores the tag sees it.
std::string WithoutExif(std::string file) {
    for (size_t at = 2; at + 4 <= file.size() && uint8_t(file[at]) == 0xFF;) {
        const size_t length = size_t(uint8_t(file[at + 2])) << 8 | uint8_t(file[at + 3]);
        if (uint8_t(file[at + 1]) == 0xE1) return file.erase(at, 2 + length);
        at += 2 + length;
    }
    return file;
}

// The mean difference per channel of two pictures of one size.
double MeanDifference(const vcl::Raster& a, const vcl::Raster& b) {
    double sum = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        for (int shift : {0, 8, 16})
            sum += std::abs(int((a.pixels[i] >> shift) & 0xFF) - int((b.pixels[i] >> shift) & 0xFF));
    return sum / (3.0 * double(a.pixels.size()));
}

TEST(DemoSet, AShowOfItReadsEveryKindOfFileTheShowTakes) {
    std::set<std::string> kinds;
    size_t bytes = 0;
    for (size_t p = 0; p < zarp::SlideCatalogue.size(); ++p) {
        SCOPED_TRACE(zarp::SlideCatalogue[p]);
        const std::string file = Slide(p);
        ASSERT_FALSE(file.empty());
        bytes += file.size();
        const Coding coding = CodingOf(file);
        kinds.insert(coding.scans);
        kinds.insert(coding.colour);
        const vcl::JpegHeader header = vcl::ReadJpegHeader(file);
        const int w = header.UprightWidth(), h = header.UprightHeight();
        kinds.insert(w >= h ? "landscape" : "portrait");
        if (w < 800 && h < 600) kinds.insert("smaller than 800 x 600");
        if (w > 1920 && h > 1080) kinds.insert("larger than 1920 x 1080");
        if (!header.orientation.AsStored()) kinds.insert("turned by its Exif tag");
    }
    for (const char* kind : {"baseline", "progressive", "4:2:0", "4:2:2", "4:4:4", "grey", "landscape", "portrait",
                             "smaller than 800 x 600", "larger than 1920 x 1080", "turned by its Exif tag"})
        EXPECT_TRUE(kinds.count(kind)) << "no slide is " << kind;
    EXPECT_FALSE(kinds.count("other"));
    // Twice what the set of numbered test cards that it replaced weighed.
    EXPECT_LT(bytes, 2u * 1189529u);
}

// Each slide is its scene at its size, as the program reads it; a slide
// stored on its side is the scene only when its tag is heeded.
TEST(DemoSet, EachSlideIsItsSceneUpright) {
    int turned = 0;
    for (size_t p = 0; p < zarp::SlideCatalogue.size(); ++p) {
        SCOPED_TRACE(zarp::SlideCatalogue[p]);
        const tools::DemoSlide& slide = tools::DemoSlides()[p];
        const std::string file = Slide(p);
        const vcl::Raster read = vcl::DecodeJpeg(file, 8);
        ASSERT_EQ(read.width, slide.width);
        ASSERT_EQ(read.height, slide.height);
        if (vcl::ReadJpegHeader(file).orientation.AsStored()) continue;
        ++turned;
        const vcl::Raster scene = tools::UprightPicture(slide);
        EXPECT_LT(MeanDifference(read, scene), 2.0);
        const vcl::Raster asStored = vcl::DecodeJpeg(WithoutExif(file), 8);
        EXPECT_TRUE(asStored.width != slide.width || MeanDifference(asStored, scene) > 20.0);
    }
    EXPECT_GT(turned, 0);
}

}  // namespace
