// The headless machine's half of the platform that is the windowing:
// vcl::Windowing over the machine's clock, desktop, pixels and message
// queue, as Windows answers; reports are recorded, not shown.
#pragma once

#include "backends/headless/Clock.h"
#include "backends/headless/Desktop.h"
#include "backends/headless/MessageQueue.h"
#include "backends/headless/Pixels.h"
#include "backends/headless/Record.h"
#include "backends/headless/Setup.h"
#include "vcl/Windowing.h"

namespace headless {

// Gives the program its windowing platform by passing calls on: window and control calls to the
// desktop, device contexts to the pixels, messages and timers to the queue. Time passes only
// through the clock that pauses and message waits share, so a test's run does not hang on real
// time. The parts are held by reference and must outlive this object. Calls that need recording
// have bodies of their own in the source file.
class MachineWindowing : public vcl::Windowing {
public:
    MachineWindowing(const Setup& setup, Record& record, Clock& clock, Desktop& desktop, Pixels& pixels,
                     MessageQueue& queue)
        : setup_(setup), record_(record), clock_(clock), desktop_(desktop), pixels_(pixels), queue_(queue) {}

    int ScreenWidth() override { return desktop_.Width(); }
    int ScreenHeight() override { return desktop_.Height(); }
    // One figure from the setup for the whole screen, not looked up per monitor.
    int ScreenDpi() override { return setup_.dpi; }
    // Returns the count after the change, as Windows does: from 0, hiding gives -1 and showing
    // again gives 0.
    int ShowCursor(bool show) override { return record_.cursorCount += show ? 1 : -1; }
    std::vector<vcl::TRect> Monitors() override { return desktop_.Monitors(); }
    void ShowOnEveryMonitor(vcl::HWND window, bool every) override { desktop_.ShowOnEveryMonitor(window, every); }

    // Moves the clock without asking the queue, so messages that fall due meanwhile wait for the
    // next HandleMessage.
    void Sleep(uint32_t ms) override;
    // With the finer timer in the setup, false means the clock refused the period, and no trace
    // entry is made.
    bool BeginTimerPeriod(uint32_t ms) override;
    void EndTimerPeriod(uint32_t ms) override;

    void MessageBox(vcl::HWND owner, const std::string& text, const std::string& caption, uint32_t flags) override;
    void ReportException(vcl::HWND owner, const std::string& text, const std::string& caption, uint32_t flags,
                         const std::string& detail) override;
    void DrawsWipe(const std::string& name) override;
    // Returns what the setup's chooser answers, or nullopt when there is none.
    std::optional<std::string> ChooseFolder(vcl::HWND owner, const std::string& title,
                                            const std::string& start) override;

    vcl::HWND CreateFormWindow(const vcl::WindowLayout& layout, vcl::WindowClient* client) override {
        return desktop_.CreateForm(layout, client);
    }
    void DestroyWindow(vcl::HWND window) override { desktop_.Destroy(window); }
    void ShowWindow(vcl::HWND window, bool visible) override { desktop_.Show(window, visible); }
    void SetWindowColor(vcl::HWND window, vcl::TColor color) override { desktop_.SetColor(window, color); }
    void SetWindowSize(vcl::HWND window, int width, int height) override { desktop_.SetSize(window, width, height); }
    // Does not paint by itself; painting is done by the queue, when HandleMessage finds a window
    // waiting for it.
    void Invalidate(vcl::HWND window) override { desktop_.Invalidate(window); }
    vcl::HWND ApplicationWindow() override { return desktop_.ApplicationWindow(); }

    vcl::HWND CreateControl(vcl::HWND parent, const vcl::ControlLayout& layout, vcl::ControlClient* client) override {
        return desktop_.CreateControl(parent, layout, client);
    }
    std::string GetControlText(vcl::HWND control) override { return desktop_.ControlText(control); }
    void SetControlText(vcl::HWND control, const std::string& text) override { desktop_.SetControlText(control, text); }
    void SetControlBounds(vcl::HWND control, int left, int top, int width, int height) override {
        desktop_.SetControlBounds(control, left, top, width, height);
    }
    void SetControlFont(vcl::HWND control, const vcl::TFont& font) override { desktop_.SetControlFont(control, font); }
    vcl::HWND FocusedControl(vcl::HWND parent) override { return desktop_.FocusedControl(parent); }

    vcl::HWND GetDesktopWindow() override { return desktop_.DesktopWindow(); }
    bool IsWindow(vcl::HWND window) override { return desktop_.IsWindow(window); }
    bool IsWindowVisible(vcl::HWND window) override { return desktop_.IsVisible(window); }
    bool GetWindowRect(vcl::HWND window, vcl::TRect& rect) override { return desktop_.GetRect(window, rect); }
    vcl::Surface* GetDC(vcl::HWND window) override { return pixels_.GetDC(window); }
    // Windows here draw their frames themselves, so a window's whole-window
    // context reaches its client area only.
    vcl::Surface* GetWindowDC(vcl::HWND window) override { return pixels_.GetDC(window); }
    // Takes back surfaces from GetDC and GetWindowDC alike, as both come from the same call on the
    // pixels.
    bool ReleaseDC(vcl::HWND window, vcl::Surface* dc) override { return pixels_.ReleaseDC(window, dc); }

    // Sets a flag only. The next HandleMessage returns Quit ahead of any script, paint or timer
    // that is waiting.
    void PostQuit() override { queue_.PostQuit(); }
    // Handles at most one message per call. Without wait and with nothing due, it still moves the
    // clock by the setup's poll cost, so that a polling loop can get past an instant.
    vcl::MessageResult HandleMessage(bool wait) override { return queue_.HandleMessage(wait); }
    // Delivers nothing itself: it returns once something is waiting or the time is up, and
    // HandleMessage must follow.
    void WaitMessage(uint32_t timeoutMs) override { queue_.WaitMessage(timeoutMs); }
    // Timers are kept by client, so a second call for the same client restarts its timer; an
    // interval of 0 removes it.
    void SetTimer(vcl::TimerClient* timer, uint32_t intervalMs) override { queue_.SetTimer(timer, intervalMs); }
    // May be called for a client without a timer, and from within the client's own tick.
    void KillTimer(vcl::TimerClient* timer) override { queue_.KillTimer(timer); }

private:
    const Setup& setup_;
    Record& record_;
    Clock& clock_;
    Desktop& desktop_;
    Pixels& pixels_;
    MessageQueue& queue_;
};

}  // namespace headless
