// The one connection to the X server, shared with FLTK, and a guard for
// requests that may fail on windows of other programs.
#pragma once

#include <X11/Xlib.h>

namespace x11 {

// Opens FLTK's display on first use, with our own handlers of X errors and
// of a lost connection; nullptr when there is none.
//  - An X error outside an ErrorTrap (a request on a window that vanished
//    under us, most often the host's) is written to stderr, and the
//    program goes on: the request had no effect, and a window that is gone
//    ends what needs it through its DestroyNotify.
//  - A lost connection (the X server ended or crashed, a logout) leaves
//    nothing that could be shown or torn down: the process ends at once
//    with exit code 0, through EndProcessNow, also when it is a write that
//    finds the server gone (SIGPIPE is ignored from then on).
Display* OpenDisplay();
// The display, or a one-line complaint on stderr and exit code 1.
Display* RequireDisplay();
// The display when it has been opened already, else nullptr.
Display* OpenedDisplay();

// Flushes the standard streams and ends the process with the code, running
// no exit handler and no static destructor: the last step of every ending.
[[noreturn]] void EndProcessNow(int code);

// The handlers of X errors and of a lost connection belong to the process,
// not to a connection. A toolkit that opens a display of its own in this
// process (GTK, for the folder chooser) puts in its own, which end the
// process with exit code 1 when the display goes. Around its run:
//  - KeepDisplayLostHandler, right after it has opened its display, puts
//    ours for a lost connection back;
//  - LendErrorHandler gives it back the error handler it set before (its
//    error traps need it), ours for a lost connection staying;
//  - ReclaimErrorHandlers puts both of ours back.
void LendErrorHandler();
void KeepDisplayLostHandler();
void ReclaimErrorHandlers();

// How many X errors arrived outside a trap so far.
unsigned long UntrappedErrors();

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
