/*
 * Collects clock readings during one timer tick and formats them as a trace line. Begin clears and
 * starts the record, the hooks add to it only while it runs, and End stops it with its line
 * waiting. Each pause needs PauseBegins, PauseSynced and PauseEnds in that order, since the later
 * two measure from the reading before.
 */
#include "rtl/TickRecord.h"

#include <cstdio>

namespace rtl {

std::string TickRecord::Begin() {
    // Must come before the reset below, which would erase the waiting tick.
    std::string waiting = Unshown();
    *this = TickRecord(clock_);
    running_ = true;
    start_ = clock_();
    return waiting;
}

void TickRecord::End() {
    if (!running_) return;
    running_ = false;
    end_ = clock_();
    awaitingPaint_ = true;
}

std::string TickRecord::Shown() {
    if (!awaitingPaint_) return {};
    char shown[32];
    std::snprintf(shown, sizeof shown, "%.6f", clock_());
    return Line(shown);
}

std::string TickRecord::Unshown() { return awaitingPaint_ ? Line("-") : std::string(); }

std::string TickRecord::Line(const char* shown) {
    // Clearing the flag here lets each tick's line out once, through Shown or Unshown, whichever
    // comes first.
    awaitingPaint_ = false;
    char from[32] = "-", to[32] = "-";
    if (drawFrom_ >= 0) {
        std::snprintf(from, sizeof from, "%.6f", drawFrom_);
        std::snprintf(to, sizeof to, "%.6f", drawTo_);
    }
    char start[32], rest[320];
    std::snprintf(start, sizeof start, "%.6f", start_);
    const int length = std::snprintf(
        rest, sizeof rest,
        " draw-from=%s draw-to=%s end=%.6f pauses=%d paused-ms=%llu synced=%.6f slept=%.6f shown=%s\n", from, to,
        end_, pauses_, static_cast<unsigned long long>(pausedMs_), synced_, slept_, shown);
    if (length <= 0 || size_t(length) >= sizeof rest) return {};
    return "zarp-tick start=" + std::string(start) + " wipe=" + wipe_ + rest;
}

void TickRecord::DrawsWipe(const std::string& name) {
    if (running_) wipe_ = name;
}

void TickRecord::LineBegins() {
    // Only the first line sets this; a negative value means none has begun.
    if (running_ && drawFrom_ < 0) drawFrom_ = clock_();
}

void TickRecord::LineEnds() {
    if (running_ && drawFrom_ >= 0) drawTo_ = clock_();
}

void TickRecord::PauseBegins(uint32_t ms) {
    if (!running_) return;
    pauseStart_ = clock_();
    ++pauses_;
    pausedMs_ += ms;
}

void TickRecord::PauseSynced() {
    if (!running_) return;
    pauseSynced_ = clock_();
    synced_ += pauseSynced_ - pauseStart_;
}

void TickRecord::PauseEnds() {
    if (!running_) return;
    const double now = clock_();
    slept_ += now - pauseSynced_;
    // A pause before the first line does not count as drawing.
    if (drawFrom_ >= 0) drawTo_ = now;
}

}  // namespace rtl
