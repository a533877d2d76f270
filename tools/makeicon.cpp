// makeicon: draws the program's icon and writes it as a Windows icon file
// in the sizes Windows asks for: 16, 24, 32, 48 and 256 pixels, 32 bits
// with alpha; the 256-pixel picture as PNG, the small ones as bitmaps.
//
//   makeicon FILE.ico
//
// The picture: a slide in its dark frame (a sky, a sun, two hills) with the
// black rays of a fan wipe running over it from its centre.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr std::array<int, 5> kSizes = {16, 24, 32, 48, 256};
constexpr double kPi = 3.14159265358979323846;

struct Rgba {
    double r = 0, g = 0, b = 0, a = 0;
};

Rgba Hex(uint32_t rgb) {
    return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, 1.0};
}

Rgba Mix(Rgba a, Rgba b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// ------------------------------------------------------------ the picture

// The frame's outer edge and the slide inside it, in units of the icon's
// side; strokes never get thinner than about a pixel.
struct Geometry {
    double left = 0.03, top = 0.13, right = 0.97, bottom = 0.87;
    double radius, border, ray;
    explicit Geometry(int size)
        : radius(std::max(0.07, 1.5 / size)), border(std::max(0.045, 1.1 / size)), ray(std::max(0.018, 0.9 / size)) {}
};

// Inside a rounded rectangle (shrunk by inset on every side)?
bool InRoundedRect(const Geometry& g, double x, double y, double inset) {
    const double l = g.left + inset, t = g.top + inset, r = g.right - inset, b = g.bottom - inset;
    const double radius = std::max(0.0, g.radius - inset);
    if (x < l || x > r || y < t || y > b) return false;
    const double cx = std::clamp(x, l + radius, r - radius), cy = std::clamp(y, t + radius, b - radius);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
}

Rgba Landscape(const Geometry& g, double x, double y) {
    const double u = (x - g.left) / (g.right - g.left), v = (y - g.top) / (g.bottom - g.top);
    Rgba colour = Mix(Hex(0x2F6FC4), Hex(0xBFE4FF), std::clamp(v / 0.62, 0.0, 1.0));
    const double sunX = 0.27, sunY = 0.33, sunR = 0.13;
    const double du = (u - sunX) * (g.right - g.left), dv = (v - sunY) * (g.bottom - g.top);
    if (du * du + dv * dv <= sunR * sunR * (g.bottom - g.top) * (g.bottom - g.top)) colour = Hex(0xFFD23F);
    if (v > 0.60 + 0.10 * std::cos((u - 0.25) * 2.2 * kPi)) colour = Hex(0x2E7D3A);
    if (v > 0.70 + 0.08 * std::cos((u - 0.80) * 2.0 * kPi)) colour = Hex(0x4CAF50);
    return colour;
}

// The fan wipe, a quarter of the way round: a black sector from the top
// going clockwise, and single rays ahead of it.
bool UnderWipe(const Geometry& g, double x, double y) {
    const double cx = (g.left + g.right) / 2, cy = (g.top + g.bottom) / 2;
    const double dx = x - cx, dy = y - cy, distance = std::hypot(dx, dy);
    const double angle = std::atan2(dx, -dy);  // 0 straight up, growing clockwise
    if (angle >= 0 && angle <= 0.42 * kPi) return true;
    for (double ray : {0.52, 0.62, 0.72}) {
        const double off = std::fabs(std::sin(angle - ray * kPi)) * distance;
        if (std::cos(angle - ray * kPi) > 0 && off <= g.ray / 2) return true;
    }
    return false;
}

Rgba Sample(const Geometry& g, double x, double y) {
    if (!InRoundedRect(g, x, y, 0)) return {};
    if (!InRoundedRect(g, x, y, g.border)) return Hex(0x30343B);
    if (UnderWipe(g, x, y)) return Hex(0x000000);
    return Landscape(g, x, y);
}

// One icon picture, rows top-down, RGBA with straight alpha, each pixel the
// average of samples spread over it.
std::vector<uint8_t> Draw(int size) {
    const Geometry g(size);
    const int grid = size <= 48 ? 8 : 4;
    std::vector<uint8_t> pixels(size_t(size) * size * 4);
    for (int py = 0; py < size; ++py)
        for (int px = 0; px < size; ++px) {
            Rgba sum;  // premultiplied
            for (int sy = 0; sy < grid; ++sy)
                for (int sx = 0; sx < grid; ++sx) {
                    const Rgba c = Sample(g, (px + (sx + 0.5) / grid) / size, (py + (sy + 0.5) / grid) / size);
                    sum.r += c.r * c.a, sum.g += c.g * c.a, sum.b += c.b * c.a, sum.a += c.a;
                }
            uint8_t* out = &pixels[(size_t(py) * size + px) * 4];
            const double alpha = sum.a / (grid * grid);
            auto channel = [&](double premultiplied) {
                return uint8_t(std::lround(std::clamp(sum.a > 0 ? premultiplied / sum.a : 0.0, 0.0, 1.0) * 255));
            };
            out[0] = channel(sum.r), out[1] = channel(sum.g), out[2] = channel(sum.b);
            out[3] = uint8_t(std::lround(alpha * 255));
        }
    return pixels;
}

// ------------------------------------------------------------ the formats

void Put16(std::string& out, uint32_t v) { out += char(v & 0xFF), out += char((v >> 8) & 0xFF); }
void Put32(std::string& out, uint32_t v) { Put16(out, v & 0xFFFF), Put16(out, v >> 16); }
void Put32Big(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += char((v >> shift) & 0xFF);
}

// The small pictures: a bitmap header with twice the height, the colours
// bottom-up in BGRA, then the 1-bit mask (set where fully transparent).
std::string BitmapImage(const std::vector<uint8_t>& rgba, int size) {
    std::string out;
    const int maskStride = ((size + 31) / 32) * 4;
    Put32(out, 40), Put32(out, uint32_t(size)), Put32(out, uint32_t(size * 2));
    Put16(out, 1), Put16(out, 32), Put32(out, 0);
    Put32(out, uint32_t(size * size * 4 + maskStride * size));
    Put32(out, 0), Put32(out, 0), Put32(out, 0), Put32(out, 0);
    for (int y = size - 1; y >= 0; --y)
        for (int x = 0; x < size; ++x) {
            const uint8_t* p = &rgba[(size_t(y) * size + x) * 4];
            out += char(p[2]), out += char(p[1]), out += char(p[0]), out += char(p[3]);
        }
    for (int y = size - 1; y >= 0; --y) {
        std::string row(size_t(maskStride), '\0');
        for (int x = 0; x < size; ++x)
            if (rgba[(size_t(y) * size + x) * 4 + 3] == 0) row[size_t(x / 8)] |= char(0x80 >> (x % 8));
        out += row;
    }
    return out;
}

void PutChunk(std::string& out, const char* type, const std::string& data) {
    Put32Big(out, uint32_t(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    Put32Big(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

uint8_t Paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Each row with the PNG filter that leaves the smallest differences.
std::string FilteredRows(const std::vector<uint8_t>& rgba, int size) {
    const size_t stride = size_t(size) * 4;
    std::string out;
    std::vector<uint8_t> none(stride, 0);
    for (int y = 0; y < size; ++y) {
        const uint8_t* row = &rgba[size_t(y) * stride];
        const uint8_t* up = y > 0 ? &rgba[size_t(y - 1) * stride] : none.data();
        std::string best;
        long bestCost = -1;
        for (int type = 0; type < 5; ++type) {
            std::string line(1, char(type));
            long cost = 0;
            for (size_t i = 0; i < stride; ++i) {
                const int a = i >= 4 ? row[i - 4] : 0, b = up[i], c = i >= 4 ? up[i - 4] : 0;
                const int predictor = type == 0 ? 0 : type == 1 ? a : type == 2 ? b : type == 3 ? (a + b) / 2 : Paeth(a, b, c);
                const auto value = uint8_t(row[i] - predictor);
                line += char(value);
                cost += value < 128 ? value : 256 - value;
            }
            if (bestCost < 0 || cost < bestCost) best = line, bestCost = cost;
        }
        out += best;
    }
    return out;
}

bool PngImage(const std::vector<uint8_t>& rgba, int size, std::string& out) {
    const std::string raw = FilteredRows(rgba, size);
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
                  uLong(raw.size()), 9) != Z_OK)
        return false;
    packed.resize(packedSize);
    std::string header;
    Put32Big(header, uint32_t(size)), Put32Big(header, uint32_t(size));
    header += char(8), header += char(6), header += char(0), header += char(0), header += char(0);
    out = "\x89PNG\r\n\x1a\n";
    PutChunk(out, "IHDR", header);
    PutChunk(out, "IDAT", packed);
    PutChunk(out, "IEND", "");
    return true;
}

bool WriteIcon(const std::string& path) {
    std::vector<std::string> images;
    for (int size : kSizes) {
        const auto rgba = Draw(size);
        std::string image;
        if (size < 256)
            image = BitmapImage(rgba, size);
        else if (!PngImage(rgba, size, image))
            return false;
        images.push_back(image);
    }
    std::string file;
    Put16(file, 0), Put16(file, 1), Put16(file, uint32_t(images.size()));
    uint32_t offset = uint32_t(6 + 16 * images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        const int size = kSizes[i];
        file += char(size >= 256 ? 0 : size), file += char(size >= 256 ? 0 : size), file += '\0', file += '\0';
        Put16(file, 1), Put16(file, 32), Put32(file, uint32_t(images[i].size())), Put32(file, offset);
        offset += uint32_t(images[i].size());
    }
    for (const auto& image : images) file += image;
    std::ofstream out(path, std::ios::binary);
    out.write(file.data(), std::streamsize(file.size()));
    return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: makeicon FILE.ico\n");
        return 2;
    }
    if (!WriteIcon(argv[1])) {
        std::fprintf(stderr, "makeicon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
