#include "backends/x11/TickTrace.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace x11 {

namespace {

double Now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

bool Wanted() {
    const char* value = std::getenv("ZARP_TRACE_TICKS");
    return value && std::strcmp(value, "1") == 0;
}

struct Tick {
    bool running = false;
    bool awaitingPaint = false;
    double start = 0, drawFrom = -1, drawTo = -1, end = 0;
    int pauses = 0;
    uint64_t pausedMs = 0;
    double pauseStart = 0, pauseSynced = 0, synced = 0, slept = 0;
};

Tick tick;

}  // namespace

const bool TickTrace::on_ = Wanted();

void TickTrace::Begin() {
    if (tick.awaitingPaint) Print("-");
    tick = Tick{};
    tick.running = true;
    tick.start = Now();
}

void TickTrace::End() {
    if (!tick.running) return;
    tick.end = Now();
    tick.running = false;
    tick.awaitingPaint = true;
}

void TickTrace::Shown() {
    if (!tick.awaitingPaint) return;
    char shown[32];
    std::snprintf(shown, sizeof shown, "%.6f", Now());
    Print(shown);
}

void TickTrace::Print(const char* shown) {
    char from[32] = "-", to[32] = "-";
    if (tick.drawFrom >= 0) {
        std::snprintf(from, sizeof from, "%.6f", tick.drawFrom);
        std::snprintf(to, sizeof to, "%.6f", tick.drawTo);
    }
    std::fprintf(stderr,
                 "zarp-tick start=%.6f draw-from=%s draw-to=%s end=%.6f pauses=%d paused-ms=%llu synced=%.6f slept=%.6f "
                 "shown=%s\n",
                 tick.start, from, to, tick.end, tick.pauses, static_cast<unsigned long long>(tick.pausedMs),
                 tick.synced, tick.slept, shown);
    std::fflush(stderr);
    tick.awaitingPaint = false;
}

void TickTrace::Line() {
    if (tick.running && tick.drawFrom < 0) tick.drawFrom = Now();
}

void TickTrace::Mark() {
    if (tick.running && tick.drawFrom >= 0) tick.drawTo = Now();
}

void TickTrace::Pause(uint32_t ms) {
    if (!tick.running) return;
    tick.pauseStart = Now();
    ++tick.pauses;
    tick.pausedMs += ms;
}

void TickTrace::Synced() {
    if (!tick.running) return;
    tick.pauseSynced = Now();
    tick.synced += tick.pauseSynced - tick.pauseStart;
}

void TickTrace::Woke() {
    if (!tick.running) return;
    const double now = Now();
    tick.slept += now - tick.pauseSynced;
    if (tick.drawFrom >= 0) tick.drawTo = now;
}

}  // namespace x11
