// The wipes that pass from one slide to the next: black lines drawn
// straight onto the saver window, paced by pauses, each run whole inside
// one tick. The show takes them in the order of their table and names each
// in the tick trace; a wipe of its own is a function and a row there.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "vcl/Graphics.h"
#include "zarp/WipeSteps.h"

namespace saver {

// The screen a wipe covers when it is a monitor's, not the whole screen.
struct WipeScreen {
    int32_t width = 0, height = 0;
};

// What the wipes draw from: their sizes, set at activation for the screen
// of that moment, and their counters, which keep their values from one
// tick to the next. The screen's size itself is read afresh as they draw,
// unless the state is a monitor's.
struct WipeState {
    std::optional<WipeScreen> monitor;  // set: that monitor's size, fixed
    int32_t QuarterWidth = 0;  // the fan's
    int32_t CellSize = 0;      // the grid's
    int32_t WipeStep = 0;
    int32_t GridColumn = 0, GridRow = 0;
    int32_t BlindX = 0, BlindTop = 0, BlindPass = 0;
};

// At activation: the sizes for the screen as it is now.
void SizeWipes(WipeState& state);
// At the start of each tick, before its wipe: the counters every wipe
// starts from.
void StartWipe(WipeState& state);

struct Wipe {
    const char* name;  // one word, as the tick trace and its readers name it
    // Draws the whole wipe on the window's canvas, from the state's sizes,
    // in its counters, as StartWipe left them, a step at each pause; both
    // outlive the steps.
    WipeSteps (*draw)(WipeState& state, vcl::TCanvas& canvas);
};

// Draws the whole wipe, sleeping each of its pauses as it comes.
void RunWipe(const Wipe& wipe, WipeState& state, vcl::TCanvas& canvas);

// Fan, grid and blinds; the show's WipeIndex wraps at their number.
std::span<const Wipe> Wipes();

}  // namespace saver
