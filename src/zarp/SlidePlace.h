// Where the show puts a slide, and the part of it that the screen shows:
// worked out once, by the read-ahead, which decodes that part while the
// wipe draws, and handed with the prepared picture to the placement, whose
// bounds the paint then draws.
#pragma once

#include <cstdint>
#include <optional>

#include "vcl/Surface.h"

namespace saver {

// What a slide's place depends on besides the picture's size.
struct SlideScreen {
    int32_t width = 0, height = 0;  // the screen (under a host: its window)
    int32_t scalePercent = 0;
    bool operator==(const SlideScreen&) const = default;
};

struct SlidePlace {
    SlideScreen screen;  // the one it was worked out for
    int32_t left = 0, top = 0, width = 0, height = 0;
    // The part of the picture stretched to width x height that lands on the
    // screen, in that picture's pixels (vcl::StretchedPart, as the paint
    // works it out); none when nothing of it is drawn.
    std::optional<vcl::TRect> shownPart;
};

// A picture's size scaled by ScalePercent, then from the 640 x 480
// reference to the screen, each side by its own factor; centred across and
// placed at 40 % of the free height. Raises EInvalidOp where a rounding
// leaves 32 bits.
SlidePlace PlaceOf(int32_t pictureWidth, int32_t pictureHeight, const SlideScreen& screen);

}  // namespace saver
