#include "backends/x11/Display.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "backends/posix/Process.h"

namespace x11 {

namespace {

bool attempted = false;
Display* display = nullptr;

// Errors are recorded per request serial, so a trap only counts its own.
unsigned long trapFrom = 0;
bool trapped = false;
int trapDepth = 0;

int RecordError(Display*, XErrorEvent* error) {
    if (error->serial >= trapFrom) trapped = true;
    return 0;
}

// A window destroyed under a wipe fails every line drawn on it: the first
// few errors are written, the rest only counted.
constexpr unsigned long kErrorsWritten = 5;
unsigned long untrapped = 0;

int WriteError(Display* d, XErrorEvent* error) {
    if (++untrapped > kErrorsWritten) return 0;
    char text[160] = "";
    XGetErrorText(d, error->error_code, text, sizeof text);
    std::fprintf(stderr, "zarp: X error: %s (request %u.%u, resource 0x%lx)%s\n", text, error->request_code,
                 error->minor_code, error->resourceid, untrapped == kErrorsWritten ? "; further ones not shown" : "");
    return 0;
}

int DisplayLost(Display*) {
    std::fprintf(stderr, "zarp: the X display is gone\n");
    EndProcessNow(0);
}

void PauseMs(long ms) {
    timespec t{0, ms * 1000000L};
    nanosleep(&t, nullptr);
}

}  // namespace

Display* OpenDisplay() {
    if (attempted) return display;
    attempted = true;
    // FLTK's own opener ends the process when there is no display.
    display = XOpenDisplay(nullptr);
    if (!display) return nullptr;
    XSetErrorHandler(WriteError);
    XSetIOErrorHandler(DisplayLost);
    // A write to a server that is gone fails, and the failure reaches
    // DisplayLost; the signal that comes with it would end the process first.
    std::signal(SIGPIPE, SIG_IGN);
    fl_open_display(display);
    return display;
}

Display* RequireDisplay() {
    if (Display* d = OpenDisplay()) return d;
    const char* name = std::getenv("DISPLAY");
    std::fprintf(stderr, "zarp: cannot open the X display \"%s\"\n", name ? name : "");
    EndProcessNow(1);
}

Display* OpenedDisplay() { return display; }

void EndProcessNow(int code) { posix::EndProcess(code); }

namespace {

XErrorHandler lentErrorHandler = nullptr;  // the other toolkit's

}  // namespace

void LendErrorHandler() {
    if (lentErrorHandler) XSetErrorHandler(lentErrorHandler);
}

void KeepDisplayLostHandler() { XSetIOErrorHandler(DisplayLost); }

void ReclaimErrorHandlers() {
    const XErrorHandler previous = XSetErrorHandler(WriteError);
    if (previous != WriteError) lentErrorHandler = previous;
    XSetIOErrorHandler(DisplayLost);
}

unsigned long UntrappedErrors() { return untrapped; }

ErrorTrap::ErrorTrap() : previous_(nullptr) {
    Display* d = OpenedDisplay();
    if (!d) return;
    if (trapDepth++ == 0) {
        trapped = false;
        trapFrom = NextRequest(d);
        previous_ = XSetErrorHandler(RecordError);
    }
}

ErrorTrap::~ErrorTrap() {
    Display* d = OpenedDisplay();
    if (!d) return;
    if (!synced_) XSync(d, False);
    if (--trapDepth == 0) XSetErrorHandler(previous_);
}

bool ErrorTrap::Failed() {
    Display* d = OpenedDisplay();
    if (!d) return true;
    XSync(d, False);
    synced_ = true;
    return trapped;
}

bool ErrorTrap::FailedBeforeReply() {
    if (!OpenedDisplay()) return true;
    synced_ = true;
    return trapped;
}

bool QueryWindow(Window window, XWindowAttributes& attributes) {
    Display* d = OpenedDisplay();
    if (!d || window == 0) return false;
    ErrorTrap trap;
    Status ok = XGetWindowAttributes(d, window, &attributes);
    return !trap.FailedBeforeReply() && ok != 0;
}

void FocusWhenViewable(Window window) {
    Display* d = OpenedDisplay();
    if (!d || !window) return;
    // A window manager maps a new window on its own time; without one the
    // window is on screen as soon as the server has seen the request.
    for (int waited = 0; waited < 1000; waited += 10) {
        XWindowAttributes attributes;
        if (!QueryWindow(window, attributes)) return;
        if (attributes.map_state == IsViewable) break;
        PauseMs(10);
    }
    ErrorTrap trap;
    XSetInputFocus(d, window, RevertToParent, CurrentTime);
}

}  // namespace x11
