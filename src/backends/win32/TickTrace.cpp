#include "backends/win32/TickTrace.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "backends/win32/WinApi.h"

namespace win32 {

namespace {

std::string Variable() {
    char value[MAX_PATH + 1] = {};
    const DWORD length = GetEnvironmentVariableA("ZARP_TRACE_TICKS", value, sizeof value);
    return length > 0 && length < sizeof value ? std::string(value, length) : std::string();
}

double Now() {
    static const double frequency = [] {
        LARGE_INTEGER f{};
        QueryPerformanceFrequency(&f);
        return double(f.QuadPart);
    }();
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    return double(counter.QuadPart) / frequency;
}

// Standard error for "1", else the file the variable names, kept open
// until the process ends; null when neither can be written.
HANDLE Output() {
    static const HANDLE output = [] {
        const std::string target = Variable();
        if (target == "1") return GetStdHandle(STD_ERROR_HANDLE);
        HANDLE file = CreateFileA(target.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        return file == INVALID_HANDLE_VALUE ? HANDLE(nullptr) : file;
    }();
    return output == INVALID_HANDLE_VALUE ? nullptr : output;
}

struct Tick {
    bool running = false;
    double start = 0, drawFrom = -1, drawTo = -1;
    int pauses = 0;
    uint64_t pausedMs = 0;
    double pauseStart = 0, pauseSynced = 0, synced = 0, slept = 0;
};

Tick tick;

}  // namespace

const bool TickTrace::on_ = [] {
    const std::string value = Variable();
    return !value.empty() && value != "0";
}();

void TickTrace::Begin() {
    tick = Tick{};
    tick.running = true;
    tick.start = Now();
}

void TickTrace::End() {
    if (!tick.running) return;
    tick.running = false;
    const double end = Now();
    char from[32] = "-", to[32] = "-";
    if (tick.drawFrom >= 0) {
        std::snprintf(from, sizeof from, "%.6f", tick.drawFrom);
        std::snprintf(to, sizeof to, "%.6f", tick.drawTo);
    }
    char line[320];
    const int length = std::snprintf(
        line, sizeof line,
        "zarp-tick start=%.6f draw-from=%s draw-to=%s end=%.6f pauses=%d paused-ms=%llu synced=%.6f slept=%.6f\n",
        tick.start, from, to, end, tick.pauses, static_cast<unsigned long long>(tick.pausedMs), tick.synced,
        tick.slept);
    HANDLE output = Output();
    DWORD written = 0;
    if (output && length > 0) WriteFile(output, line, DWORD(std::min<int>(length, sizeof line - 1)), &written, nullptr);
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

}  // namespace win32
