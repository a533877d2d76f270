// The windowing of a platform to the form layer: the screen, pauses,
// reports, windows of forms and their controls, any other window, messages
// and timers. The system's services (vcl/SystemServices.h) are the other
// half; vcl/Platform.h puts the two in place.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vcl/Surface.h"

namespace vcl {

using HWND = intptr_t;  // a window of this or another process; 0 = none

enum TShiftFlag : uint32_t { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8 };
using TShiftState = uint32_t;

// Virtual-key codes the layers above look at.
constexpr uint16_t VK_TAB = 0x09;
constexpr uint16_t VK_RETURN = 0x0D;
constexpr uint16_t VK_SHIFT = 0x10;
constexpr uint16_t VK_MENU = 0x12;
constexpr uint16_t VK_ESCAPE = 0x1B;
constexpr uint16_t VK_SPACE = 0x20;
constexpr uint16_t VK_F4 = 0x73;

constexpr uint32_t SC_CLOSE = 0xF060;

// What the windowing tells the window of a form. Calls arrive on the GUI
// thread from inside HandleMessage (or synchronously from ShowWindow for
// Activate).
class WindowClient {
public:
    virtual ~WindowClient() = default;
    virtual void Paint(Surface& client) = 0;  // repaint the whole client area
    virtual void Activate() = 0;              // became the active window
    virtual void MouseMove(int x, int y, TShiftState shift) = 0;  // client coordinates
    virtual void MouseDown(int x, int y, TShiftState shift) = 0;
    virtual void MouseUp(int x, int y, TShiftState shift) = 0;
    virtual void KeyDown(uint16_t key, TShiftState shift) = 0;  // keys no control took
    // WM_SYSCOMMAND; returns true and sets result when handled, false for
    // the default handling (SC_CLOSE closes the window).
    virtual bool SysCommand(uint32_t command, intptr_t& result) = 0;
    virtual void CloseRequest() = 0;  // WM_CLOSE
    // The window now lies on a monitor of another DPI (WM_DPICHANGED);
    // suggested is the outer rectangle the system proposes for it. True
    // when the client has rescaled itself and the window is to take that
    // rectangle; false leaves the window as it is.
    virtual bool DpiChanged(int dpi, const TRect& suggested) {
        (void)dpi, (void)suggested;
        return false;
    }
};

// What the windowing tells a native control (edit box, push button, check
// box).
class ControlClient {
public:
    virtual ~ControlClient() = default;
    // A mouse click in it; for a button also Space/Enter; for a check box,
    // which has then toggled itself, also Space.
    virtual void Clicked() = 0;
};

class TimerClient {
public:
    virtual ~TimerClient() = default;
    virtual void Tick() = 0;
};

enum class Border { None, Sizeable, Single };

struct WindowLayout {
    std::string caption;
    Border border = Border::Sizeable;
    bool maximized = false;       // covers the screen
    bool centered = false;        // centred on the screen when shown
    int left = 0, top = 0;
    int clientWidth = 0, clientHeight = 0;  // used when not maximised
    int outerWidth = 0, outerHeight = 0;    // when > 0: frame included (takes precedence)
    TColor color = clBtnFace;
    TFont font;
    int dpi = 96;  // of the monitor it is made on: the frame is made for it
};

// A path label is a line of text naming a path: it takes no focus and no
// input, paints on the form's colour, and shows a path too long for it
// shortened in the middle, so that both ends show. A check box is its box
// and its text on the form's colour; a click or Space toggles it.
enum class ControlKind { Edit, Button, PathLabel, CheckBox };

struct ControlLayout {
    ControlKind kind = ControlKind::Button;
    int left = 0, top = 0, width = 0, height = 0;  // in the parent's client area
    std::string text;
    TFont font;
    int tabOrder = 0;
};

enum class MessageResult { None, Handled, Quit };

class Windowing {
public:
    virtual ~Windowing() = default;

    // --- the screen
    virtual int ScreenWidth() = 0;
    virtual int ScreenHeight() = 0;
    // Pixels per inch of the primary monitor, where forms are made.
    virtual int ScreenDpi() { return 96; }
    virtual int ShowCursor(bool show) = 0;  // returns the new display count

    // --- the monitors
    // Every monitor's rectangle in screen coordinates, the primary one
    // first (its top-left corner is 0, 0; another may lie left of or above
    // it), a mirror counted once. Asked afresh at each use: it follows
    // monitors added, removed or resized. Under a host's window: that
    // window alone, the show's only screen.
    virtual std::vector<TRect> Monitors() { return {Rect(0, 0, ScreenWidth(), ScreenHeight())}; }
    // The show's window (a borderless, maximised form) over every monitor
    // (every): it takes the rectangle that bounds Monitors(), its client
    // origin at that rectangle's top-left corner, and no monitor is
    // covered; asked again, it takes the monitors as they are now. Not
    // every: the primary monitor, every other covered by black (the
    // default). Under a host's window nothing changes.
    virtual void ShowOnEveryMonitor(HWND window, bool every) { (void)window, (void)every; }

    // --- pauses: what was drawn is seen while the program waits
    virtual void Sleep(uint32_t ms) = 0;
    // Asks that this process's pauses end on a timer of this period (in
    // ms) until the matching EndTimerPeriod; true when granted. A platform
    // whose pauses already last what they ask for grants it and does
    // nothing.
    virtual bool BeginTimerPeriod(uint32_t ms) {
        (void)ms;
        return true;
    }
    virtual void EndTimerPeriod(uint32_t ms) { (void)ms; }
    // The running timer tick draws the wipe of that name: the tick trace
    // (rtl/TickRecord.h), which times the wipes' pauses, names it. A
    // platform without the trace ignores it.
    virtual void DrawsWipe(const std::string& name) { (void)name; }
    // Called by Halt just before the process ends: what was drawn and asked
    // of the display reaches it.
    virtual void HandBack() {}

    // --- reports
    // MessageBox: owner 0 for a task-modal box without owner.
    virtual void MessageBox(HWND owner, const std::string& text, const std::string& caption, uint32_t flags) = 0;
    // The application's report of an exception that an event handler let
    // out: by default the message box alone. `detail` (Exception::Detail) is
    // never shown in the box; a platform that also logs its reports adds it
    // to the logged line.
    virtual void ReportException(HWND owner, const std::string& text, const std::string& caption, uint32_t flags,
                                 const std::string& detail);

    // --- the folder chooser
    // The platform's own folder chooser, modal to owner, titled title, open
    // at start (empty: at the user's pictures folder as the platform names
    // it). The chosen folder's path, or nullopt when the user cancelled.
    virtual std::optional<std::string> ChooseFolder(HWND owner, const std::string& title,
                                                    const std::string& start) = 0;

    // --- windows of forms
    virtual HWND CreateFormWindow(const WindowLayout& layout, WindowClient* client) = 0;
    virtual void DestroyWindow(HWND window) = 0;
    virtual void ShowWindow(HWND window, bool visible) = 0;  // showing also activates
    virtual void SetWindowColor(HWND window, TColor color) = 0;
    virtual void SetWindowSize(HWND window, int width, int height) = 0;
    virtual void Invalidate(HWND window) = 0;  // schedule a Paint
    virtual HWND ApplicationWindow() = 0;      // owner of the default report
    // The application's title (the caption of its window and reports),
    // given when the application object is made.
    virtual void SetApplicationTitle(const std::string& title) { (void)title; }

    // --- native controls inside a form window
    virtual HWND CreateControl(HWND parent, const ControlLayout& layout, ControlClient* client) = 0;
    virtual std::string GetControlText(HWND control) = 0;
    virtual void SetControlText(HWND control, const std::string& text) = 0;
    virtual void SetControlBounds(HWND control, int left, int top, int width, int height) = 0;
    virtual void SetControlFont(HWND control, const TFont& font) = 0;
    virtual HWND FocusedControl(HWND parent) = 0;
    // A check box's state; false for any other control.
    virtual bool GetControlChecked(HWND control) = 0;
    virtual void SetControlChecked(HWND control, bool checked) = 0;

    // --- any window, also of another process
    virtual HWND GetDesktopWindow() = 0;
    virtual bool IsWindow(HWND window) = 0;
    virtual bool IsWindowVisible(HWND window) = 0;
    virtual bool GetWindowRect(HWND window, TRect& rect) = 0;  // screen coordinates
    virtual Surface* GetDC(HWND window) = 0;        // client area; nullptr on failure
    virtual Surface* GetWindowDC(HWND window) = 0;  // whole window; the desktop: the screen
    virtual bool ReleaseDC(HWND window, Surface* dc) = 0;

    // --- messages and timers
    virtual void PostQuit() = 0;
    // Handles one waiting message; with wait, first waits until there is one.
    virtual MessageResult HandleMessage(bool wait) = 0;
    // Waits until a message arrives or timeoutMs has passed.
    virtual void WaitMessage(uint32_t timeoutMs) = 0;
    virtual void SetTimer(TimerClient* timer, uint32_t intervalMs) = 0;  // (re)starts it
    virtual void KillTimer(TimerClient* timer) = 0;
};

Windowing& windowing();

}  // namespace vcl
