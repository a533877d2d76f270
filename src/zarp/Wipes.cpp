#include "zarp/Wipes.h"

#include <cstdint>

#include "vcl/Windows.h"
#include "zarp/SlideShow.h"

namespace saver {

using rtl::Round;
using namespace rtl::Const;

namespace {

int32_t ScreenWidth() { return Windows::GetSystemMetrics(Windows::SM_CXSCREEN); }
int32_t ScreenHeight() { return Windows::GetSystemMetrics(Windows::SM_CYSCREEN); }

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
void FanWipe(TSlideShow& show, vcl::TCanvas& canvas) {
    const int32_t q = show.QuarterWidth;
    do {
        const int32_t s = show.WipeStep;
        const int32_t w = ScreenWidth(), h = ScreenHeight();
        const int32_t ends[14][2] = {
            {s - 1, -1}, {s + q, -1}, {s + 2 * q, -1}, {s + 3 * q, -1},
            {s, h},      {s + q, h},  {s + 2 * q, h},  {s + 3 * q, h},
            {-1, s},     {-1, s + q}, {-1, s + 2 * q},
            {w, s},      {w, s + q},  {w, s + 2 * q},
        };
        for (const auto& end : ends) Ray(canvas, Middle(ScreenWidth()), Middle(ScreenHeight()), end[0], end[1]);
        show.WipeStep = show.WipeStep + 1;
        if (show.WipeStep % 5 == 0) Windows::Sleep(10);
    } while (show.WipeStep <= q);
}

// Rays from the centres of a 12 x 9 grid of square cells to their edges.
void GridWipe(TSlideShow& show, vcl::TCanvas& canvas) {
    constexpr int32_t Columns = 12, Rows = 9;
    const int32_t c = show.CellSize;
    int32_t& column = show.GridColumn;
    int32_t& row = show.GridRow;
    do {
        const int32_t s = show.WipeStep;
        for (row = 0; row < Rows; ++row)
            for (column = 0; column < Columns; ++column) {
                const int32_t cx = CellCentre(column, c), cy = CellCentre(row, c);
                Ray(canvas, cx, cy, column * c + s + 1, row * c + 1);
                Ray(canvas, cx, cy, column * c + s + 1, row * c + c + 1);
            }
        column = row = 0;
        for (column = 0; column < Columns; ++column)
            for (row = 0; row < Rows; ++row) {
                const int32_t cx = CellCentre(column, c), cy = CellCentre(row, c);
                Ray(canvas, cx, cy, column * c + 1, row * c + s + 1);
                Ray(canvas, cx, cy, column * c + c + 1, row * c + s + 1);
            }
        column = row = 0;
        show.WipeStep = show.WipeStep + 1;
        if (show.WipeStep % 5 == 0) Windows::Sleep(30);
    } while (show.WipeStep <= c);
}

// Vertical lines 10 pixels apart, in eleven passes one pixel to the right
// of each other.
void BlindsWipe(TSlideShow& show, vcl::TCanvas& canvas) {
    show.BlindX = 0;
    show.BlindTop = 0;
    show.BlindPass = 0;
    do {
        do {
            Ray(canvas, show.BlindX, show.BlindTop, show.BlindX, ScreenHeight());
            show.BlindX = show.BlindX + 10;
        } while (ScreenWidth() >= show.BlindX);
        show.BlindX = 1;
        do {
            Windows::Sleep(7);
            show.BlindX = show.BlindX + 1;
        } while (show.BlindX != 10);
        show.BlindPass = show.BlindPass + 1;
        show.BlindX = show.BlindPass;
    } while (show.BlindPass != 11);
}

constexpr Wipe Table[] = {
    {"fan", FanWipe},
    {"grid", GridWipe},
    {"blinds", BlindsWipe},
};

}  // namespace

std::span<const Wipe> Wipes() { return Table; }

}  // namespace saver
