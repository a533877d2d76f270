/*
 * Makes the process's one tick tracer and supplies its clock, its output and the decision whether
 * to trace. ZARP_TRACE_TICKS settles both the decision and the output. The tracer and the output
 * handle are each made on first use and then kept, so a later change of the variable has no effect
 * on them.
 */
#include "backends/win32/TickTrace.h"

#include <string>

#include "backends/win32/Utf16.h"
#include "backends/win32/WinApi.h"

namespace win32 {

namespace {

std::string Variable() {
    // Without a buffer the call returns the size needed, terminating null included, or 0 when the
    // variable is not set: "1" gives 2 here and a length of 1 below.
    std::wstring value(GetEnvironmentVariableW(L"ZARP_TRACE_TICKS", nullptr, 0), L'\0');
    const DWORD length = value.empty() ? 0 : GetEnvironmentVariableW(L"ZARP_TRACE_TICKS", value.data(), DWORD(value.size()));
    // A length that does not fit means the value grew between the two calls; it then counts as not
    // set.
    return length > 0 && length < value.size() ? Utf8(value.data(), length) : std::string();
}

double Now() {
    // The counter's frequency is fixed while the system runs, so one query is enough.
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
        const auto path = FilePath(target);
        if (!path) return INVALID_HANDLE_VALUE;
        return CreateFileW(path->c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    }();
    // A missing standard error is null already, so Write has only null to check for.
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
