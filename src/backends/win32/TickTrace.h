// Where the time of each timer tick goes, for the benchmarks. With
// ZARP_TRACE_TICKS=1 in the environment every tick ends with one line
// (rtl/TickRecord.h) on standard error; with ZARP_TRACE_TICKS=PATH (a
// program started by Windows has no standard error) the line is added to
// that file instead. Its times are seconds on the performance counter; a
// pause's "synced" time hands GDI's batch of drawing to the system. Without
// the variable every hook is one test of a flag.
#pragma once

#include <cstdint>

namespace win32 {

class TickTrace {
public:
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

}  // namespace win32
