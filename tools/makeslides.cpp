// makeslides: writes the demo set (the slides of tools/DemoSlides and the
// preview bitmap), or single pictures for benchmarks.
//
//   makeslides FOLDER                       the thirty slides a.jpg .. zd.jpg and cpl.bmp
//   makeslides --photo W H FILE.jpg         a photo-like picture (4:2:0, quality 90)
//   makeslides --solid W H RRGGBB FILE.jpg  one colour (4:4:4, quality 100)
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "rtl/SysUtils.h"
#include "vcl/Graphics.h"
#include "vcl/JpegCodec.h"
#include "tools/DemoSlides.h"
#include "tools/JpegWriter.h"
#include "zarp/Locations.h"

using vcl::Raster;

namespace {

// ------------------------------------------------------------------ colour

struct Rgb {
    // Nominal range 0 to 1; sums and blends may leave it, since clamping waits until Pixel.
    double r, g, b;
};

// t is not clamped, so a value outside 0 to 1 runs past the end colours; callers bound it where
// that would show.
Rgb Mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// Packs to 0xRRGGBB, rounding to nearest: 0.5 gives 127.5, hence 128 or 0x80.
uint32_t Pixel(Rgb c) {
    auto channel = [](double v) { return uint32_t(std::clamp(int(std::lround(v * 255.0)), 0, 255)); };
    return channel(c.r) << 16 | channel(c.g) << 8 | channel(c.b);
}

// -------------------------------------------------------------------- text

// The text as drawn by the form layer's own small font, cut to its ink.
Raster TextMask(const std::string& text) {
    // Six pixels of width per character, so "zarp" gets a 24 x 10 sheet, cleared to 0 so that a
    // nonzero pixel means ink.
    Raster cells(int(text.size()) * 6, 10, 0);
    vcl::RasterSurface surface(cells);
    vcl::TFont font;
    font.Height = -10;
    font.Color = vcl::clWhite;
    surface.TextOut(0, 0, text, font, vcl::clBlack);
    // The box starts inside out, so the first ink pixel sets all four edges; right stays -1 if
    // there is no ink.
    int left = cells.width, right = -1, top = cells.height, bottom = -1;
    for (int y = 0; y < cells.height; ++y)
        for (int x = 0; x < cells.width; ++x)
            if (cells.at(x, y)) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    if (right < 0) return Raster();
    // Rect excludes its right and bottom edges, hence the + 1 on the last ink column and row.
    return vcl::RasterSurface(cells).GetRaster(vcl::Rect(left, top, right + 1, bottom + 1));
}

// Stamps the mask, each dot scale x scale pixels, centred on cx with its top at y.
void Stamp(Raster& picture, const Raster& mask, int cx, int y, int scale, uint32_t color) {
    vcl::RasterSurface surface(picture);
    const int left = cx - mask.width * scale / 2;
    // Rasters hold 0xRRGGBB but TColor has red in the low byte, so red and blue swap: 0x123456
    // becomes 0x563412.
    const vcl::TColor tcolor = ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
    for (int my = 0; my < mask.height; ++my)
        for (int mx = 0; mx < mask.width; ++mx)
            if (mask.at(mx, my))
                surface.FillRect(vcl::Rect(left + mx * scale, y + my * scale, left + (mx + 1) * scale,
                                           y + (my + 1) * scale),
                                 tcolor);
}

// The dark copy must go first, or it would cover the letters. Its offset grows with scale: 1 pixel
// at scale 3, 2 at scale 12.
void Label(Raster& picture, const std::string& text, int cx, int y, int scale, uint32_t color) {
    const Raster mask = TextMask(text);
    const int shadow = std::max(1, scale / 6);
    Stamp(picture, mask, cx + shadow, y + shadow, scale, 0x101010);
    Stamp(picture, mask, cx, y, scale, color);
}

// ----------------------------------------------------------- the preview

// 152 x 112: sky, sun, hills, a lake and the word zarp.
Raster PreviewPicture() {
    const int w = 152, h = 112;
    Raster picture(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double u = double(x) / w, v = double(y) / h;
            // Below v = 0.6 the blend would overshoot, but the far hills begin at 0.60 or higher
            // up the picture and paint over that part.
            Rgb c = Mix({0.35, 0.60, 0.95}, {0.95, 0.85, 0.70}, v / 0.6);
            if (std::hypot(x - 112.0, y - 28.0) < 12.0) c = {1.0, 0.86, 0.35};
            const double far = 0.52 + 0.08 * std::sin(u * 9.0 + 1.0);
            const double near = 0.66 + 0.06 * std::sin(u * 5.0 + 3.5);
            // Later layers overwrite earlier ones, so the order runs from back to front: sky, sun,
            // far hills, near hills, lake.
            if (v > far) c = Mix({0.30, 0.55, 0.40}, {0.20, 0.40, 0.30}, (v - far) * 4);
            if (v > near) c = Mix({0.35, 0.70, 0.25}, {0.20, 0.50, 0.15}, (v - near) * 3);
            // An ellipse with half-axes 38 and 8 about (52, 98). It spans y 90 to 106, so the
            // blend runs from 0 to 1, with 0.5 at y = 98.
            if (std::hypot((x - 52.0) / 38.0, (y - 98.0) / 8.0) < 1.0) c = Mix({0.55, 0.78, 0.98}, {0.25, 0.45, 0.80}, (y - 90.0) / 16.0);
            picture.at(x, y) = Pixel(c);
        }
    Label(picture, "zarp", 48, 14, 3, 0xFFFFFF);
    return picture;
}

// ------------------------------------------------------------ benchmarks

Raster PhotoPicture(int w, int h) {
    Raster picture(w, h);
    // A fixed seed makes each run give the same picture. It must not be zero, as the xorshift
    // below would then stay at zero.
    uint32_t seed = 0x2545F491;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
            const double u = double(x) / w, v = double(y) / h;
            // Low byte to about -0.03 to +0.03, or some 8 levels of 255 either way.
            const double grain = (int(seed & 0xFF) - 128) / 255.0 * 0.06;
            const double detail = 0.08 * std::sin(x * 0.9) * std::sin(y * 0.7);
            Rgb c = Mix({0.20, 0.35, 0.60}, {0.90, 0.65, 0.35}, v);
            // The edge waves around v = 0.55, and the blend completes within a sixth of the height
            // below it; the clamp keeps both sides at their pure colours.
            c = Mix(c, {0.15, 0.45, 0.20}, std::clamp((v - 0.55 - 0.1 * std::sin(u * 12.0)) * 6.0, 0.0, 1.0));
            // The h / w factor measures both axes in picture widths, so the disc stays round in
            // any shape; at w = 1000 its radius is 80 pixels.
            if (std::hypot(u - 0.7, (v - 0.3) * h / w) < 0.08) c = {0.98, 0.90, 0.60};
            picture.at(x, y) = Pixel({c.r + grain + detail, c.g + grain + detail, c.b + grain - detail});
        }
    return picture;
}

// ------------------------------------------------------------------ files

bool WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // Closing flushes the buffer, so the test below also catches errors in the last write as well
    // as a failed open.
    out.close();
    if (!out) std::fprintf(stderr, "makeslides: cannot write %s\n", path.c_str());
    return bool(out);
}

// 24 bits per pixel, bottom-up, no compression.
std::string BitmapFile(const Raster& picture) {
    // Rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes 16.
    const uint32_t stride = (uint32_t(picture.width) * 3 + 3) / 4 * 4;
    const uint32_t dataSize = stride * uint32_t(picture.height), offset = 14 + 40;
    // Zero fill supplies the row padding and the header fields not set below, among them
    // compression, where 0 means none.
    std::string file(offset + dataSize, '\0');
    // Stores the low byte first, whatever the byte order of the host.
    auto put = [&](size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) file[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    file[0] = 'B', file[1] = 'M';
    put(2, offset + dataSize, 4);
    put(10, offset, 4);
    put(14, 40, 4);
    put(18, uint32_t(picture.width), 4);
    // A positive height declares the rows bottom-up, which the row flip in the pixel loop must
    // match.
    put(22, uint32_t(picture.height), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, dataSize, 4);
    put(38, 2835, 4);  // 72 dpi
    put(42, 2835, 4);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const uint32_t p = picture.at(x, y);
            const size_t at = offset + size_t(picture.height - 1 - y) * stride + size_t(x) * 3;
            put(at, p & 0xFFFFFF, 3);  // blue, green, red
        }
    return file;
}

bool WriteDemoSet(const std::string& folder) {
    // An empty folder name leaves the prefix empty, so files go to the current directory.
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    // Names and slides are paired by index, so both lists must keep the same order. The first
    // failure stops the run and leaves earlier files in place.
    for (size_t p = 0; p < zarp::SlideCatalogue.size(); ++p)
        if (!WriteFile(prefix + zarp::SlideCatalogue[p], tools::SlideFile(tools::DemoSlides()[p]))) return false;
    return WriteFile(prefix + zarp::PreviewBitmap, BitmapFile(PreviewPicture()));
}

// Sets side only on success. Trailing characters such as "12x" are refused.
bool ParseSide(const char* text, int& side) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || v < 1 || v > vcl::MaxPictureSide) return false;
    side = int(v);
    return true;
}

// The digit check comes first, so stoul sees exactly six hex digits and cannot throw or accept a
// sign or "0x".
bool ParseColor(const std::string& text, uint32_t& color) {
    if (text.size() != 6 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
    color = uint32_t(std::stoul(text, nullptr, 16));
    return true;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: makeslides FOLDER\n"
                 "       makeslides --photo W H FILE.jpg\n"
                 "       makeslides --solid W H RRGGBB FILE.jpg\n");
    return 2;
}

int Run(const std::vector<std::string>& args) {
    // A lone argument starting with "--" is not taken as a folder and falls through to the usage
    // text.
    if (args.size() == 1 && args[0].rfind("--", 0) != 0) return WriteDemoSet(args[0]) ? 0 : 1;
    const bool photo = args.size() == 4 && args[0] == "--photo", solid = args.size() == 5 && args[0] == "--solid";
    if (!photo && !solid) return Usage();
    int w = 0, h = 0;
    uint32_t color = 0;
    // Both sides are parsed before they are multiplied, and in 64 bits so that the product cannot
    // overflow an int.
    if (!ParseSide(args[1].c_str(), w) || !ParseSide(args[2].c_str(), h) || int64_t(w) * h > vcl::MaxPicturePixels ||
        (solid && !ParseColor(args[3], color)))
        return Usage();
    // The last argument selects 4:2:0 chroma when true and 4:4:4 when false.
    const std::string bytes =
        photo ? tools::EncodeJpeg(PhotoPicture(w, h), 90, true) : tools::EncodeJpeg(Raster(w, h, color), 100, false);
    return WriteFile(args.back(), bytes) ? 0 : 1;
}

}  // namespace

// Exit codes: 0 for success, 1 for a failed write or a caught exception, 2 for bad arguments.
int main(int argc, char** argv) {
    try {
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const rtl::Exception& e) {
        std::fprintf(stderr, "makeslides: %s\n", e.Message().c_str());
        return 1;
    }
}
