/*
 * Provides the process's single tick tracer, fed by the monotonic clock and writing to standard
 * error.
 */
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

void Write(const std::string& line) {
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace

rtl::TickTracer& TickTrace() {
    // Built on the first call, so the environment is read once and later changes have no effect.
    static rtl::TickTracer tracer(Wanted(), Now, Write, true);
    return tracer;
}

}  // namespace x11
