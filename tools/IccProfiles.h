// Colour profiles made by Little CMS for the pictures that carry one, and
// the sRGB colours that Debian's transicc (of Little CMS too, but not the
// code under test) gives for colours in them: the reference that the
// readers' colour conversion is compared against.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testpictures {

// Display P3: D65 white, the P3 primaries, the sRGB tone curve (ICC v4).
std::string DisplayP3Profile();

// Adobe RGB (1998): D65 white, its primaries, gamma 563/256 (ICC v2, as
// Adobe's own profile).
std::string AdobeRgbProfile();

// Grey of D65 white and gamma 1.8, so that a reader that ignores it shows
// mid grey some 18 steps darker than it should.
std::string GreyProfile();

// Little CMS's sRGB, which a reader converts to itself.
std::string SrgbProfile();

// A colour in sRGB, each channel 0 to 255, unrounded.
struct SrgbColour {
    double red, green, blue;
};

// What transicc makes of the colours (0x00RRGGBB words; for a grey
// profile, grey words whose level is taken) in the profile's space, in
// sRGB: the relative colorimetric intent, no black point compensation,
// as the readers convert; out-of-gamut colours clipped to the range, as
// 8-bit results are; computed exactly, with no table in between.
std::vector<SrgbColour> TransiccToSrgb(const std::string& profile, const std::vector<uint32_t>& colours);

}  // namespace testpictures
