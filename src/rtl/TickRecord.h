// What one timer tick did with its time, for the benchmarks' tick trace.
// Each backend gives it its own clock (seconds), calls it from its hooks,
// and writes the line that tells the tick where its platform wants:
//
//   zarp-tick start=S wipe=W draw-from=A draw-to=B end=E pauses=N paused-ms=P synced=Y slept=Z shown=V
//
// W: the name of the wipe that the tick drew, "-" for none; the readers
// take the wipes and their order from it. S, A, B and E: the tick's start,
// the start of its first line drawn, the end of its last line or pause,
// and the tick's end. N pauses asked for P ms in all; they spent Y seconds
// handing the drawing to the display (from their start to Synced) and Z
// seconds asleep (from Synced to their end). A tick without lines prints
// "-" for A and B. V: when the window's first paint after the tick (the
// new slide) was on the screen; "-" when no paint followed before the next
// tick, or the backend does not tell.
#pragma once

#include <cstdint>
#include <string>

namespace rtl {

class TickRecord {
public:
    explicit TickRecord(double (*clock)()) : clock_(clock) {}

    // Begins a tick; returns the line of the tick before it when that one
    // still waits for its paint (shown "-"), else nothing.
    std::string Begin();
    // The tick's end: its line waits for Shown or Unshown.
    void End();
    // The ended tick's line, its paint on the screen now; empty when no
    // line waits.
    std::string Shown();
    // The ended tick's line without its paint; empty when no line waits.
    std::string Unshown();
    // The tick draws the wipe of that name: one word, as the show's table
    // of wipes names it.
    void DrawsWipe(const std::string& name);
    void LineBegins();
    void LineEnds();
    void PauseBegins(uint32_t ms);
    void PauseSynced();
    void PauseEnds();

private:
    std::string Line(const char* shown);

    double (*clock_)();
    bool running_ = false, awaitingPaint_ = false;
    std::string wipe_ = "-";
    double start_ = 0, drawFrom_ = -1, drawTo_ = -1, end_ = 0;
    int pauses_ = 0;
    uint64_t pausedMs_ = 0;
    double pauseStart_ = 0, pauseSynced_ = 0, synced_ = 0, slept_ = 0;
};

}  // namespace rtl
