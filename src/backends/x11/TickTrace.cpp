#include "backends/x11/TickTrace.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "rtl/TickRecord.h"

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

rtl::TickRecord tick(Now);

void Write(const std::string& line) {
    if (line.empty()) return;
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace

const bool TickTrace::on_ = Wanted();

void TickTrace::Begin() { Write(tick.Begin()); }

void TickTrace::End() { tick.End(); }

void TickTrace::Shown() { Write(tick.Shown()); }

void TickTrace::Line() { tick.LineBegins(); }
void TickTrace::Mark() { tick.LineEnds(); }
void TickTrace::Pause(uint32_t ms) { tick.PauseBegins(ms); }
void TickTrace::Synced() { tick.PauseSynced(); }
void TickTrace::Woke() { tick.PauseEnds(); }

}  // namespace x11
