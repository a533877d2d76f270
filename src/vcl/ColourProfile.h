// The colours a picture file says its pixels are in, and their conversion
// to sRGB, the colours a screen is taken to show. A file says it by an
// embedded ICC profile, or by code points of ITU-T H.273 (colour primaries
// and transfer characteristics: a HEIF/AVIF nclx box, a PNG cICP chunk);
// a file that says nothing is sRGB.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "vcl/Surface.h"

namespace vcl {

// H.273 code points; 2 is "unspecified".
struct CodedColour {
    int primaries = 2;
    int transfer = 2;
    bool operator==(const CodedColour&) const = default;
};

struct ColourProfile {
    std::string icc;                   // an ICC profile's bytes, when the file embeds one
    std::optional<CodedColour> coded;  // else the code points, when it has them
    bool operator==(const ColourProfile&) const = default;
};

// Profiles beyond this size are not read: a display's profile takes a few
// kilobytes, a printer's a few megabytes.
constexpr size_t MaxIccProfileBytes = size_t(4) << 20;

// Converts the pixels to sRGB in place (relative colorimetric). An RGB or
// grey ICC profile, and primaries with a transfer that stand for a display's
// colours (not an HDR transfer), are converted; anything else (no profile,
// sRGB itself, a damaged profile, one of another colour space, code points
// it does not know) leaves the pixels as they are.
void ConvertToSrgb(Raster& pixels, const ColourProfile& profile);

}  // namespace vcl
