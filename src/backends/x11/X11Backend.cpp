// The Linux backend's process, system services, files and settings; its
// hosting under XScreenSaver (HostWindow.cpp), windows (X11Windows.cpp) and
// message loop (X11Messages.cpp) have files of their own.
#include "backends/x11/X11Backend.h"

#include <FL/Fl.H>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "backends/posix/BackgroundThread.h"
#include "backends/posix/DataFiles.h"
#include "backends/posix/Files.h"
#include "backends/posix/InstanceMarker.h"
#include "backends/posix/Process.h"
#include "backends/posix/SettingsFile.h"
#include "backends/x11/Display.h"
#include "backends/x11/Records.h"
#include "backends/x11/Report.h"
#include "backends/x11/TickTrace.h"
#include "backends/x11/XSurface.h"
#include "vcl/System.h"

namespace x11 {

namespace {

// Larger files are refused rather than read into memory.
constexpr size_t kMaxFileBytes = size_t(1) << 30;

// The next request's number after the last pause's sync.
unsigned long syncedRequest = 0;

// The monotonic clock's time ms milliseconds from now.
timespec MonotonicAfter(uint32_t ms) {
    constexpr long kSecond = 1'000'000'000L;
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    t.tv_sec += time_t(ms / 1000);
    t.tv_nsec += long(ms % 1000) * 1'000'000L;
    if (t.tv_nsec >= kSecond) {
        t.tv_sec += 1;
        t.tv_nsec -= kSecond;
    }
    return t;
}

// A wipe pauses a hundred times for 7 to 30 ms, and each pause is to end on
// time also on a busy machine: the GUI thread's wake-ups get no leeway (the
// kernel's default is 50 us each), and its time slice is short, so that a
// wake-up takes the CPU from a busy program at once where the scheduler
// honours a slice of a thread's own (Linux 6.12 on; elsewhere it is ignored
// or refused, and nothing else changes).
void WakeOnTime() {
#ifdef __linux__
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    struct {  // the kernel's struct sched_attr, first version
        uint32_t size, policy;
        uint64_t flags;
        int32_t nice;
        uint32_t priority;
        uint64_t runtime, deadline, period;
    } attr{};
    attr.size = sizeof attr;
    attr.policy = SCHED_OTHER;
    attr.nice = getpriority(PRIO_PROCESS, 0);
    attr.runtime = 300'000;  // ns: under the default slice of 0.75 ms or more
    syscall(SYS_sched_setattr, 0, &attr, 0U);
#endif
}

// The name of the marker: per user and display, so that separate sessions
// (and tests on separate displays) keep apart; and per host window, so
// that a host with a window on each monitor runs one show in each.
std::string MarkerName(const std::string& name, uintptr_t host) {
    const char* display = std::getenv("DISPLAY");
    std::string marker = name + "/" + std::to_string(getuid()) + "/" + (display ? display : "");
    if (host) marker += "/" + std::to_string(host);
    return marker;
}

}  // namespace

// ---------------------------------------------------------------- process

X11Backend::X11Backend(int argc, char** argv)
    : commandLine_(StartCommandLine(argc, argv, std::getenv("XSCREENSAVER_WINDOW"))),
      moduleFileName_(posix::ExecutablePath(argc > 0 ? argv[0] : nullptr)), stopPipe_(posix::StopSignalPipe()) {
    WakeOnTime();
    if (stopPipe_ >= 0) Fl::add_fd(stopPipe_, StopRequested, this);
    Fl::add_system_handler(SystemEvent, this);
    if (auto id = HostWindowRequest(commandLine_, std::getenv("XSCREENSAVER_WINDOW"))) AttachHost(*id);
}

X11Backend::~X11Backend() {
    Fl::remove_system_handler(SystemEvent);
    if (stopPipe_ >= 0) Fl::remove_fd(stopPipe_);
    for (auto& [client, timer] : timers_) Fl::remove_timeout(TimerDue, timer.get());
    for (auto& [handle, fd] : semaphores_)
        if (fd >= 0) close(fd);
}

// SIGTERM ends every mode as the program's own ending does.
void X11Backend::StopRequested(int fd, void*) {
    posix::DrainStopSignals(fd);
    vcl::Halt(0);
}

uintptr_t X11Backend::ModuleBase() {
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&posix::JoinCommandLine), &info) && info.dli_fbase)
        return reinterpret_cast<uintptr_t>(info.dli_fbase);
    return 0;
}

// The last step of Halt (vcl/System.h): what was drawn and asked of the X
// server reaches it, then the process ends without static destructors.
// The connection and the instance marker close with the process.
void X11Backend::ExitProcess(int code) {
    if (Display* d = OpenedDisplay()) XSync(d, False);
    EndProcessNow(code);
}

std::string X11Backend::InstallerTestText() { return vcl::ExtractFileName(moduleFileName_); }

const std::vector<Monitor>& X11Backend::Monitors() {
    if (monitors_.empty()) monitors_ = QueryMonitors(RequireDisplay());
    return monitors_;
}

// ---------------------------------------------------------------- system

std::string X11Backend::WindowsDirectory() { return posix::DataHome(); }

int X11Backend::ScreenWidth() { return host_ ? hostWidth_ : Monitors().front().width; }

int X11Backend::ScreenHeight() { return host_ ? hostHeight_ : Monitors().front().height; }

int X11Backend::ScreenDpi() {
    if (!dpi_) dpi_ = x11::ScreenDpi(OpenDisplay());
    return dpi_;
}

int X11Backend::ShowCursor(bool show) {
    cursorCount_ += show ? 1 : -1;
    for (auto& [handle, form] : forms_) ApplyCursor(*form->window);
    return cursorCount_;
}

void X11Backend::ApplyCursor(FormWindow& window) {
    if (window.Embedded()) return;  // the daemon's cursor stays as it is
    window.SetCursorHidden(CursorHidden());
}

void X11Backend::Sleep(uint32_t ms) {
    TickTrace().PauseBegins(ms);
    const timespec until = MonotonicAfter(ms);
    // What was drawn so far is to be seen while the program sleeps: the
    // X server draws it at the pause's start, and the wait for it (a round
    // trip) is part of the pause, not added to it. Without a request since
    // the last pause's sync there is nothing to wait for.
    Display* d = OpenedDisplay();
    if (d && NextRequest(d) != syncedRequest) {
        XSync(d, False);
        syncedRequest = NextRequest(d);
    }
    TickTrace().PauseSynced();
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
    TickTrace().PauseEnds();
}

vcl::HANDLE X11Backend::CreateSemaphore(const std::string& name, bool& alreadyExists) {
    alreadyExists = false;
    if (name.empty()) return 0;
    int fd = -1;
    const posix::Claim claim = posix::ClaimMarker(MarkerName(name, host_), fd);
    if (claim == posix::Claim::Failed) return 0;
    alreadyExists = claim == posix::Claim::HeldElsewhere;
    const vcl::HANDLE handle = NewHandle();
    semaphores_[handle] = fd;
    return handle;
}
void X11Backend::CloseHandle(vcl::HANDLE handle) {
    auto found = semaphores_.find(handle);
    if (found == semaphores_.end()) return;
    if (found->second >= 0) close(found->second);
    semaphores_.erase(found);
}

void X11Backend::MessageBox(vcl::HWND owner, const std::string& text, const std::string& caption, uint32_t flags) {
    ReportException(owner, text, caption, flags, "");
}

void X11Backend::ReportException(vcl::HWND, const std::string& text, const std::string& caption, uint32_t,
                                 const std::string& detail) {
    // Inside the daemon's window nobody could reach a report's OK button.
    if (host_)
        WriteReport(caption, text, detail);
    else
        ShowReport(caption, text, detail, OpenDisplay() ? Monitors().front() : Monitor{}, ScreenDpi());
}
std::unique_ptr<vcl::BackgroundWork> X11Backend::RunInBackground(std::function<void()> work) {
    return posix::RunOnThread(std::move(work));
}

// ---------------------------------------------------------------- files

// The install folder is the user's folder of XDG data files: what is not
// there is read from the shared data folders.
std::string X11Backend::ReadablePath(const std::string& path) {
    return posix::LocateDataFile(path, posix::DataHome(), posix::DataDirs(std::getenv("XDG_DATA_DIRS")),
                                 posix::IsFile);
}

bool X11Backend::ReadFile(const std::string& path, std::string& bytes) {
    return posix::ReadWholeFile(ReadablePath(path), kMaxFileBytes, bytes) == posix::FileRead::Done;
}

bool X11Backend::FileExists(const std::string& path) { return posix::IsFile(ReadablePath(path)); }

bool X11Backend::CreateDirectory(const std::string& path) {
    // The Windows directory always exists; the data home standing in for it
    // may not yet on a fresh account.
    const std::string home = posix::DataHome();
    if (path.size() > home.size() && path.compare(0, home.size(), home) == 0 && path[home.size()] == '/') {
        std::error_code error;
        std::filesystem::create_directories(home, error);
    }
    return mkdir(path.c_str(), 0755) == 0;
}

bool X11Backend::CopyFile(const std::string& from, const std::string& to, bool failIfExists) {
    std::string bytes;
    struct stat source;
    if (stat(ReadablePath(from).c_str(), &source) != 0 || !ReadFile(from, bytes)) return false;
    if (failIfExists && access(to.c_str(), F_OK) == 0) return false;
    return posix::WriteWholeFile(to, bytes, posix::NewFile{mode_t(source.st_mode & 0777), false, failIfExists});
}

// ---------------------------------------------------------------- settings

bool X11Backend::RegOpenKey(const std::string& key, bool canCreate, vcl::HANDLE& hkey) {
    if (!posix::OpenSettingsKey(key, canCreate)) return false;
    hkey = NewHandle();
    keys_[hkey] = key;
    return true;
}

bool X11Backend::RegQueryValue(vcl::HANDLE hkey, const std::string& name, uint32_t& type, std::string& data) {
    auto key = keys_.find(hkey);
    return key != keys_.end() && posix::QuerySettingsValue(key->second, name, type, data);
}

bool X11Backend::RegSetValue(vcl::HANDLE hkey, const std::string& name, uint32_t type, const std::string& data) {
    auto key = keys_.find(hkey);
    return key != keys_.end() && posix::SetSettingsValue(key->second, name, type, data);
}

void X11Backend::RegCloseKey(vcl::HANDLE hkey) { keys_.erase(hkey); }

}  // namespace x11
