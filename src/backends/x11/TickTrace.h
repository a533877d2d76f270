// Where the time of each timer tick goes, for the benchmarks: with
// ZARP_TRACE_TICKS=1 in the environment every tick is told by one line on
// standard error, once the window's first paint after it is on the screen,
//
//   zarp-tick start=S draw-from=A draw-to=B end=E pauses=N paused-ms=P synced=Y slept=Z shown=V
//
// S, A, B, E and V are seconds on the monotonic clock: the tick's start, the
// start of its first line drawn, the end of its last line or pause, the
// tick's end, and when that paint (the new slide) had reached the X server.
// N pauses asked for P ms in all; the pauses spent Y seconds waiting for the
// X server to finish the drawing and Z seconds asleep. A tick without lines
// prints "-" for A and B; one that no paint followed before the next tick,
// "-" for V. Without the variable every hook is one test of a flag.
#pragma once

#include <cstdint>

namespace x11 {

class TickTrace {
public:
    static bool On() { return on_; }
    static void TickBegins() {
        if (on_) Begin();
    }
    static void TickEnds() {
        if (on_) End();
    }
    static void LineBegins() {
        if (on_) Line();
    }
    static void LineEnds() {
        if (on_) Mark();
    }
    static void PauseBegins(uint32_t ms) {
        if (on_) Pause(ms);
    }
    static void PauseSynced() {
        if (on_) Synced();
    }
    static void PauseEnds() {
        if (on_) Woke();
    }
    // The caller has made sure that the paint is on the screen.
    static void Painted() {
        if (on_) Shown();
    }

private:
    static void Begin();
    static void End();
    static void Line();
    static void Mark();
    static void Pause(uint32_t ms);
    static void Synced();
    static void Woke();
    static void Shown();
    static void Print(const char* shown);

    static const bool on_;
};

}  // namespace x11
