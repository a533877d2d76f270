#include "tools/Scenery.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace tools {

namespace {

// ------------------------------------------------------------------ colour

struct Rgb {
    double r = 0, g = 0, b = 0;
};

Rgb Hex(uint32_t c) { return {((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0}; }
Rgb Mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
Rgb Scale(Rgb a, double k) { return {a.r * k, a.g * k, a.b * k}; }
Rgb Add(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }

uint32_t Pixel(Rgb c) {
    auto channel = [](double v) { return uint32_t(std::clamp(int(std::lround(v * 255.0)), 0, 255)); };
    return channel(c.r) << 16 | channel(c.g) << 8 | channel(c.b);
}

double Clamp01(double t) { return std::clamp(t, 0.0, 1.0); }
double Smooth(double edge0, double edge1, double x) {
    const double t = Clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3 - 2 * t);
}

// ------------------------------------------------------------------- noise

// A number in [0, 1) for each lattice point and seed.
double Hash(int64_t x, int64_t y, uint32_t seed) {
    uint64_t h = uint64_t(x) * 0x9E3779B97F4A7C15ull ^ uint64_t(y) * 0xC2B2AE3D27D4EB4Full ^
                 uint64_t(seed) * 0x165667B19E3779F9ull;
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    return double(h >> 11) * (1.0 / 9007199254740992.0);
}

double ValueNoise(double x, double y, uint32_t seed) {
    const double fx = std::floor(x), fy = std::floor(y);
    const int64_t ix = int64_t(fx), iy = int64_t(fy);
    const double tx = x - fx, ty = y - fy;
    const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    const double top = Hash(ix, iy, seed) + (Hash(ix + 1, iy, seed) - Hash(ix, iy, seed)) * sx;
    const double bottom = Hash(ix, iy + 1, seed) + (Hash(ix + 1, iy + 1, seed) - Hash(ix, iy + 1, seed)) * sx;
    return top + (bottom - top) * sy;
}

// Fractal noise in [0, 1]: octaves of value noise, each twice as fine and half as strong.
double Fbm(double x, double y, uint32_t seed, int octaves) {
    double sum = 0, amplitude = 0.5, total = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += ValueNoise(x, y, seed + uint32_t(i) * 101u) * amplitude;
        total += amplitude;
        x = x * 2.03 + 17.1, y = y * 2.03 + 5.3;
        amplitude *= 0.5;
    }
    return sum / total;
}

// ------------------------------------------------------------------- light

// The sky and what it lights, at one hour.
struct Light {
    Rgb zenith, horizon, haze;
    Rgb sun;                 // the sun's (or the moon's) colour
    double sunX, sunY;       // where it stands, across (0..1) and down (0..1)
    double sunRadius;        // of its disc, in picture heights; 0: below the horizon
    double glow;             // how far its light spreads over the sky
    Rgb cloudLit, cloudShade;
    Rgb land;                // the nearest ridge
    Rgb water;
    double stars;            // how many stars show
};

Light LightOf(Hour hour) {
    switch (hour) {
    case Hour::Dawn:
        return {Hex(0x2E3C6E), Hex(0xF7B99C), Hex(0xE3A6A4), Hex(0xFFF0D0), 0.62, 0.47, 0.028, 0.30,
                Hex(0xFFC6A6), Hex(0x6B5A7E), Hex(0x3B3352), Hex(0x3A4C78), 0};
    case Hour::Morning:
        return {Hex(0x3F78C2), Hex(0xD4E6F2), Hex(0xC9DCE8), Hex(0xFFFBEA), 0.25, 0.18, 0.030, 0.22,
                Hex(0xFFFFFF), Hex(0x9AB0C8), Hex(0x3E6A3C), Hex(0x3E6E9A), 0};
    case Hour::Noon:
        return {Hex(0x2A66BA), Hex(0xB2D6F2), Hex(0xBBD4E8), Hex(0xFFFFF4), 0.80, -0.20, 0.030, 0.10,
                Hex(0xFFFFFF), Hex(0xA6B8CC), Hex(0x4E7E2F), Hex(0x2F6C9E), 0};
    case Hour::Evening:
        return {Hex(0x3A5A8E), Hex(0xF4D28C), Hex(0xEBCB93), Hex(0xFFF2B8), 0.30, 0.38, 0.030, 0.32,
                Hex(0xFFDA8C), Hex(0x7C6B7E), Hex(0x54462E), Hex(0x4A5E7C), 0};
    case Hour::Sunset:
        return {Hex(0x1E2A58), Hex(0xFF8B40), Hex(0xDF7B55), Hex(0xFFD67E), 0.52, 0.49, 0.036, 0.42,
                Hex(0xFF9C5C), Hex(0x4B2F52), Hex(0x2A1F35), Hex(0x3A2A4A), 0};
    case Hour::Dusk:
        return {Hex(0x121A3A), Hex(0xA05E8E), Hex(0x6E507E), Hex(0xF7C4A0), 0.40, 0.60, 0.0, 0.30,
                Hex(0xC47C8E), Hex(0x392B4B), Hex(0x1C182E), Hex(0x231F3E), 0.25};
    case Hour::Night:
        return {Hex(0x04060E), Hex(0x1C2B4C), Hex(0x1E2D4A), Hex(0xF4F1E0), 0.72, 0.20, 0.022, 0.12,
                Hex(0x3A4560), Hex(0x141A2A), Hex(0x070A12), Hex(0x0C1426), 1};
    }
    return LightOf(Hour::Noon);
}

// ---------------------------------------------------------------- scenes

class Painter {
public:
    Painter(const Scene& scene, int width, int height)
        : scene_(scene), light_(LightOf(scene.hour)), width_(width), height_(height),
          aspect_(double(width) / height), frameWidth_(std::min(width, kFrameWidth)),
          frameHeight_(std::min(height, kFrameHeight)), frameLeft_((width - frameWidth_) * 0.5),
          frameTop_((height - frameHeight_) * 0.4), frameAspect_(double(frameWidth_) / frameHeight_) {}

    vcl::Raster Paint() {
        vcl::Raster picture(width_, height_);
        switch (scene_.view) {
        case View::Sky: Landscape(picture, 0.84, 2, 0.035); break;
        case View::Water: WaterScene(picture); break;
        case View::Hills: Landscape(picture, 0.42, 5, 0.16); break;
        case View::Dunes: DuneScene(picture); break;
        case View::Aurora: Landscape(picture, 0.70, 3, 0.10); break;
        case View::Field: FieldScene(picture); break;
        }
        return picture;
    }

private:
    // A landscape is composed in the part of the picture that the show
    // puts on the screen at full size, which is 640 x 480 pixels wherever
    // the picture is larger, centred across and 40 % of the way down (the
    // slides are scaled from that reference); beyond it the scene goes on.
    static constexpr int kFrameWidth = 640, kFrameHeight = 480;
    // At a pixel's centre: across and down in frame heights from the frame's corner.
    double X(int px) const { return (px + 0.5 - frameLeft_) / frameHeight_; }
    double Y(int py) const { return (py + 0.5 - frameTop_) / frameHeight_; }
    double SunX() const { return light_.sunX * frameAspect_; }

    Rgb Sky(double x, double y, double horizon) const {
        const double t = Clamp01(y / horizon);
        Rgb c = Mix(light_.zenith, light_.horizon, std::pow(t, 1.8));
        const double d = std::hypot((x - SunX()) / 1.6, y - light_.sunY);
        c = Mix(c, light_.sun, Clamp01(light_.glow * std::exp(-d / 0.16) + 0.35 * light_.glow * std::exp(-d / 0.5)));
        if (light_.sunRadius > 0) {
            const double disc = std::hypot(x - SunX(), y - light_.sunY);
            c = Mix(c, light_.sun, Smooth(light_.sunRadius * 1.08, light_.sunRadius * 0.92, disc));
        }
        if (scene_.view == View::Aurora) c = Add(c, Aurora(x, y));
        return c;
    }

    // Clouds in long banks, lit from the sun's side, thinning towards the horizon.
    Rgb Clouds(Rgb sky, double x, double y, double horizon) const {
        if (light_.stars >= 1) return sky;
        const double wx = x * 1.6 + 0.8 * Fbm(x * 0.7, y * 2.0, scene_.seed + 7, 3);
        const double density = Fbm(wx * 1.8, y * 6.5, scene_.seed, 5);
        const double cover = Smooth(0.50, 0.70, density) * Smooth(horizon, horizon * 0.55, y) * 0.92;
        if (cover <= 0) return sky;
        const double towardsSun = std::exp(-std::hypot(x - SunX(), y - light_.sunY) / 0.7);
        const double lit = Clamp01(0.35 + 0.65 * towardsSun - 0.5 * Smooth(0.62, 0.9, density));
        return Mix(sky, Mix(light_.cloudShade, light_.cloudLit, lit), cover);
    }

    // A star on a few of the pixels, brighter on fewer.
    Rgb Stars(Rgb sky, int px, int py, double y, double horizon) const {
        if (light_.stars <= 0) return sky;
        const double h = Hash(px, py, scene_.seed + 99);
        const double chance = 0.0016 * light_.stars * Smooth(horizon, horizon * 0.4, y);
        if (h >= chance) return sky;
        return Mix(sky, Hex(0xF6F4FF), 0.35 + 0.65 * (h / chance));
    }

    Rgb Aurora(double x, double y) const {
        Rgb sum;
        for (int band = 0; band < 2; ++band) {
            const uint32_t seed = scene_.seed + 31u * uint32_t(band + 1);
            const double foot = 0.50 - 0.12 * band + 0.16 * (Fbm(x * 1.1, band * 3.0, seed, 3) - 0.5);
            const double rays = 0.55 + 0.45 * Fbm(x * 14.0, y * 0.8, seed + 3, 2);
            const double above = foot - y;
            const double strength = above > 0 ? std::exp(-above / (0.16 + 0.06 * band)) : std::exp(above / 0.012);
            const double left = X(0), right = X(width_ - 1);
            const double fade =
                Smooth(left + 0.05, left + 0.3, x) * Smooth(right - 0.02, right - 0.3, x) * (1.0 - 0.35 * band);
            const Rgb colour = Mix(Hex(0x49F2A0), Hex(0x9A5CF0), Smooth(0.0, 0.3, above));
            sum = Add(sum, Scale(colour, strength * rays * fade * 0.8));
        }
        return sum;
    }

    Rgb SkyAt(int px, int py, double horizon) const {
        const double x = X(px), y = Y(py);
        return Stars(Clouds(Sky(x, y, horizon), x, y, horizon), px, py, y, horizon);
    }

    // ------------------------------------------------------------ ridges

    // The top of each ridge over every column, farthest first, down from
    // the frame's top in frame heights.
    std::vector<std::vector<double>> Ridges(double horizon, int count, double rise) const {
        std::vector<std::vector<double>> ridges(static_cast<size_t>(count),
                                                std::vector<double>(static_cast<size_t>(width_)));
        for (int i = 0; i < count; ++i) {
            const double near = count > 1 ? double(i) / (count - 1) : 1.0;
            const double base = horizon + std::pow(near, 1.4) * (1.0 - horizon) * 0.62;
            const double amplitude = rise * (0.45 + 0.9 * near);
            const double frequency = 1.6 - 0.7 * near;
            for (int px = 0; px < width_; ++px) {
                const double n = Fbm(X(px) * frequency + i * 5.7, i * 1.3, scene_.seed + 1000u + uint32_t(i), 5);
                ridges[size_t(i)][size_t(px)] = base - amplitude * (0.5 + 1.8 * (n - 0.5));
            }
        }
        return ridges;
    }

    // Sky, then ridges one before the other, each nearer one darker and
    // clearer, with mist lying in the valleys behind it.
    void Landscape(vcl::Raster& picture, double horizon, int count, double rise) const {
        const auto ridges = Ridges(horizon, count, rise);
        for (int py = 0; py < height_; ++py)
            for (int px = 0; px < width_; ++px) {
                const double y = Y(py);
                int layer = -1;
                for (int i = count - 1; i >= 0; --i)
                    if (y >= ridges[size_t(i)][size_t(px)]) {
                        layer = i;
                        break;
                    }
                const double depth = layer < 0 ? 0.0 : y - ridges[size_t(layer)][size_t(px)];
                picture.at(px, py) = Pixel(layer < 0 ? SkyAt(px, py, horizon) : RidgeColour(layer, count, px, depth));
            }
    }

    Rgb RidgeColour(int layer, int count, int px, double depth) const {
        const double far = count > 1 ? 1.0 - double(layer) / (count - 1) : 0.0;
        Rgb c = Mix(light_.land, light_.haze, 0.82 * std::pow(far, 0.8));
        c = Mix(c, light_.haze, 0.55 * far * Smooth(0.0, 0.18, depth));
        const double x = X(px);
        const double glow = std::exp(-std::hypot((x - SunX()) / 1.6, 0.5 * depth) / 0.35);
        c = Mix(c, light_.sun, 0.25 * light_.glow * far * glow);
        const double texture = Fbm(x * 9.0, depth * 9.0 + layer * 4.0, scene_.seed + 800, 4) - 0.5;
        return Scale(c, (1.0 - 0.38 * Smooth(0.0, 0.35, depth) * (1.0 - far)) * (1.0 + 0.16 * texture * (1.0 - far)));
    }

    // ------------------------------------------------------------- water

    void WaterScene(vcl::Raster& picture) const {
        const double horizon = 0.56;
        std::vector<double> shore(static_cast<size_t>(width_));
        for (int px = 0; px < width_; ++px) {
            const double x = X(px);
            const double rise = Fbm(x * 2.2, 0.5, scene_.seed + 500, 5) - 0.52;
            shore[size_t(px)] = std::max(0.0, rise) * 0.22 * Smooth(frameAspect_ * 0.55, frameAspect_ * 0.2, x);
        }
        for (int py = 0; py < height_; ++py)
            for (int px = 0; px < width_; ++px) {
                const double x = X(px), y = Y(py), land = shore[size_t(px)];
                Rgb c;
                if (y < horizon - land) c = SkyAt(px, py, horizon);
                else if (y < horizon) c = Mix(light_.land, light_.haze, 0.35);
                else c = Water(x, y, horizon, land);
                picture.at(px, py) = Pixel(c);
            }
    }

    // The sky mirrored, broken by ripples that grow finer with distance,
    // and the sun's light lying on them in a widening path.
    Rgb Water(double x, double y, double horizon, double land) const {
        const double below = y - horizon;
        const double distance = 1.0 / (below + 0.015);
        const double near = Clamp01(below / (1.0 - horizon));
        const double wx = (x - SunX()) * distance, wz = distance;
        const double ripple = Fbm(wx * 0.9, wz * 3.0, scene_.seed + 200, 4) - 0.5;
        const double calm = Smooth(0.0, 0.12, below);
        const double mirrored = horizon - below * 0.95 + ripple * 0.08 * calm;
        Rgb c = mirrored < horizon - land ? Sky(x, std::max(mirrored, 0.0), horizon)
                                          : Mix(light_.land, light_.haze, 0.2);
        c = Mix(Scale(c, 0.86), light_.water, 0.18 + 0.42 * near);
        if (light_.sunRadius > 0 && light_.sunY > 0) {
            const double width = 0.015 + 0.22 * near + 0.02 * light_.glow;
            const double path = std::exp(-std::pow((x - SunX()) / width, 2));
            const double sparkle = Smooth(0.52, 0.8, Fbm(wx * 2.6, wz * 9.0, scene_.seed + 300, 3));
            c = Mix(c, light_.sun, Clamp01(path * (0.25 + 0.75 * sparkle) * (0.55 + 0.45 * light_.glow)));
        }
        return Mix(c, light_.horizon, 0.5 * std::exp(-below / 0.01));
    }

    // ------------------------------------------------------------- dunes

    // Sand in ridges with sharp crests and round troughs, each ridge's face
    // away from the sun in shade, the shade's edge leaning back from the
    // crest as it runs down.
    void DuneScene(vcl::Raster& picture) const {
        const double horizon = 0.50;
        const int count = 5;
        struct Ridge {
            double base, amplitude, frequency, offset;
            double At(double u) const {
                return base - amplitude * std::pow(1.0 - std::abs(std::sin(std::numbers::pi * u)), 1.6);
            }
        };
        std::vector<Ridge> ridges;
        for (int i = 0; i < count; ++i) {
            const double near = double(i) / (count - 1);
            ridges.push_back({horizon + 0.05 + near * 0.40, 0.03 + 0.13 * near, 0.9 - 0.45 * near, i * 0.37});
        }
        const bool sunLeft = light_.sunX < 0.5;
        const Rgb lit = Mix(Hex(0xF2C48A), light_.sun, 0.2), shade = Mix(Hex(0x8A4B36), light_.zenith, 0.25);
        for (int py = 0; py < height_; ++py)
            for (int px = 0; px < width_; ++px) {
                const double x = X(px), y = Y(py);
                int layer = -1;
                double u = 0;
                for (int i = count - 1; i >= 0; --i) {
                    const Ridge& r = ridges[size_t(i)];
                    const double wu = x * r.frequency + r.offset + 0.12 * std::sin(x * 1.7 + i);
                    if (y >= r.At(wu)) {
                        layer = i, u = wu;
                        break;
                    }
                }
                Rgb c;
                if (layer < 0) {
                    c = SkyAt(px, py, horizon);
                } else {
                    const Ridge& r = ridges[size_t(layer)];
                    const double far = 1.0 - double(layer) / (count - 1);
                    const double depth = (y - r.At(u)) / r.amplitude;
                    // Where within its ridge the point lies, 0 at a crest; the
                    // face towards the sun is the half before the crest.
                    double phase = u + 0.22 * std::min(depth, 0.9) * (sunLeft ? 1 : -1);
                    phase -= std::floor(phase);
                    const double face = sunLeft ? Smooth(0.52, 0.58, phase) * Smooth(1.0, 0.96, phase)
                                                : Smooth(0.0, 0.04, phase) * Smooth(0.48, 0.42, phase);
                    const double towards = face + (0.55 - face) * Smooth(0.3, 1.6, depth);
                    c = Mix(shade, lit, 0.25 + 0.75 * towards);
                    c = Scale(c, 1.0 - 0.10 * Smooth(0.0, 2.0, depth));
                    c = Mix(c, light_.haze, 0.65 * std::pow(far, 1.3));
                }
                picture.at(px, py) = Pixel(c);
            }
    }

    // ------------------------------------------------------ fields of colour

    // Blocks of colour one above the other on a ground, their edges soft
    // and a little uneven, as thin paint on canvas.
    void FieldScene(vcl::Raster& picture) const {
        const double margin = 0.085 * std::min(1.0, aspect_), gap = 0.045;
        const int count = int(std::clamp<uint32_t>(scene_.blockCount, 1, 3));
        const double tall = (1.0 - 2 * margin - gap * (count - 1));
        const Rgb ground = Hex(scene_.ground);
        for (int py = 0; py < height_; ++py)
            for (int px = 0; px < width_; ++px) {
                // A painting is seen whole: across and down in picture heights.
                const double x = (px + 0.5) / height_, y = (py + 0.5) / height_;
                const double grain = Fbm(x * 3.0, y * 3.0, scene_.seed, 4) - 0.5;
                Rgb c = Scale(ground, 1.0 + 0.10 * grain - 0.10 * std::abs(y - 0.5));
                double top = margin;
                for (int i = 0; i < count; ++i) {
                    // The last block takes 46 % of the height, the others share the rest.
                    const double share = (count == 1 ? 1.0 : i == count - 1 ? 0.46 : 0.54 / (count - 1));
                    const double bottom = top + tall * share;
                    const double wobble = 0.012 * (Fbm(x * 6.0, y * 6.0, scene_.seed + 50u + uint32_t(i), 3) - 0.5);
                    const double inside = std::min({x - margin, aspect_ - margin - x, y - top, bottom - y}) + wobble;
                    const double cover = Smooth(-0.01, 0.025, inside);
                    if (cover > 0) {
                        const Rgb block = Hex(scene_.blocks[i]);
                        const double breath = Fbm(x * 2.0 + 9.0 * i, y * 4.0, scene_.seed + 70u + uint32_t(i), 4) - 0.5;
                        Rgb inner = Scale(Mix(block, ground, 0.18 * Smooth(0.06, 0.0, inside)), 1.0 + 0.12 * breath);
                        c = Mix(c, inner, cover * 0.96);
                    }
                    top = bottom + gap;
                }
                picture.at(px, py) = Pixel(c);
            }
    }

    const Scene& scene_;
    const Light light_;
    const int width_, height_;
    const double aspect_;
    const int frameWidth_, frameHeight_;
    const double frameLeft_, frameTop_, frameAspect_;
};

}  // namespace

vcl::Raster Paint(const Scene& scene, int width, int height) { return Painter(scene, width, height).Paint(); }

}  // namespace tools
