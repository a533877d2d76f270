// The wipes that pass from one slide to the next: black lines drawn
// straight onto the saver window, paced by pauses, each run whole inside
// one tick. The show takes them in the order of their table and names each
// in the tick trace; a wipe of its own is a function and a row there.
#pragma once

#include <span>

#include "vcl/Graphics.h"

namespace saver {

class TSlideShow;

struct Wipe {
    const char* name;  // one word, as the tick trace and its readers name it
    // Draws the whole wipe on the window's canvas, from the show's
    // QuarterWidth and CellSize, in the show's counters; the tick has set
    // WipeStep, GridColumn and GridRow to 0.
    void (*draw)(TSlideShow& show, vcl::TCanvas& canvas);
};

// Fan, grid and blinds; WipeIndex wraps at their number.
std::span<const Wipe> Wipes();

}  // namespace saver
