// The form layer's windowing on Linux: FLTK 1.3 windows, widgets, timers and
// message windows; Xlib where exact pixels matter. The system's services
// are those of backends/posix (PosixSystem).
//
// Started by XScreenSaver ("/S" with $XSCREENSAVER_WINDOW, or "-window-id ID"
// after "/S"), the show runs inside the daemon's window instead of the
// screen: that window is the screen and the desktop, input and the cursor
// stay with the daemon. "-root" after "/S" does the same on the root window.
// A start as hosts start hacks (IsHackStart) counts as "/S".
// Otherwise the screen is the primary monitor, as on Windows.
//
// SIGTERM ends every mode as the program's own ending does (vcl::Halt,
// exit code 0), from the message loop.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backends/x11/Monitors.h"
#include "vcl/Windowing.h"

class Fl_Widget;

namespace x11 {

class FormWindow;
class XSurface;

class X11Backend : public vcl::Windowing {
public:
    // The arguments of the start (StartArguments), its own name first.
    explicit X11Backend(const std::vector<std::string>& arguments);
    ~X11Backend() override;

    // What keeps instances apart besides the user: the display, and the
    // host window the show runs in (a host with a window on each monitor
    // runs one show in each).
    std::string InstanceScope() const;

    // ---- the screen
    int ScreenWidth() override;
    int ScreenHeight() override;
    int ScreenDpi() override;
    int ShowCursor(bool show) override;

    // ---- the monitors: RandR's, as they are now (their changes are
    // followed), the primary one's corner at (0, 0); under a host its window
    std::vector<vcl::TRect> Monitors() override;
    void ShowOnEveryMonitor(vcl::HWND window, bool every) override;

    // ---- pauses
    void Sleep(uint32_t ms) override;
    void DrawsWipe(const std::string& name) override;
    void HandBack() override;

    // ---- reports
    void MessageBox(vcl::HWND owner, const std::string& text, const std::string& caption, uint32_t flags) override;
    void ReportException(vcl::HWND owner, const std::string& text, const std::string& caption, uint32_t flags,
                         const std::string& detail) override;

    // ---- the folder chooser (FolderChooser.h); empty start: the user's
    // pictures folder as user-dirs.dirs names it (posix/UserDirs.h)
    std::optional<std::string> ChooseFolder(vcl::HWND owner, const std::string& title,
                                            const std::string& start) override;

    // ---- windows of forms
    vcl::HWND CreateFormWindow(const vcl::WindowLayout& layout, vcl::WindowClient* client) override;
    void DestroyWindow(vcl::HWND window) override;
    void ShowWindow(vcl::HWND window, bool visible) override;
    void SetWindowColor(vcl::HWND window, vcl::TColor color) override;
    void SetWindowSize(vcl::HWND window, int width, int height) override;
    void Invalidate(vcl::HWND window) override;
    vcl::HWND ApplicationWindow() override { return kApplicationWindow; }

    // ---- native controls
    vcl::HWND CreateControl(vcl::HWND parent, const vcl::ControlLayout& layout, vcl::ControlClient* client) override;
    std::string GetControlText(vcl::HWND control) override;
    void SetControlText(vcl::HWND control, const std::string& text) override;
    void SetControlBounds(vcl::HWND control, int left, int top, int width, int height) override;
    void SetControlFont(vcl::HWND control, const vcl::TFont& font) override;
    vcl::HWND FocusedControl(vcl::HWND parent) override;
    bool GetControlChecked(vcl::HWND control) override;
    void SetControlChecked(vcl::HWND control, bool checked) override;

    // ---- any window
    vcl::HWND GetDesktopWindow() override;
    bool IsWindow(vcl::HWND window) override;
    bool IsWindowVisible(vcl::HWND window) override;
    bool GetWindowRect(vcl::HWND window, vcl::TRect& rect) override;
    vcl::Surface* GetDC(vcl::HWND window) override;
    vcl::Surface* GetWindowDC(vcl::HWND window) override;
    bool ReleaseDC(vcl::HWND window, vcl::Surface* dc) override;

    // ---- messages and timers
    void PostQuit() override { quitPosted_ = true; }
    vcl::MessageResult HandleMessage(bool wait) override;
    void WaitMessage(uint32_t timeoutMs) override;
    void SetTimer(vcl::TimerClient* timer, uint32_t intervalMs) override;
    void KillTimer(vcl::TimerClient* timer) override;

    // ---- for the windows and the timers of this backend
    void CountDispatch() { ++dispatched_; }
    bool CursorHidden() const { return cursorCount_ < 0; }
    // The XScreenSaver window the show runs in; 0 when it has the screen.
    uintptr_t HostWindow() const { return host_; }
    // The monitors in X's coordinates, the primary one (the screen) first,
    // asked again once the X server has told of a change.
    const std::vector<Monitor>& MonitorLayout();

    // Own handles lie above every X resource id (those fit in 29 bits).
    static constexpr vcl::HWND kOwnHandles = vcl::HWND(1) << 30;
    static constexpr vcl::HWND kApplicationWindow = kOwnHandles;

    struct Timer;

private:
    struct Form;
    struct Control;

    vcl::HWND NewHandle() { return kOwnHandles + vcl::HWND(++handleCounter_ % kOwnHandles); }
    Form* FindForm(vcl::HWND window);
    Control* FindControl(vcl::HWND control);
    vcl::Surface* HandOut(std::unique_ptr<XSurface> surface);
    void ApplyCursor(FormWindow& window);
    void Hide(FormWindow& window);
    void FocusFirstControl(Form& form);
    bool TakeQuit();
    static void TimerDue(void* data);
    void Fire(Timer* timer);
    static int SystemEvent(void* event, void* backend);
    void AttachHost(const std::string& id);
    void FollowHost(const void* event);
    static void StopRequested(int fd, void* backend);
    void MonitorsChanged();
    static void FollowMonitors(void* backend);
    bool IsEmbeddedWindow(unsigned long xid) const;

    int stopPipe_ = -1;  // readable when SIGTERM has arrived
    bool quitPosted_ = false;
    uint64_t dispatched_ = 0;
    int cursorCount_ = 0;
    int64_t handleCounter_ = 0;
    uint64_t timerCounter_ = 0;
    vcl::HWND active_ = 0;
    uintptr_t host_ = 0;
    int hostWidth_ = 0, hostHeight_ = 0;
    int dpi_ = 0;  // 0 until first asked for
    std::vector<Monitor> monitors_;  // empty until asked for, and after news of a change
    std::optional<MonitorNews> monitorNews_;  // once the monitors are watched

    std::map<vcl::HWND, std::unique_ptr<Form>> forms_;
    std::map<vcl::HWND, std::unique_ptr<Control>> controls_;
    std::map<vcl::TimerClient*, std::unique_ptr<Timer>> timers_;
    // Handed-out surfaces stay allocated after their release, so a canvas
    // still holding one draws nothing instead of touching freed memory.
    std::vector<std::unique_ptr<XSurface>> surfaces_;
};

// Hosts start hacks without the show's "/s": with a hack's own option
// first ("-root", "-window-id ID", with one dash or two), or with no
// argument and $XSCREENSAVER_WINDOW naming the window. Such a start is the
// show, in that window.
bool IsHackStart(const std::vector<std::string>& arguments, const char* xscreensaverWindow);
// The arguments of the start, the program's name first, with "/s" put in
// front of the arguments of a hack's start.
std::vector<std::string> StartArguments(int argc, char** argv, const char* xscreensaverWindow);

// The id text of the XScreenSaver window to run in, from the start's
// arguments (the program's name first): "/S" first, then "-window-id ID"
// among the later arguments, else the value of $XSCREENSAVER_WINDOW, else
// "-root" when that is among the later arguments (the root window); nullopt
// for a start of another kind. The options may also be written with two
// dashes.
std::optional<std::string> HostWindowRequest(const std::vector<std::string>& arguments,
                                             const char* xscreensaverWindow);
constexpr const char* kRootRequest = "-root";
// A window id written in decimal or as 0x hex; nullopt when it is no
// possible X id.
std::optional<unsigned long> ParseWindowId(const std::string& text);

}  // namespace x11
