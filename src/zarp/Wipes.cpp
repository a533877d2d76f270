#include "zarp/Wipes.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "rtl/SysUtils.h"
#include "vcl/Windows.h"
#include "zarp/ScreenSize.h"

namespace saver {

using rtl::Round;
using namespace rtl::Const;

namespace {

int32_t Width(const WipeState& state) { return state.monitor ? state.monitor->width : ScreenWidth(); }
int32_t Height(const WipeState& state) { return state.monitor ? state.monitor->height : ScreenHeight(); }

void Ray(vcl::TCanvas& canvas, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    canvas.MoveTo(x0, y0);
    canvas.LineTo(x1, y1);
}

// Round(x * 0.5) of an integer, centre of the screen along one axis.
int32_t Middle(int32_t size) { return Round(size * Half); }

// Centre of grid cell number n along one axis: i*c + c*0.5, rounded whole.
int32_t CellCentre(int32_t n, int32_t c) { return Round(rtl::Extended(int64_t(n) * c) + c * Half); }

// Rays from the screen's centre to all four edges, their ends moving one
// pixel a step.
WipeSteps FanWipe(WipeState& state, vcl::TCanvas& canvas) {
    const int32_t q = state.QuarterWidth;
    do {
        const int32_t s = state.WipeStep;
        const int32_t w = Width(state), h = Height(state);
        const int32_t ends[14][2] = {
            {s - 1, -1}, {s + q, -1}, {s + 2 * q, -1}, {s + 3 * q, -1},
            {s, h},      {s + q, h},  {s + 2 * q, h},  {s + 3 * q, h},
            {-1, s},     {-1, s + q}, {-1, s + 2 * q},
            {w, s},      {w, s + q},  {w, s + 2 * q},
        };
        for (const auto& end : ends) Ray(canvas, Middle(Width(state)), Middle(Height(state)), end[0], end[1]);
        state.WipeStep = state.WipeStep + 1;
        if (state.WipeStep % 5 == 0) co_yield 10;
    } while (state.WipeStep <= q);
}

// Rays from the centres of a 12 x 9 grid of square cells to their edges.
WipeSteps GridWipe(WipeState& state, vcl::TCanvas& canvas) {
    constexpr int32_t Columns = 12, Rows = 9;
    const int32_t c = state.CellSize;
    // The centres along either axis, worked out once: thousands of rays start there.
    std::array<int32_t, std::max(Columns, Rows)> centre;
    for (size_t n = 0; n < centre.size(); ++n) centre[n] = CellCentre(int32_t(n), c);
    int32_t& column = state.GridColumn;
    int32_t& row = state.GridRow;
    // Both counters start at 0, and each loop leaves its own at 0 for the
    // next: across the rows first, then down the columns.
    do {
        const int32_t s = state.WipeStep;
        for (; row < Rows; ++row, column = 0)
            for (; column < Columns; ++column) {
                const int32_t cx = centre[size_t(column)], cy = centre[size_t(row)];
                Ray(canvas, cx, cy, column * c + s + 1, row * c + 1);
                Ray(canvas, cx, cy, column * c + s + 1, row * c + c + 1);
            }
        row = 0;
        for (; column < Columns; ++column, row = 0)
            for (; row < Rows; ++row) {
                const int32_t cx = centre[size_t(column)], cy = centre[size_t(row)];
                Ray(canvas, cx, cy, column * c + 1, row * c + s + 1);
                Ray(canvas, cx, cy, column * c + c + 1, row * c + s + 1);
            }
        column = 0;
        state.WipeStep = state.WipeStep + 1;
        if (state.WipeStep % 5 == 0) co_yield 30;
    } while (state.WipeStep <= c);
}

// Vertical lines 10 pixels apart, in eleven passes one pixel to the right
// of each other.
WipeSteps BlindsWipe(WipeState& state, vcl::TCanvas& canvas) {
    state.BlindX = 0;
    state.BlindTop = 0;
    state.BlindPass = 0;
    do {
        do {
            Ray(canvas, state.BlindX, state.BlindTop, state.BlindX, Height(state));
            state.BlindX = state.BlindX + 10;
        } while (Width(state) >= state.BlindX);
        state.BlindX = 1;
        do {
            co_yield 7;
            state.BlindX = state.BlindX + 1;
        } while (state.BlindX != 10);
        state.BlindPass = state.BlindPass + 1;
        state.BlindX = state.BlindPass;
    } while (state.BlindPass != 11);
}

constexpr Wipe Table[] = {
    {"fan", FanWipe},
    {"grid", GridWipe},
    {"blinds", BlindsWipe},
};

}  // namespace

void SizeWipes(WipeState& state) {
    state.QuarterWidth = Round(Width(state) * Quarter);
    state.CellSize = Round(Width(state) * OneTwelfth);
}

void StartWipe(WipeState& state) {
    state.WipeStep = 0;
    state.GridColumn = 0;
    state.GridRow = 0;
}

std::span<const Wipe> Wipes() { return Table; }

void RunWipe(const Wipe& wipe, WipeState& state, vcl::TCanvas& canvas) {
    WipeSteps steps = wipe.draw(state, canvas);
    while (const std::optional<uint32_t> pause = steps.Next()) Windows::Sleep(*pause);
}

}  // namespace saver
