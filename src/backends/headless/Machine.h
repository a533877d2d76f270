// A deterministic machine for tests: virtual clock (pauses end on the
// process's timer tick, as on Windows), scripted input, software
// framebuffers, recorded message boxes, an in-memory settings store, a
// semaphore table, and real files under a temporary folder presented with
// Windows-style paths (C:\WINDOWS is the Windows directory).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "vcl/Platform.h"

namespace headless {

constexpr uint16_t VK_BACK = 0x08;  // deletes the character before the caret of an edit box

// Thrown out of the backend when the virtual clock reaches the stop time,
// or when the program would wait for ever. Deliberately no std::exception,
// so nothing in the program catches it.
struct Stopped {
    int64_t at;
};
// Thrown by ExitProcess; ends Machine::Run.
struct Exited {
    int code;
};

struct MessageBoxRecord {
    vcl::HWND owner;
    std::string text;
    std::string caption;
    uint32_t flags;
    int64_t at;
    std::string detail;  // what an exception's report handed on beside the text
};

// What the program did, in order, with the virtual time.
struct TraceEntry {
    enum Kind { Line, Sleep, Paint, CopyRect, Text, Box, TimerBegin, TimerEnd, Wipe } kind;
    int64_t at = 0;
    vcl::HWND window = 0;     // Line, Paint, Text: the window drawn on
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // Line: the segment; Text: x0,y0
    uint32_t ms = 0;          // Sleep: asked for; TimerBegin, TimerEnd: the period
    int64_t lastedUs = 0;     // Sleep: how long it lasted, in microseconds
    std::string text;         // Text, Box; Wipe: the name of the wipe a tick draws
};

struct RunResult {
    int exitCode = 0;
    bool stopped = false;  // ended by the stop time, not by the program
};

struct ControlInfo {
    vcl::HWND handle;
    vcl::ControlKind kind;
    vcl::TRect bounds;  // in the parent's client area
    std::string text;
    int tabOrder;
    vcl::TFont font;
};

struct WindowInfo {
    vcl::HWND handle;
    vcl::WindowLayout layout;
    vcl::TRect rect;        // outer rectangle, screen coordinates
    vcl::TRect clientRect;  // client area, screen coordinates
    bool visible;
    bool foreign;           // made by the test, not by the program
};

class Machine : public vcl::SystemServices, public vcl::Windowing {
public:
    explicit Machine(int screenWidth = 800, int screenHeight = 600);
    ~Machine() override;

    // ---- set-up by the test
    std::string exePath = "C:\\WINDOWS\\zarp.scr";
    std::string windowsDirectory = "C:\\WINDOWS";
    std::string currentDirectory = "C:\\TEMP";
    void SetScreenSize(int width, int height);
    int dpi = 96;  // of the screen, where forms are made

    // Rights: whether the process runs elevated, and what a start of the
    // program with an administrator's rights gives (the test plays the
    // user's answer and that run). Every request is kept.
    bool elevated = false;
    struct ElevationRequest {
        std::string program, parameters, currentDirectory;
    };
    std::vector<ElevationRequest> elevationRequests;
    std::function<vcl::ElevatedRun(const ElevationRequest&)> elevation;

    // Files, by Windows path ("C:\WINDOWS\zarp\a.jpg"), kept under HostRoot().
    std::string HostRoot() const;
    std::string HostPath(const std::string& windowsPath) const;
    void WriteFile(const std::string& windowsPath, const std::string& bytes);
    bool ReadHostFile(const std::string& windowsPath, std::string& bytes) const;
    void RemoveFile(const std::string& windowsPath);
    void CreateFolder(const std::string& windowsPath);  // with every missing parent
    // An entry of a profile file as the profile API finds it (a bare file
    // name lives in the Windows directory); nullopt when absent.
    std::optional<std::string> ReadProfileString(const std::string& section, const std::string& key,
                                                 const std::string& file) const;
    // Paths whose reading or writing fails as if access were denied.
    std::set<std::string> unreadable;
    std::set<std::string> unwritableFolders;  // nothing can be created below these

    // Settings store (HKEY_CURRENT_USER).
    void SetDword(const std::string& key, const std::string& name, int32_t value);
    void SetString(const std::string& key, const std::string& name, const std::string& value);
    bool KeyExists(const std::string& key) const;
    std::optional<int32_t> GetDword(const std::string& key, const std::string& name) const;
    // Any type, raw bytes (e.g. a 2-byte REG_DWORD or a REG_BINARY).
    void SetValue(const std::string& key, const std::string& name, uint32_t type, const std::string& data);
    bool GetValue(const std::string& key, const std::string& name, uint32_t& type, std::string& data) const;
    std::set<std::string> deniedKeys;  // exist or not, cannot be opened or created

    // Another process that holds a semaphore of this name.
    void PlantSemaphore(const std::string& name);
    bool SemaphoreHeld(const std::string& name) const;

    // A window of another process (for the preview painter).
    vcl::HWND AddForeignWindow(const vcl::TRect& screenRect, bool visible);
    void SetForeignVisible(vcl::HWND window, bool visible);
    void DestroyForeignWindow(vcl::HWND window);
    // Number of GetDC surfaces currently handed out and not released.
    int OpenDCs() const;

    // ---- the script: each happens once the virtual clock reaches `at`
    // (input is delivered in the order given, before paints and timers).
    void At(int64_t at, std::function<void()> action);  // runs inside the loop
    void KeyAt(int64_t at, uint16_t key, vcl::TShiftState shift = 0);
    void AltF4At(int64_t at);
    void MoveAt(int64_t at, int screenX, int screenY);
    void ClickAt(int64_t at, int screenX, int screenY);  // down and up
    void TypeAt(int64_t at, const std::string& text);    // into the focused edit
    void CloseAt(int64_t at);                            // WM_CLOSE to the active window
    // Sends WM_SYSCOMMAND to the active window; the result (or nullopt when it
    // went to the default handling) is stored in sysCommandResults.
    void SysCommandAt(int64_t at, uint32_t command);
    std::vector<std::optional<intptr_t>> sysCommandResults;
    // The active window moves to a monitor of that DPI (WM_DPICHANGED), the
    // system suggesting its size scaled from the present one.
    void DpiChangeAt(int64_t at, int newDpi);
    void StopAt(int64_t at);
    // Runs when a run is stopped, before the process's windows are gone
    // (also in the middle of a handler, where no scripted action can run).
    std::function<void()> atStop;
    // Virtual time that a look into the queue costs when it finds nothing
    // (HandleMessage without wait), so that polling loops move on.
    int64_t pollCostMs = 1;

    // Work that the program hands off the GUI thread (RunInBackground) runs
    // when the test says: where the program waits for it (the default), at
    // once where it is handed off, or on a thread of its own. Work dropped
    // before it ran (its process ended first) never runs.
    enum class Background { WhenWaited, AtOnce, OnThread };
    Background background = Background::WhenWaited;
    int backgroundStarted = 0;             // pieces of work handed off so far
    std::atomic<int> backgroundRun{0};     // of them, those that ran

    // ---- running a process: the block runs as the program's entry
    RunResult Run(const std::string& arguments, void (*block)());

    // ---- what can be seen afterwards (or from an At action)
    int64_t Now() const { return now_; }
    std::vector<MessageBoxRecord> boxes;
    std::vector<TraceEntry> trace;
    bool recordLines = true;  // lines can be many; tests of pixels may turn it off
    int cursorCount = 0;      // the display count: < 0 means hidden
    int screenSaveActive = -1;  // last SetScreenSaveActive, -1 if never
    int screenSaverRequests = 0;  // SC_SCREENSAVE commands that reached the default handling
    vcl::Raster Screen();     // what the screen shows now
    vcl::Raster WindowPixels(vcl::HWND window) const;  // client area
    std::vector<WindowInfo> Windows() const;           // the program's and foreign ones
    std::vector<ControlInfo> Controls(vcl::HWND parent) const;
    vcl::HWND Focused() const;                         // focused control, 0 if none
    vcl::HWND ActiveWindow() const;
    // The process's command line as Windows gives it: the quoted program
    // path, then the arguments of Run.
    std::string CommandLine() const;

    // ---- vcl::SystemServices
    rtl::CommandLine Parameters() override;
    std::string ModuleFileName() override;
    uintptr_t ModuleBase() override;
    [[noreturn]] void ExitProcess(int code) override;
    char PathDelimiter() override { return '\\'; }
    bool IsElevated() override;
    vcl::ElevatedRun RunElevated(const std::string& parameters) override;
    std::string WindowsDirectory() override;
    vcl::HANDLE CreateSemaphore(const std::string& name, bool& alreadyExists) override;
    void CloseHandle(vcl::HANDLE handle) override;
    bool ReadFile(const std::string& path, std::string& bytes) override;
    bool FileExists(const std::string& path) override;
    bool CreateDirectory(const std::string& path) override;
    bool CopyFile(const std::string& from, const std::string& to, bool failIfExists) override;
    bool WriteProfileString(const std::string& section, const std::string& key, const std::string& value,
                            const std::string& file) override;
    bool SetScreenSaveActive(bool active) override;
    bool RegOpenKey(const std::string& key, bool canCreate, vcl::HANDLE& hkey) override;
    bool RegQueryValue(vcl::HANDLE hkey, const std::string& name, uint32_t& type, std::string& data) override;
    bool RegSetValue(vcl::HANDLE hkey, const std::string& name, uint32_t type, const std::string& data) override;
    void RegCloseKey(vcl::HANDLE hkey) override;
    std::unique_ptr<vcl::BackgroundWork> RunInBackground(std::function<void()> work) override;

    // ---- vcl::Windowing
    int ScreenWidth() override;
    int ScreenHeight() override;
    int ScreenDpi() override;
    int ShowCursor(bool show) override;
    void Sleep(uint32_t ms) override;
    bool BeginTimerPeriod(uint32_t ms) override;
    void EndTimerPeriod(uint32_t ms) override;
    void DrawsWipe(const std::string& name) override;
    void MessageBox(vcl::HWND owner, const std::string& text, const std::string& caption, uint32_t flags) override;
    void ReportException(vcl::HWND owner, const std::string& text, const std::string& caption, uint32_t flags,
                         const std::string& detail) override;
    vcl::HWND CreateFormWindow(const vcl::WindowLayout& layout, vcl::WindowClient* client) override;
    void DestroyWindow(vcl::HWND window) override;
    void ShowWindow(vcl::HWND window, bool visible) override;
    void SetWindowColor(vcl::HWND window, vcl::TColor color) override;
    void SetWindowSize(vcl::HWND window, int width, int height) override;
    void Invalidate(vcl::HWND window) override;
    vcl::HWND ApplicationWindow() override;
    vcl::HWND CreateControl(vcl::HWND parent, const vcl::ControlLayout& layout, vcl::ControlClient* client) override;
    std::string GetControlText(vcl::HWND control) override;
    void SetControlText(vcl::HWND control, const std::string& text) override;
    void SetControlBounds(vcl::HWND control, int left, int top, int width, int height) override;
    void SetControlFont(vcl::HWND control, const vcl::TFont& font) override;
    vcl::HWND FocusedControl(vcl::HWND parent) override;
    vcl::HWND GetDesktopWindow() override;
    bool IsWindow(vcl::HWND window) override;
    bool IsWindowVisible(vcl::HWND window) override;
    bool GetWindowRect(vcl::HWND window, vcl::TRect& rect) override;
    vcl::Surface* GetDC(vcl::HWND window) override;
    vcl::Surface* GetWindowDC(vcl::HWND window) override;
    bool ReleaseDC(vcl::HWND window, vcl::Surface* dc) override;
    void PostQuit() override;
    vcl::MessageResult HandleMessage(bool wait) override;
    void WaitMessage(uint32_t timeoutMs) override;
    void SetTimer(vcl::TimerClient* timer, uint32_t intervalMs) override;
    void KillTimer(vcl::TimerClient* timer) override;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    int64_t now_ = 0;
};

}  // namespace headless
