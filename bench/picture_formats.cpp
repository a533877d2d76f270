// bench_picture_formats: a folder's photo in the formats that phones and
// the web write, from its file to the slide on a 1920 x 1080 screen, against
// each format's own reference decoder writing raw pixels, timed in turn in
// the same run (no encoder's time in the reference).
//
//   bench_picture_formats --make PHOTO.jpg FOLDER   writes FOLDER/photo.heic
//       (a grid of 512 x 512 HEVC tiles, as phones write), photo.avif and
//       photo.webp from the photo
//   bench_picture_formats FOLDER RUNS               the figures, medians of RUNS
//   bench_picture_formats --once FILE SCALING       one slide, for a profiler
//
// Each photo is drawn as the show places it: (a) at a scaling that shows it
// whole (15 %: 1815 x 1021), (b) at the default 100 %, where it is drawn
// three times the screen's size and only its middle is on the screen.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "BenchTools.h"
#include "backends/headless/Machine.h"
#include "rtl/SysUtils.h"
#include "tools/HeifWriter.h"
#include "tools/WebpWriter.h"
#include "vcl/Graphics.h"
#include "vcl/JpegCodec.h"
#include "vcl/RasterSurface.h"

namespace {

using namespace bench;

constexpr int kWholeScaling = 15, kDefaultScaling = 100;

void Make(const std::string& photo, const std::string& folder) {
    const vcl::Raster picture = vcl::DecodeJpeg(HostFile(photo), 8);
    const auto write = [&](const char* name, const std::string& bytes) {
        std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
        std::printf("%s/%s: %dx%d, %.1f MB\n", folder.c_str(), name, picture.width, picture.height,
                    double(bytes.size()) / (1 << 20));
    };
    write("photo.heic", testpictures::HeicGridFile(picture, {.quality = 60}));
    write("photo.avif", testpictures::AvifFile(picture, {}, {.quality = 60}));
    write("photo.webp", testpictures::WebpFile(picture, {}, {.quality = 80}));
}

// The folder show's slide change: the file read by what it holds, then
// drawn where the show places it.
void SlideChange(const std::string& path, int scaling, vcl::Raster& screen) {
    vcl::TPicture picture;
    picture.Assign(vcl::ReadPictureFile(path));
    vcl::RasterSurface surface(screen);
    vcl::TCanvas canvas(&surface);
    canvas.StretchDraw(PlacedOnScreen(picture.Width(), picture.Height(), scaling), *picture.Graphic());
}

struct Format {
    const char* file;
    std::vector<std::string> reference;  // the host file's path is put after it
    const char* referenceName;
    std::vector<std::string> after;
};

void Figures(const std::string& folder, int runs) {
    const Format formats[] = {
        {"photo.heic", {"heif-convert", "--quiet"}, "heif-convert to .y4m", {"/tmp/zarp-bench-picture.y4m"}},
        {"photo.avif", {"heif-convert", "--quiet"}, "heif-convert to .y4m", {"/tmp/zarp-bench-picture.y4m"}},
        {"photo.webp", {"dwebp", "-quiet"}, "dwebp -pam", {"-pam", "-o", "/tmp/zarp-bench-picture.pam"}},
    };
    vcl::Raster screen(kScreenWidth, kScreenHeight);
    std::printf("A folder's photo to the slide on a %dx%d screen (median of %d):\n", kScreenWidth, kScreenHeight, runs);
    for (const Format& format : formats) {
        const std::string host = folder + "/" + format.file, path = std::string("C:\\bench\\") + format.file;
        std::vector<std::string> reference = format.reference;
        reference.push_back(host);
        reference.insert(reference.end(), format.after.begin(), format.after.end());
        const std::vector<double> medians = MediansInTurn(
            runs, {Program(reference), [&] { SlideChange(path, kWholeScaling, screen); },
                   [&] { SlideChange(path, kDefaultScaling, screen); }});
        std::printf("%s:\n  reference: %-22s %8.1f ms\n", format.file, format.referenceName, medians[0] * 1e3);
        std::printf("  (a) whole, at %d %%               %8.1f ms\n", kWholeScaling, medians[1] * 1e3);
        Verdict("(a) against the reference", medians[1] / medians[0], 1.0);
        std::printf("  (b) its middle, at %d %%          %8.1f ms\n", kDefaultScaling, medians[2] * 1e3);
        Verdict("(b) against the reference", medians[2] / medians[0], 1.0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (argc == 4 && mode == "--make") {
        Make(argv[2], argv[3]);
        return 0;
    }
    if (argc != 3 && !(argc == 4 && mode == "--once")) {
        std::fprintf(stderr, "usage: bench_picture_formats --make PHOTO.jpg FOLDER\n"
                             "       bench_picture_formats FOLDER RUNS\n"
                             "       bench_picture_formats --once FILE SCALING\n");
        return 2;
    }
    headless::Machine machine;
    machine.PutInPlace();
    try {
        if (mode == "--once") {
            machine.WriteFile("C:\\bench\\once", HostFile(argv[2]));
            vcl::Raster screen(kScreenWidth, kScreenHeight);
            SlideChange("C:\\bench\\once", std::atoi(argv[3]), screen);
        } else {
            for (const char* name : {"photo.heic", "photo.avif", "photo.webp"})
                machine.WriteFile(std::string("C:\\bench\\") + name, HostFile(std::string(argv[1]) + "/" + name));
            Figures(argv[1], std::max(1, std::atoi(argv[2])));
        }
    } catch (const rtl::Exception& e) {
        std::fprintf(stderr, "%s: %s (%s)\n", e.ClassName(), e.what(), e.Detail().c_str());
        return 1;
    }
    vcl::SetPlatform(nullptr, nullptr);
    return 0;
}
