/*
 * Makes ICC profiles in memory with Little CMS, and has the command line tool transicc convert
 * colours to sRGB through a profile. The RGB and grey makers build a profile from the D65 white
 * point and a tone curve, describe it and save it to a string; the sRGB one saves the library's
 * built-in profile. TransiccToSrgb takes such a string back, checks whether it is grey, and
 * exchanges text with the tool, one line for each colour.
 */
#include "tools/IccProfiles.h"

#include <lcms2.h>

#include <memory>
#include <sstream>
#include <stdexcept>

#include "tools/ExternalTools.h"

namespace testpictures {

namespace {

// A profile handle is a plain void pointer, so the owner needs this deleter to close it.
struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

struct CurveFreer {
    void operator()(cmsToneCurve* curve) const { cmsFreeToneCurve(curve); }
};
using Curve = std::unique_ptr<cmsToneCurve, CurveFreer>;

constexpr cmsCIExyY kD65 = {0.3127, 0.3290, 1.0};

// sRGB's curve: a line near black, then a power of 2.4 (IEC 61966-2-1).
Curve SrgbCurve() {
    // In order: the power, the scale and offset inside it, the slope of the line, and where the
    // line ends. Both parts meet there: 0.04045 / 12.92 is about 0.00313.
    const double parameters[] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    return Curve(cmsBuildParametricToneCurve(nullptr, 4, parameters));
}

Curve Gamma(double gamma) { return Curve(cmsBuildGamma(nullptr, gamma)); }

void Describe(cmsHPROFILE profile, const char* description) {
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", description);
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
    // Writing the tag stored a copy, so the text is still ours to free.
    cmsMLUfree(text);
}

std::string Saved(const Profile& profile) {
    cmsUInt32Number size = 0;
    // Without a buffer the call only reports the size needed; the second call fills the string.
    if (!profile || !cmsSaveProfileToMem(profile.get(), nullptr, &size))
        throw std::runtime_error("Little CMS: no profile");
    std::string bytes(size, '\0');
    cmsSaveProfileToMem(profile.get(), bytes.data(), &size);
    return bytes;
}

std::string RgbProfile(const cmsCIExyYTRIPLE& primaries, const Curve& curve, double version, const char* description) {
    // All channels share one curve, which stays owned by the caller.
    cmsToneCurve* curves[3] = {curve.get(), curve.get(), curve.get()};
    Profile profile(cmsCreateRGBProfile(&kD65, &primaries, curves));
    // Set before the description, whose tag is encoded differently in version 2 and version 4
    // profiles.
    cmsSetProfileVersion(profile.get(), version);
    Describe(profile.get(), description);
    return Saved(profile);
}

bool IsGrey(const std::string& profile) {
    Profile opened(cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size())));
    if (!opened) throw std::invalid_argument("not an ICC profile");
    return cmsGetColorSpace(opened.get()) == cmsSigGrayData;
}

}  // namespace

std::string DisplayP3Profile() {
    const cmsCIExyYTRIPLE p3 = {{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
    return RgbProfile(p3, SrgbCurve(), 4.3, "Display P3");
}

std::string AdobeRgbProfile() {
    const cmsCIExyYTRIPLE adobe = {{0.640, 0.330, 1.0}, {0.210, 0.710, 1.0}, {0.150, 0.060, 1.0}};
    // The gamma is 563 / 256 = 2.19921875.
    return RgbProfile(adobe, Gamma(563.0 / 256), 2.1, "Adobe RGB (1998)");
}

std::string GreyProfile() {
    const Curve curve = Gamma(1.8);
    Profile profile(cmsCreateGrayProfile(&kD65, curve.get()));
    Describe(profile.get(), "Grey, gamma 1.8");
    return Saved(profile);
}

std::string SrgbProfile() { return Saved(Profile(cmsCreate_sRGBProfile())); }

std::vector<SrgbColour> TransiccToSrgb(const std::string& profile, const std::vector<uint32_t>& colours) {
    const bool grey = IsGrey(profile);
    std::ostringstream input;
    for (uint32_t c : colours) {
        // A grey profile takes one number, the lowest byte: 0x808080 gives 128. Otherwise 0xFF8040
        // gives "255 128 64".
        if (grey)
            input << (c & 0xFF) << '\n';
        else
            input << (c >> 16 & 0xFF) << ' ' << (c >> 8 & 0xFF) << ' ' << (c & 0xFF) << '\n';
    }
    const ScratchFolder folder;
    const std::string profilePath = folder.Put("profile.icc", profile), inputPath = folder.Put("colours", input.str());
    // -t1: relative colorimetric; -c0: no precalculated table; -s: clipped; -n: the numbers alone.
    std::istringstream output(OutputOf("transicc -t1 -c0 -s -n '-i" + profilePath + "' '-o*sRGB' <'" + inputPath +
                                       "' 2>/dev/null"));
    std::vector<SrgbColour> answers;
    // Stops at the first thing that is not a number, dropping an unfinished triple. As the tool's
    // error output is discarded, the count below is what reveals a short answer.
    for (SrgbColour c; output >> c.red >> c.green >> c.blue;) answers.push_back(c);
    if (answers.size() != colours.size()) throw std::runtime_error("transicc answered another number of colours");
    return answers;
}

}  // namespace testpictures
