#include "backends/win32/TickTrace.h"

#include <string>

#include "backends/win32/WinApi.h"
#include "rtl/TickRecord.h"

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
        return CreateFileA(target.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    }();
    return output == INVALID_HANDLE_VALUE ? nullptr : output;
}

rtl::TickRecord tick(Now);

}  // namespace

const bool TickTrace::on_ = [] {
    const std::string value = Variable();
    return !value.empty() && value != "0";
}();

void TickTrace::Begin() { tick.Begin(); }

// The Windows program does not tell when its paint is on the screen: each
// tick's line is written at its end.
void TickTrace::End() {
    tick.End();
    const std::string line = tick.Unshown();
    HANDLE output = Output();
    DWORD written = 0;
    if (output && !line.empty()) WriteFile(output, line.data(), DWORD(line.size()), &written, nullptr);
}

void TickTrace::Line() { tick.LineBegins(); }
void TickTrace::Mark() { tick.LineEnds(); }
void TickTrace::Pause(uint32_t ms) { tick.PauseBegins(ms); }
void TickTrace::Synced() { tick.PauseSynced(); }
void TickTrace::Woke() { tick.PauseEnds(); }

}  // namespace win32
