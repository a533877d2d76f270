#include "backends/win32/TickTrace.h"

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
        return CreateFileA(target.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    }();
    return output == INVALID_HANDLE_VALUE ? nullptr : output;
}

void Write(const std::string& line) {
    HANDLE output = Output();
    DWORD written = 0;
    if (output) WriteFile(output, line.data(), DWORD(line.size()), &written, nullptr);
}

bool Wanted() {
    const std::string value = Variable();
    return !value.empty() && value != "0";
}

}  // namespace

rtl::TickTracer& TickTrace() {
    static rtl::TickTracer tracer(Wanted(), Now, Write, false);
    return tracer;
}

}  // namespace win32
