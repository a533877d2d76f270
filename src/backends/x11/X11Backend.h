// The form layer's platform on Linux: FLTK 1.3 windows, widgets, timers and
// message windows; Xlib where exact pixels matter. Files, the settings file,
// the instance marker and the process's signals are the POSIX services of
// backends/posix.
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
#include "vcl/Backend.h"

class Fl_Widget;

namespace x11 {

class FormWindow;
class XSurface;

class X11Backend : public vcl::Backend {
public:
    X11Backend(int argc, char** argv);
    ~X11Backend() override;

    // ---- the process
    std::string CommandLine() override { return commandLine_; }
    std::string ModuleFileName() override { return moduleFileName_; }
    uintptr_t ModuleBase() override;
    [[noreturn]] void ExitProcess(int code) override;
    char PathDelimiter() override { return '/'; }
    // The file name only: hosts start their programs from folders of their
    // own, such as /usr/libexec/xscreensaver, whose names hold "exe".
    std::string InstallerTestText() override;

    // ---- the system
    std::string WindowsDirectory() override;
    int ScreenWidth() override;
    int ScreenHeight() override;
    int ScreenDpi() override;
    int ShowCursor(bool show) override;
    void Sleep(uint32_t ms) override;
    vcl::HANDLE CreateSemaphore(const std::string& name, bool& alreadyExists) override;
    void CloseHandle(vcl::HANDLE handle) override;
    void MessageBox(vcl::HWND owner, const std::string& text, const std::string& caption, uint32_t flags) override;
    void ReportException(vcl::HWND owner, const std::string& text, const std::string& caption, uint32_t flags,
                         const std::string& detail) override;
    std::unique_ptr<vcl::BackgroundWork> RunInBackground(std::function<void()> work) override;

    // ---- files
    std::string ReadablePath(const std::string& path) override;
    bool ReadFile(const std::string& path, std::string& bytes) override;
    bool FileExists(const std::string& path) override;
    bool CreateDirectory(const std::string& path) override;
    bool CopyFile(const std::string& from, const std::string& to, bool failIfExists) override;
    bool WriteProfileString(const std::string&, const std::string&, const std::string&, const std::string&) override {
        return true;  // there is no system.ini to name the saver in
    }
    bool SetScreenSaveActive(bool) override { return true; }  // nor a system switch

    // ---- settings store
    bool RegOpenKey(const std::string& key, bool canCreate, vcl::HANDLE& hkey) override;
    bool RegQueryValue(vcl::HANDLE hkey, const std::string& name, uint32_t& type, std::string& data) override;
    bool RegSetValue(vcl::HANDLE hkey, const std::string& name, uint32_t type, const std::string& data) override;
    void RegCloseKey(vcl::HANDLE hkey) override;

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
    // The monitors, the primary one (the screen) first, as they were when
    // first asked for.
    const std::vector<Monitor>& Monitors();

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
    bool IsEmbeddedWindow(unsigned long xid) const;

    std::string commandLine_;
    std::string moduleFileName_;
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
    std::vector<Monitor> monitors_;

    std::map<vcl::HWND, std::unique_ptr<Form>> forms_;
    std::map<vcl::HWND, std::unique_ptr<Control>> controls_;
    std::map<vcl::TimerClient*, std::unique_ptr<Timer>> timers_;
    std::map<vcl::HANDLE, int> semaphores_;      // handle -> socket (-1: held by another process)
    std::map<vcl::HANDLE, std::string> keys_;    // settings key handles -> section
    // Handed-out surfaces stay allocated after their release, so a canvas
    // still holding one draws nothing instead of touching freed memory.
    std::vector<std::unique_ptr<XSurface>> surfaces_;
};

// Hosts start hacks without the show's "/s": with a hack's own option
// first ("-root", "-window-id ID", with one dash or two), or with no
// argument and $XSCREENSAVER_WINDOW naming the window. Such a start is the
// show, in that window.
bool IsHackStart(const std::vector<std::string>& arguments, const char* xscreensaverWindow);
// The raw command line of the start, with "/s" put in front of the
// arguments of a hack's start.
std::string StartCommandLine(int argc, char** argv, const char* xscreensaverWindow);

// The id text of the XScreenSaver window to run in, from the raw command
// line: "/S" first, then "-window-id ID" among the later arguments, else
// the value of $XSCREENSAVER_WINDOW, else "-root" when that is among the
// later arguments (the root window); nullopt for a start of another kind.
// The options may also be written with two dashes.
std::optional<std::string> HostWindowRequest(const std::string& commandLine, const char* xscreensaverWindow);
constexpr const char* kRootRequest = "-root";
// A window id written in decimal or as 0x hex; nullopt when it is no
// possible X id.
std::optional<unsigned long> ParseWindowId(const std::string& text);

}  // namespace x11
