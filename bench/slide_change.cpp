// bench_slide_change: what a slide change costs, against reference programs
// run on the same file in the same run.
//
//   bench_slide_change PHOTO.jpg SMALL.jpg PORTRAIT.jpg RUNS
//   bench_slide_change --once PHOTO.jpg   one slide change, for a profiler
//   bench_slide_change --turn PHOTO.jpg PORTRAIT.jpg RUNS   the turn's figure alone
//
// PHOTO is a large photo-like JPEG (6000 x 4000), SMALL a 640 x 480 one,
// PORTRAIT the photo turned a quarter clockwise without loss (jpegtran
// -rotate 90). A slide change is: the picture loaded from its file (header
// only), then its first draw onto a 1920 x 1080 screen (scaled decoding,
// resampling, copy). PHOTO is also shown as a portrait photo comes from a
// camera, its bytes as stored with an Exif tag that turns them upright, and
// timed against PORTRAIT. PHOTO is also shown as the show places it: a
// 640 x 480 picture at the stored scaling fills the screen, so a photo is
// drawn many times the screen's size and only the part on the screen is
// decoded. Figures are medians of RUNS runs of wall-clock time.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "BenchTools.h"
#include "TestPictures.h"
#include "backends/headless/Machine.h"
#include "rtl/SysUtils.h"
#include "vcl/Graphics.h"
#include "vcl/Resampler.h"
#include "vcl/System.h"
#include "vcl/JpegCodec.h"

namespace {

using namespace bench;

// The show's first draw of a freshly loaded slide, stretched over the screen.
void SlideChange(const std::string& path, vcl::Raster& screen) {
    vcl::TPicture picture;
    picture.LoadFromFile(path);
    vcl::RasterSurface surface(screen);
    vcl::TCanvas canvas(&surface);
    canvas.StretchDraw(vcl::Rect(0, 0, kScreenWidth, kScreenHeight), *picture.Graphic());
}

// The show's own slide change: the picture loaded, then drawn where the
// show places it.
void PlacedSlideChange(const std::string& path, int scaling, vcl::Raster& screen) {
    vcl::TPicture picture;
    picture.LoadFromFile(path);
    vcl::RasterSurface surface(screen);
    vcl::TCanvas canvas(&surface);
    canvas.StretchDraw(PlacedOnScreen(picture.Width(), picture.Height(), scaling), *picture.Graphic());
}

void SlideFigures(const std::string& hostPhoto, int runs) {
    const std::string photo = "C:\\bench\\photo.jpg", small = "C:\\bench\\small.jpg";
    const vcl::JpegHeader header = vcl::ReadJpegHeader(vcl::ReadWholeFile(photo));
    vcl::Raster screen(kScreenWidth, kScreenHeight);

    const std::vector<double> medians = MediansInTurn(
        runs, {[&] { SlideChange(photo, screen); }, Program({"djpeg", "-outfile", "/dev/null", hostPhoto}),
               Program({"vipsthumbnail", hostPhoto, "-s", "1920x1080", "-o", "/tmp/zarp-bench-thumb.jpg"}),
               Program({"djpeg", "-scale", "1/8", "-outfile", "/dev/null", hostPhoto}),
               [&] { PlacedSlideChange(photo, 100, screen); }, [&] { PlacedSlideChange(photo, 50, screen); }});
    const double ours = medians[0], djpeg = medians[1], thumb = medians[2], floor = medians[3];
    std::printf("Slide change, %dx%d JPEG onto %dx%d (median of %d):\n", header.width, header.height, kScreenWidth,
                kScreenHeight, runs);
    std::printf("  load + first draw                  %8.1f ms\n", ours * 1e3);
    std::printf("  (a) djpeg full decode              %8.1f ms\n", djpeg * 1e3);
    std::printf("  (b) vipsthumbnail to 1920x1080     %8.1f ms\n", thumb * 1e3);
    Verdict("against (a)", ours / djpeg, 1.0);
    Verdict("against (b)", ours / thumb, 0.15);
    // Every decode of the file reads all of its entropy-coded data; at 1/8
    // there is little else to do, so this bounds any way of showing it.
    std::printf("  djpeg at 1/8 (entropy decoding)    %8.1f ms   = %.3f of (b)\n", floor * 1e3, floor / thumb);
    for (const auto& [scaling, time] : {std::pair{100, medians[4]}, std::pair{50, medians[5]}}) {
        const vcl::TRect placed = PlacedOnScreen(header.width, header.height, scaling);
        std::printf("Slide change by the show's placement at scaling %d (drawn %dx%d, the screen its middle): %8.1f ms\n",
                    scaling, placed.Width(), placed.Height(), time * 1e3);
        Verdict("against (a)", time / djpeg, 1.0);
        Verdict("against (b)", time / thumb, 0.15);
        std::printf("  against djpeg at 1/8                      ratio %6.3f\n", time / floor);
    }

    const vcl::JpegScale scale = vcl::ChooseDecodeScale(header.width, header.height, kScreenWidth, kScreenHeight);
    const std::string bytes = vcl::ReadWholeFile(photo);
    vcl::Raster decoded;
    const double decode = Median(runs, [&] { decoded = vcl::DecodeJpeg(bytes, scale.eighths); });
    const double resample = Median(runs, [&] { vcl::Resample(decoded, kScreenWidth, kScreenHeight); });
    const double load = Median(runs, [&] {
        vcl::TPicture picture;
        picture.LoadFromFile(photo);
    });
    std::printf("  of which: load (file, header) %6.1f ms, decode at %d/8 (%dx%d) %6.1f ms, resample %6.1f ms\n",
                load * 1e3, scale.eighths, scale.width, scale.height, decode * 1e3, resample * 1e3);

    const double enlarge = Median(runs, [&] { SlideChange(small, screen); });
    std::printf("Slide change, 640x480 JPEG enlarged to %dx%d: %8.1f ms\n", kScreenWidth, kScreenHeight,
                enlarge * 1e3);

}

// A portrait photo as a camera writes it, stored on its side with the Exif
// tag that turns it upright, against the same picture stored upright.
void TurnFigures(int runs) {
    vcl::Raster screen(kScreenWidth, kScreenHeight);
    const std::vector<double> turns = MediansInTurn(
        runs, {[&] { SlideChange("C:\\bench\\portrait.jpg", screen); },
               [&] { SlideChange("C:\\bench\\turned.jpg", screen); }});
    std::printf("Slide change, the photo on its side turned upright by its Exif tag: %8.1f ms\n", turns[1] * 1e3);
    std::printf("  (c) the same picture stored upright           %8.1f ms\n", turns[0] * 1e3);
    Verdict("against (c)", turns[1] / turns[0], 1.05);
}

void ResampleFigures(int runs) {
    struct Case {
        int w, h;
    };
    std::printf("Resample alone, RGB raster to %dx%d (median of %d):\n", kScreenWidth, kScreenHeight, runs);
    for (Case c : {Case{6000, 4000}, Case{1600, 1200}, Case{2250, 1500}}) {
        vcl::Raster source(c.w, c.h);
        uint32_t seed = 12345;
        for (uint32_t& p : source.pixels) p = (seed = seed * 1664525u + 1013904223u) >> 8;
        const double t = Median(runs, [&] { vcl::Resample(source, kScreenWidth, kScreenHeight); });
        std::printf("  %5dx%-5d %8.1f ms\n", c.w, c.h, t * 1e3);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool once = argc == 3 && std::string(argv[1]) == "--once";
    const bool turnOnly = argc == 5 && std::string(argv[1]) == "--turn";
    if (argc != 5 && !once) {
        std::fprintf(stderr, "usage: bench_slide_change PHOTO.jpg SMALL.jpg PORTRAIT.jpg RUNS\n"
                             "       bench_slide_change --turn PHOTO.jpg PORTRAIT.jpg RUNS\n"
                             "       bench_slide_change --once PHOTO.jpg\n");
        return 2;
    }
    const int runs = once ? 1 : std::max(1, std::atoi(argv[4]));
    headless::Machine machine;
    machine.PutInPlace();
    // The show reads its slides through the machine, by Windows path.
    const auto hostRead = bench::HostFile;
    try {
        if (turnOnly) {
            machine.WriteFile("C:\\bench\\portrait.jpg", hostRead(argv[3]));
            machine.WriteFile("C:\\bench\\turned.jpg", testpics::WithOrientation(hostRead(argv[2]), 6));
            TurnFigures(runs);
            return 0;
        }
        machine.WriteFile("C:\\bench\\photo.jpg", hostRead(argv[once ? 2 : 1]));
        if (once) {
            vcl::Raster screen(kScreenWidth, kScreenHeight);
            SlideChange("C:\\bench\\photo.jpg", screen);
            return 0;
        }
        machine.WriteFile("C:\\bench\\small.jpg", hostRead(argv[2]));
        machine.WriteFile("C:\\bench\\portrait.jpg", hostRead(argv[3]));
        machine.WriteFile("C:\\bench\\turned.jpg", testpics::WithOrientation(hostRead(argv[1]), 6));
        SlideFigures(argv[1], runs);
        TurnFigures(runs);
        ResampleFigures(runs);
    } catch (const rtl::Exception& e) {
        std::fprintf(stderr, "%s: %s\n", e.ClassName(), e.what());
        return 1;
    }
    vcl::SetPlatform(nullptr, nullptr);
    return 0;
}
