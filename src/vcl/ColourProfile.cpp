// Conversion of a picture's colours to sRGB through Little CMS.
#include "vcl/ColourProfile.h"

#include <bit>
#include <cmath>
#include <memory>

#include <lcms2.h>

namespace vcl {

namespace {

static_assert(std::endian::native == std::endian::little, "a 0x00RRGGBB word is B, G, R, X in memory");
// A 0x00RRGGBB word as Little CMS reads it: B, G, R and one byte it leaves
// alone; and its grey (the three channels being equal), read from B.
constexpr cmsUInt32Number kPixelWord = TYPE_BGRA_8;
constexpr cmsUInt32Number kGreyWord = COLORSPACE_SH(PT_GRAY) | CHANNELS_SH(1) | BYTES_SH(1) | EXTRA_SH(3);

// One Little CMS context per conversion, so conversions on several threads
// share nothing; its errors are dropped, the conversion just not made.
struct Context {
    cmsContext handle = cmsCreateContext(nullptr, nullptr);
    Context() {
        if (handle) cmsSetLogErrorHandlerTHR(handle, [](cmsContext, cmsUInt32Number, const char*) {});
    }
    ~Context() {
        if (handle) cmsDeleteContext(handle);
    }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
};

struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

struct TransformDeleter {
    void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using Transform = std::unique_ptr<void, TransformDeleter>;

struct Chromaticities {
    cmsCIExyY white;
    cmsCIExyYTRIPLE primaries;
};

constexpr cmsCIExyY kD65{0.3127, 0.3290, 1.0};
constexpr cmsCIExyY kIlluminantC{0.310, 0.316, 1.0};
constexpr cmsCIExyY kDciWhite{0.314, 0.351, 1.0};

std::optional<Chromaticities> ChromaticitiesOf(int primaries) {
    auto triple = [](double rx, double ry, double gx, double gy, double bx, double by) {
        return cmsCIExyYTRIPLE{{rx, ry, 1.0}, {gx, gy, 1.0}, {bx, by, 1.0}};
    };
    switch (primaries) {
        case 1: case 2: return Chromaticities{kD65, triple(0.640, 0.330, 0.300, 0.600, 0.150, 0.060)};
        case 4: return Chromaticities{kIlluminantC, triple(0.67, 0.33, 0.21, 0.71, 0.14, 0.08)};
        case 5: return Chromaticities{kD65, triple(0.64, 0.33, 0.29, 0.60, 0.15, 0.06)};
        case 6: case 7: return Chromaticities{kD65, triple(0.630, 0.340, 0.310, 0.595, 0.155, 0.070)};
        case 8: return Chromaticities{kIlluminantC, triple(0.681, 0.319, 0.243, 0.692, 0.145, 0.049)};
        case 9: return Chromaticities{kD65, triple(0.708, 0.292, 0.170, 0.797, 0.131, 0.046)};
        case 11: return Chromaticities{kDciWhite, triple(0.680, 0.320, 0.265, 0.690, 0.150, 0.060)};
        case 12: return Chromaticities{kD65, triple(0.680, 0.320, 0.265, 0.690, 0.150, 0.060)};
        case 22: return Chromaticities{kD65, triple(0.630, 0.340, 0.295, 0.605, 0.155, 0.077)};
        default: return std::nullopt;
    }
}

// Little CMS's parametric curve of type 4: Y = (aX + b)^g from X = d on,
// cX below it.
struct Curve {
    double g, a, b, c, d;
};

// A camera's curve of the form V = (1 + k) L^p - k above a linear toe,
// inverted.
Curve InverseOetf(double p, double k, double slope, double toeEnd) {
    return {1 / p, 1 / (1 + k), k / (1 + k), 1 / slope, toeEnd};
}

std::optional<Curve> CurveOf(int transfer) {
    switch (transfer) {
        case 1: case 6: case 14: case 15: return InverseOetf(0.45, 0.099, 4.5, 0.081);
        case 2: case 13: return Curve{2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
        case 4: return Curve{2.2, 1, 0, 0, 0};
        case 5: return Curve{2.8, 1, 0, 0, 0};
        case 7: return InverseOetf(0.45, 0.1115, 4.0, 0.0913);
        case 8: return Curve{1, 1, 0, 0, 0};
        default: return std::nullopt;  // HDR and the rest: shown as they are
    }
}

bool IsSrgb(const CodedColour& coded) {
    return (coded.primaries == 1 || coded.primaries == 2) && (coded.transfer == 2 || coded.transfer == 13);
}

Profile CodedProfile(cmsContext context, const CodedColour& coded) {
    const std::optional<Chromaticities> chromaticities = ChromaticitiesOf(coded.primaries);
    const std::optional<Curve> curve = CurveOf(coded.transfer);
    if (!chromaticities || !curve) return nullptr;
    const cmsFloat64Number parameters[] = {curve->g, curve->a, curve->b, curve->c, curve->d};
    cmsToneCurve* tone = cmsBuildParametricToneCurve(context, 4, parameters);
    if (!tone) return nullptr;
    cmsToneCurve* curves[3] = {tone, tone, tone};
    Profile profile(cmsCreateRGBProfileTHR(context, &chromaticities->white, &chromaticities->primaries, curves));
    cmsFreeToneCurve(tone);
    return profile;
}

// A profile whose colorants and tone curves are sRGB's within what an 8-bit
// channel can tell: its conversion would only round.
bool SameAsSrgb(cmsHPROFILE profile, cmsHPROFILE srgb) {
    const cmsTagSignature colorants[] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
    const cmsTagSignature curves[] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    for (int i = 0; i < 3; ++i) {
        const auto* mine = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, colorants[i]));
        const auto* theirs = static_cast<const cmsCIEXYZ*>(cmsReadTag(srgb, colorants[i]));
        if (!mine || !theirs || std::abs(mine->X - theirs->X) > 0.002 || std::abs(mine->Y - theirs->Y) > 0.002 ||
            std::abs(mine->Z - theirs->Z) > 0.002)
            return false;
        const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(profile, curves[i]));
        const auto* srgbCurve = static_cast<const cmsToneCurve*>(cmsReadTag(srgb, curves[i]));
        if (!curve || !srgbCurve) return false;
        for (int step = 0; step <= 16; ++step) {
            const float x = float(step) / 16;
            if (std::abs(cmsEvalToneCurveFloat(curve, x) - cmsEvalToneCurveFloat(srgbCurve, x)) > 0.5f / 255)
                return false;
        }
    }
    return true;
}

bool AllGrey(const Raster& pixels) {
    for (const uint32_t pixel : pixels.pixels)
        if ((pixel >> 16 & 0xFF) != (pixel & 0xFF) || (pixel >> 8 & 0xFF) != (pixel & 0xFF)) return false;
    return true;
}

// The transform from the file's colours to sRGB; none when the pixels are
// to stay as they are. A grey profile is a grey picture's: one with colours
// is not what it describes.
Transform ToSrgb(cmsContext context, const ColourProfile& colours, const Raster& pixels) {
    Profile source;
    if (!colours.icc.empty()) {
        if (colours.icc.size() > MaxIccProfileBytes) return nullptr;
        source.reset(cmsOpenProfileFromMemTHR(context, colours.icc.data(), cmsUInt32Number(colours.icc.size())));
    } else if (colours.coded && !IsSrgb(*colours.coded)) {
        source = CodedProfile(context, *colours.coded);
    }
    if (!source) return nullptr;
    const cmsColorSpaceSignature space = cmsGetColorSpace(source.get());
    if (space != cmsSigRgbData && (space != cmsSigGrayData || !AllGrey(pixels))) return nullptr;
    Profile srgb(cmsCreate_sRGBProfileTHR(context));
    if (!srgb || (space == cmsSigRgbData && cmsIsMatrixShaper(source.get()) && SameAsSrgb(source.get(), srgb.get())))
        return nullptr;
    return Transform(cmsCreateTransformTHR(context, source.get(), space == cmsSigRgbData ? kPixelWord : kGreyWord,
                                           srgb.get(), kPixelWord, INTENT_RELATIVE_COLORIMETRIC, 0));
}

}  // namespace

void ConvertToSrgb(Raster& pixels, const ColourProfile& profile) {
    if (pixels.empty() || (profile.icc.empty() && !profile.coded)) return;
    Context context;
    if (!context.handle) return;
    const Transform transform = ToSrgb(context.handle, profile, pixels);
    if (!transform) return;
    // Row by row: a raster's pixel count may pass what one call takes.
    for (int y = 0; y < pixels.height; ++y) {
        uint32_t* row = &pixels.at(0, y);
        cmsDoTransform(transform.get(), row, row, cmsUInt32Number(pixels.width));
    }
    for (uint32_t& pixel : pixels.pixels) pixel &= 0x00FFFFFF;
}

}  // namespace vcl
