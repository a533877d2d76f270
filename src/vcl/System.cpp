/*
 * Keeps three lists of callbacks for the end of a process and turns the end of the program block
 * into an ordered shutdown. RunProgram calls the block and ends through Halt, which runs the exit
 * procedures, then the finalizations, then ends the platform. ReclaimProcess instead runs the
 * third list and drops the other two unrun. Parameters, file reads and the report's module data
 * come from services().
 */
#include "vcl/System.h"

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "rtl/SysUtils.h"
#include "vcl/Platform.h"
#include "vcl/Windows.h"

namespace vcl {

namespace {

// Built on first call, so code that registers during static initialization finds the list ready.
std::vector<std::function<void()>>& ExitProcs() {
    static std::vector<std::function<void()>> procs;
    return procs;
}

std::vector<std::function<void()>>& Finalizations() {
    static std::vector<std::function<void()>> procs;
    return procs;
}

std::vector<std::function<void()>>& ProcessObjects() {
    static std::vector<std::function<void()>> releases;
    return releases;
}

// Runs and forgets the list, last registered first; a procedure that
// registers another is not run again.
void RunBackwards(std::vector<std::function<void()>>& list) {
    // The list is emptied before the first call, so a procedure may register another without
    // upsetting this loop, and a Halt from inside one does not start it again.
    auto procs = std::move(list);
    list.clear();
    for (auto it = procs.rbegin(); it != procs.rend(); ++it) (*it)();
}

std::string LastChanceText(const rtl::Exception& e) {
    uintptr_t base = services().ModuleBase();
    auto address = reinterpret_cast<uintptr_t>(e.Address());
    char offset[16];
    // Offset from the load address, cut to 32 bits: base 0x400000 and address 0x401A2C give
    // 00001A2C.
    std::snprintf(offset, sizeof offset, "%08X", static_cast<unsigned>((address - base) & 0xFFFFFFFFu));
    const std::string& message = e.Message();
    bool addDot = !message.empty() && message.back() != '.';
    return std::string("Exception ") + e.ClassName() + " in module " + ExtractFileName(services().ModuleFileName()) +
           " at " + offset + ".\n" + message + (addDot ? "." : "");
}

}  // namespace

int ParamCount() { return services().Parameters().ParamCount(); }

std::string ParamStr(int index) {
    if (index == 0) return services().ModuleFileName();
    return services().Parameters().ParamStr(index);
}

void AddExitProc(std::function<void()> proc) { ExitProcs().push_back(std::move(proc)); }

void AddFinalization(std::function<void()> proc) { Finalizations().push_back(std::move(proc)); }

void ClearExitProcs() {
    ExitProcs().clear();
    Finalizations().clear();
}

void AtProcessEnd(std::function<void()> release) { ProcessObjects().push_back(std::move(release)); }

void ReclaimProcess() {
    // Releases run first, so whatever they register as exit procedures or finalizations is dropped
    // too.
    RunBackwards(ProcessObjects());
    ClearExitProcs();
}

void Halt(int code) {
    RunBackwards(ExitProcs());
    // Fetched after the exit procedures have run, so finalizations these add still run.
    RunBackwards(Finalizations());
    windowing().HandBack();
    services().ExitProcess(code);
    std::abort();  // a backend's ExitProcess never comes back
}

void RunProgram(void (*block)()) {
    try {
        block();
    } catch (const rtl::Exception& e) {
        // Shown before Halt, while the windowing still holds what it needs.
        windowing().MessageBox(0, LastChanceText(e), "Application Error",
                             Windows::MB_OK | Windows::MB_ICONSTOP | Windows::MB_TASKMODAL);
        Halt(1);
    }
    Halt(0);
}

std::string ReadWholeFile(const std::string& path) {
    std::string bytes;
    if (!services().ReadFile(path, bytes)) throw rtl::EFOpenError(rtl::CannotOpenFile(path));
    return bytes;
}

std::string FileReadFor(const std::string& path) { return services().ReadablePath(path); }

std::string ExtractFileName(const std::string& path) {
    // A colon also ends the folder: "C:a.txt" gives "a.txt", and ExtractFilePath gives "C:".
    auto cut = path.find_last_of("\\/:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string ExtractFilePath(const std::string& path) {
    auto cut = path.find_last_of("\\/:");
    return cut == std::string::npos ? "" : path.substr(0, cut + 1);
}

}  // namespace vcl
