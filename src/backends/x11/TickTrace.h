// Where the time of each timer tick goes, for the benchmarks: with
// ZARP_TRACE_TICKS=1 in the environment every tick ends with one line on
// standard error,
//
//   zarp-tick start=S draw-from=A draw-to=B end=E pauses=N paused-ms=P synced=Y slept=Z
//
// S, A, B and E are seconds on the monotonic clock: the tick's start, the
// start of its first line drawn, the end of its last line or pause, and the
// tick's end. N pauses asked for P ms in all; the pauses spent Y seconds
// handing the drawing to the X server and Z seconds asleep, to their end
// and for any drawing the server had not finished by then. A tick without
// lines prints "-" for A and B. Without the variable every hook
// is one test of a flag.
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

private:
    static void Begin();
    static void End();
    static void Line();
    static void Mark();
    static void Pause(uint32_t ms);
    static void Synced();
    static void Woke();

    static const bool on_;
};

}  // namespace x11
