// What one timer tick did with its time, for the benchmarks' tick trace.
// Each backend gives it its own clock (seconds), calls it from its hooks,
// and writes the line that ends the tick where its platform wants:
//
//   zarp-tick start=S draw-from=A draw-to=B end=E pauses=N paused-ms=P synced=Y slept=Z
//
// S, A, B and E: the tick's start, the start of its first line drawn, the
// end of its last line or pause, and the tick's end. N pauses asked for P
// ms in all; they spent Y seconds handing the drawing to the display (from
// their start to Synced) and Z seconds asleep (from Synced to their end). A
// tick without lines prints "-" for A and B.
#pragma once

#include <cstdint>
#include <string>

namespace rtl {

class TickRecord {
public:
    explicit TickRecord(double (*clock)()) : clock_(clock) {}

    void Begin();
    // The line ending the tick, with its line break; empty when no tick runs.
    std::string End();
    void LineBegins();
    void LineEnds();
    void PauseBegins(uint32_t ms);
    void PauseSynced();
    void PauseEnds();

private:
    double (*clock_)();
    bool running_ = false;
    double start_ = 0, drawFrom_ = -1, drawTo_ = -1;
    int pauses_ = 0;
    uint64_t pausedMs_ = 0;
    double pauseStart_ = 0, pauseSynced_ = 0, synced_ = 0, slept_ = 0;
};

}  // namespace rtl
