// A deterministic machine for tests: virtual clock (pauses end on the
// process's timer tick, as on Windows), scripted input, software
// framebuffers, recorded message boxes, an in-memory settings store, a
// semaphore table, and real files under a temporary folder presented with
// Windows-style paths (C:\WINDOWS is the Windows directory).
//
// A test reads as a script: it sets the machine up (the fields of Setup,
// files, settings, the screen), says what happens when (keys, the mouse,
// its own actions, the stop time), runs the program as a process, and
// reads what the program did (the fields of Record, and the screen,
// windows, files and settings as they are). The program meanwhile runs on
// the machine's platform, services() and windowing(), which a test of the
// machine itself may call directly.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backends/headless/Clock.h"
#include "backends/headless/Input.h"
#include "backends/headless/MachineSystem.h"
#include "backends/headless/Record.h"
#include "backends/headless/Setup.h"
#include "vcl/Platform.h"

namespace headless {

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

class Machine : public Setup, public Record {
public:
    explicit Machine(int screenWidth = 800, int screenHeight = 600);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    using ElevationRequest = headless::ElevationRequest;
    using Background = headless::Background;
    using FolderRequest = headless::FolderRequest;
    using SettingsChange = headless::SettingsChange;

    // ---- set-up (Script.cpp)
    void SetScreenSize(int width, int height);
    // The monitors, the primary first (placed at 0, 0 whatever its corner
    // says), the others around it; also from an action during a run: the
    // program's windows stay where they are until it moves them.
    void SetMonitors(const std::vector<vcl::TRect>& monitors);
    // Files, by Windows path ("C:\WINDOWS\zarp\a.jpg"), kept under HostRoot().
    void WriteFile(const std::string& windowsPath, const std::string& bytes);
    void RemoveFile(const std::string& windowsPath);
    void CreateFolder(const std::string& windowsPath);  // with every missing parent
    // A link (a junction, a symbolic link) at windowsPath to the folder or
    // file target, which need not exist.
    void Link(const std::string& windowsPath, const std::string& target);
    // Settings store (HKEY_CURRENT_USER).
    void SetDword(const std::string& key, const std::string& name, int32_t value);
    void SetString(const std::string& key, const std::string& name, const std::string& value);
    // Any type, raw bytes (e.g. a 2-byte REG_DWORD or a REG_BINARY).
    void SetValue(const std::string& key, const std::string& name, uint32_t type, const std::string& data);
    // Another process that holds a semaphore of this name.
    void PlantSemaphore(const std::string& name);
    // A window of another process (for the preview painter).
    vcl::HWND AddForeignWindow(const vcl::TRect& screenRect, bool visible);
    void SetForeignVisible(vcl::HWND window, bool visible);
    void DestroyForeignWindow(vcl::HWND window);

    // ---- the script: each happens once the virtual clock reaches `at`
    // (input is delivered in the order given, before paints and timers).
    void At(int64_t at, std::function<void()> action);  // runs inside the loop
    void KeyAt(int64_t at, uint16_t key, vcl::TShiftState shift = 0);
    void AltF4At(int64_t at);
    void MoveAt(int64_t at, int screenX, int screenY);
    void ClickAt(int64_t at, int screenX, int screenY);  // down and up
    void TypeAt(int64_t at, const std::string& text);    // into the focused edit
    void CloseAt(int64_t at);                            // WM_CLOSE to the active window
    // WM_SYSCOMMAND to the active window; the result goes to sysCommandResults.
    void SysCommandAt(int64_t at, uint32_t command);
    // The active window moves to a monitor of that DPI (WM_DPICHANGED), the
    // system suggesting its size scaled from the present one.
    void DpiChangeAt(int64_t at, int newDpi);
    void StopAt(int64_t at);

    // ---- running a process: the block runs as the program's entry
    RunResult Run(const std::string& arguments, void (*block)());

    // ---- what can be seen afterwards, or from an action (Observations.cpp)
    int64_t Now() const;
    std::string CommandLine() const;  // the quoted program path, then the arguments of Run
    vcl::Raster Screen() const;       // what the screen shows now
    vcl::Raster ScreenAt(const vcl::TRect& region) const;  // of any monitor, in screen coordinates
    vcl::Raster WindowPixels(vcl::HWND window) const;  // client area
    std::vector<WindowInfo> Windows() const;           // the program's and foreign ones
    std::vector<ControlInfo> Controls(vcl::HWND parent) const;
    std::string GetControlText(vcl::HWND control) const;
    vcl::HWND Focused() const;  // focused control, 0 if none
    vcl::HWND ActiveWindow() const;
    vcl::HWND ApplicationWindow() const;  // of the running process
    int OpenDCs() const;  // device contexts handed out and not released
    std::string HostRoot() const;
    std::string HostPath(const std::string& windowsPath) const;
    bool ReadHostFile(const std::string& windowsPath, std::string& bytes) const;
    // An entry of a profile file as the profile API finds it (a bare file
    // name lives in the Windows directory); nullopt when absent.
    std::optional<std::string> ReadProfileString(const std::string& section, const std::string& key,
                                                 const std::string& file) const;
    bool KeyExists(const std::string& key) const;
    std::optional<int32_t> GetDword(const std::string& key, const std::string& name) const;
    bool GetValue(const std::string& key, const std::string& name, uint32_t& type, std::string& data) const;
    bool SemaphoreHeld(const std::string& name) const;

    // ---- the platform the program runs on
    vcl::SystemServices& services();
    vcl::Windowing& windowing();
    // Puts it in place outside a run, for tests of the layers below the
    // program; the machine takes it away when it goes.
    void PutInPlace();

    struct Parts;

private:
    void StartProcess(const std::string& arguments);
    void EndProcess();
    void ClearProcess();

    std::unique_ptr<Parts> parts_;
};

}  // namespace headless
