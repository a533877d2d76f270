// The Linux windowing's start and end, screen, pauses and reports; its
// hosting under XScreenSaver (HostWindow.cpp), windows (X11Windows.cpp) and
// message loop (X11Messages.cpp) have files of their own.
#include "backends/x11/X11Backend.h"

#include <FL/Fl.H>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "backends/posix/DataFiles.h"
#include "backends/posix/Process.h"
#include "backends/posix/UserDirs.h"
#include "backends/x11/Display.h"
#include "backends/x11/FolderChooser.h"
#include "backends/x11/Records.h"
#include "backends/x11/Report.h"
#include "backends/x11/TickTrace.h"
#include "backends/x11/XSurface.h"
#include "vcl/System.h"

namespace x11 {

namespace {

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

}  // namespace

// ---------------------------------------------------------------- start and end

X11Backend::X11Backend(const std::vector<std::string>& arguments) : stopPipe_(posix::StopSignalPipe()) {
    posix::WakeOnTime();
    if (stopPipe_ >= 0) Fl::add_fd(stopPipe_, StopRequested, this);
    Fl::add_system_handler(SystemEvent, this);
    if (auto id = HostWindowRequest(arguments, std::getenv("XSCREENSAVER_WINDOW"))) AttachHost(*id);
}

X11Backend::~X11Backend() {
    Fl::remove_system_handler(SystemEvent);
    if (stopPipe_ >= 0) Fl::remove_fd(stopPipe_);
    for (auto& [client, timer] : timers_) Fl::remove_timeout(TimerDue, timer.get());
    Fl::remove_timeout(FollowMonitors, this);
}

std::string X11Backend::InstanceScope() const {
    const char* display = std::getenv("DISPLAY");
    std::string scope = display ? display : "";
    if (host_) scope += "/" + std::to_string(host_);
    return scope;
}

// SIGTERM ends every mode as the program's own ending does.
void X11Backend::StopRequested(int fd, void*) {
    posix::DrainStopSignals(fd);
    vcl::Halt(0);
}

// Before the last step of Halt (vcl/System.h): what was drawn and asked of
// the X server reaches it. The connection closes with the process.
void X11Backend::HandBack() {
    if (Display* d = OpenedDisplay()) XSync(d, False);
}


// ---------------------------------------------------------------- the screen

int X11Backend::ScreenWidth() { return host_ ? hostWidth_ : MonitorLayout().front().width; }

int X11Backend::ScreenHeight() { return host_ ? hostHeight_ : MonitorLayout().front().height; }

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

// ---------------------------------------------------------------- pauses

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

void X11Backend::DrawsWipe(const std::string& name) { TickTrace().DrawsWipe(name); }

// ---------------------------------------------------------------- reports

void X11Backend::MessageBox(vcl::HWND owner, const std::string& text, const std::string& caption, uint32_t flags) {
    ReportException(owner, text, caption, flags, "");
}

// Modal to the one form there is: FLTK makes GTK's chooser transient for
// it, and its own chooser is a modal window.
std::optional<std::string> X11Backend::ChooseFolder(vcl::HWND, const std::string& title, const std::string& start) {
    RequireDisplay();
    const std::string folder = start.empty() ? posix::PicturesFolder(posix::HomeFolder(), posix::ConfigHome()) : start;
    return ChooseFolderNatively(title, folder, stopPipe_, StopRequested);
}

void X11Backend::ReportException(vcl::HWND, const std::string& text, const std::string& caption, uint32_t,
                                 const std::string& detail) {
    // Inside the daemon's window nobody could reach a report's OK button.
    if (host_)
        WriteReport(caption, text, detail);
    else
        ShowReport(caption, text, detail, OpenDisplay() ? MonitorLayout().front() : Monitor{}, ScreenDpi());
}

}  // namespace x11
