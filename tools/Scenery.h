// The demo slides' pictures, painted from a few numbers each: skies, light
// on water, hills at different hours, fields of colour. Every build paints
// the same pixels, so that every build writes the same files.
#pragma once

#include <cstdint>

#include "vcl/Surface.h"

namespace tools {

// The light of a landscape: from dawn to a night with a moon.
enum class Hour { Dawn, Morning, Noon, Evening, Sunset, Dusk, Night };

enum class View {
    Sky,       // clouds over a low horizon
    Water,     // a sea or lake under the sky, the light lying on it
    Hills,     // ridges one behind the other, fading into the haze
    Dunes,     // sand in long curves, lit from one side
    Aurora,    // curtains of light over dark hills
    Field,     // soft-edged blocks of colour on a ground of another
};

struct Scene {
    View view = View::Sky;
    Hour hour = Hour::Noon;
    uint32_t seed = 1;  // where its clouds, ridges and ripples fall
    // For a field of colour: its ground and its blocks (0xRRGGBB), and how
    // many blocks (1 to 3) stand on it, one above the other.
    uint32_t ground = 0, blocks[3] = {}, blockCount = 0;
    bool grey = false;  // painted in shades of grey alone
};

// The scene painted upright at width x height.
vcl::Raster Paint(const Scene& scene, int width, int height);

}  // namespace tools
