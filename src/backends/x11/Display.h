// The one connection to the X server, shared with FLTK, and a guard for
// requests that may fail on windows of other programs.
#pragma once

#include <X11/Xlib.h>

namespace x11 {

// Opens FLTK's display on first use; nullptr when there is none.
Display* OpenDisplay();
// The display, or a one-line complaint on stderr and exit code 1.
Display* RequireDisplay();
// The display when it has been opened already, else nullptr.
Display* OpenedDisplay();

// While alive, X errors are recorded instead of reported. Failed() waits
// for the server's answers to everything sent so far.
class ErrorTrap {
public:
    ErrorTrap();
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
    bool Failed();
    // After a request that waited for its reply: the server answers in
    // order, so every error of the requests before it is in already and
    // no further round trip is needed to know.
    bool FailedBeforeReply();

private:
    int (*previous_)(Display*, XErrorEvent*);
    bool synced_ = false;
};

// The attributes of a window of any program; false when it does not exist.
bool QueryWindow(Window window, XWindowAttributes& attributes);

// Waits (briefly) until the window is mapped on screen, then gives it the
// keyboard focus.
void FocusWhenViewable(Window window);

}  // namespace x11
