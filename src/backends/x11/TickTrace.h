// Where the time of each timer tick goes, for the benchmarks: with
// ZARP_TRACE_TICKS=1 in the environment every tick is told by one line on
// standard error (rtl/TickRecord.h), once the window's first paint after it
// is on the screen, its times in seconds on the monotonic clock; a pause's
// "synced" time hands the drawing to the X server, its "slept" time lasts
// to its end and to any drawing the server had not finished by then.
// Without the variable every hook is one test of a flag.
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

    static const bool on_;
};

}  // namespace x11
