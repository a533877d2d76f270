// The form layer on the real Win32 API: forms are top-level windows, edit
// boxes, buttons and path labels are the system's own controls (their
// texts through the wide-character API), canvases draw through device
// contexts, timers are window timers of a hidden application window.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "backends/win32/WinApi.h"
#include "backends/win32/Covers.h"
#include "backends/win32/DcSurface.h"
#include "rtl/LongPath.h"

namespace win32 {

class Win32Backend : public vcl::SystemServices, public vcl::Windowing {
public:
    Win32Backend();
    ~Win32Backend() override;

    // ======== vcl::SystemServices

    // ---- the process
    rtl::CommandLine Parameters() override;  // the command line split by its rules
    std::string ModuleFileName() override;
    uintptr_t ModuleBase() override;
    [[noreturn]] void ExitProcess(int code) override;
    char PathDelimiter() override { return '\\'; }

    // ---- rights (Elevation.cpp)
    bool IsElevated() override;
    vcl::ElevatedRun RunElevated(const std::string& parameters) override;

    // ---- the instance marker
    vcl::HANDLE CreateSemaphore(const std::string& name, bool& alreadyExists) override;
    void CloseHandle(vcl::HANDLE handle) override;

    // ---- files
    std::string WindowsDirectory() override;
    bool FolderCanBeCurrent(const std::string& folder) override { return rtl::FitsCurrentDirectory(folder); }
    bool ReadFile(const std::string& path, std::string& bytes) override;  // Folders.cpp, beside ReadFilePart
    bool FileExists(const std::string& path) override;
    bool CreateDirectory(const std::string& path) override;
    bool CopyFile(const std::string& from, const std::string& to, bool failIfExists) override;
    bool WriteProfileString(const std::string& section, const std::string& key, const std::string& value,
                            const std::string& file) override;
    bool SetScreenSaveActive(bool active) override;

    // ---- settings store
    bool RegOpenKey(const std::string& key, bool canCreate, vcl::HANDLE& hkey) override;
    bool RegQueryValue(vcl::HANDLE hkey, const std::string& name, uint32_t& type, std::string& data) override;
    bool RegSetValue(vcl::HANDLE hkey, const std::string& name, uint32_t type, const std::string& data) override;
    bool RegDeleteValue(vcl::HANDLE hkey, const std::string& name) override;
    void RegCloseKey(vcl::HANDLE hkey) override;

    // ---- work off the GUI thread
    std::unique_ptr<vcl::BackgroundWork> RunInBackground(std::function<void()> work) override;
    std::unique_ptr<vcl::BackgroundWork> RunAbandonable(std::function<void()> work) override;
    std::unique_ptr<vcl::BackgroundWork> RunAbandonableBelow(std::function<void()> work) override;

    // ---- a folder of pictures and the show's own state (Folders.cpp)
    bool ListFolder(const std::string& folder, vcl::FileIdentity& identity,
                    std::vector<vcl::FolderEntry>& entries) override;
    std::string CacheFolder() override;
    vcl::HANDLE LockFile(const std::string& path) override;
    void UnlockFile(vcl::HANDLE lock) override;
    bool ReadFilePart(const std::string& path, uint64_t offset, size_t maxBytes, std::string& bytes) override;
    bool AppendToFile(const std::string& path, const std::string& bytes) override;
    bool ReplaceFile(const std::string& path, const std::string& bytes) override;
    uint64_t Random() override;
    void Note(const std::string& line) override;

    // ======== vcl::Windowing

    // ---- the screen, pauses, reports
    int ScreenWidth() override;
    int ScreenHeight() override;
    int ScreenDpi() override;
    int ShowCursor(bool show) override;
    std::vector<vcl::TRect> Monitors() override;
    void ShowOnEveryMonitor(vcl::HWND window, bool every) override;
    void Sleep(uint32_t ms) override;
    bool BeginTimerPeriod(uint32_t ms) override;
    void EndTimerPeriod(uint32_t ms) override;
    void DrawsWipe(const std::string& name) override;
    void MessageBox(vcl::HWND owner, const std::string& text, const std::string& caption, uint32_t flags) override;

    // ---- the folder chooser (FolderPicker.cpp)
    std::optional<std::string> ChooseFolder(vcl::HWND owner, const std::string& title,
                                            const std::string& start) override;

    // ---- windows of forms
    vcl::HWND CreateFormWindow(const vcl::WindowLayout& layout, vcl::WindowClient* client) override;
    void DestroyWindow(vcl::HWND window) override;
    void ShowWindow(vcl::HWND window, bool visible) override;
    void SetWindowColor(vcl::HWND window, vcl::TColor color) override;
    void SetWindowSize(vcl::HWND window, int width, int height) override;
    void Invalidate(vcl::HWND window) override;
    vcl::HWND ApplicationWindow() override;
    void SetApplicationTitle(const std::string& title) override;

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
    void PostQuit() override;
    vcl::MessageResult HandleMessage(bool wait) override;
    void WaitMessage(uint32_t timeoutMs) override;
    void SetTimer(vcl::TimerClient* timer, uint32_t intervalMs) override;
    void KillTimer(vcl::TimerClient* timer) override;

private:
    struct BrushDeleter {
        void operator()(HBRUSH brush) const { DeleteObject(brush); }
    };
    struct Form {
        vcl::WindowClient* client = nullptr;
        vcl::TColor color = vcl::clBtnFace;
        std::unique_ptr<std::remove_pointer_t<HBRUSH>, BrushDeleter> brush;  // of color, made when first needed
        bool maximized = false;
        bool centreOnShow = false;  // centred at its first showing, at the size it then has
        HWND lastFocus = nullptr;   // the control to give the focus back to
        bool isShow = false;        // borderless and maximised: the other monitors are covered while it is shown
        bool everyMonitor = false;  // the show over every monitor: not maximised, nothing covered
        std::unique_ptr<MonitorCovers> covers;
    };
    struct Control {
        vcl::ControlClient* client = nullptr;
        HWND parent = nullptr;
        vcl::ControlKind kind = vcl::ControlKind::Button;
        vcl::TColor textColor = vcl::clWindowText;
        int tabOrder = 0;
        WNDPROC systemProc = nullptr;
    };

    static LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK ControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK ApplicationProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    LRESULT HandleForm(HWND window, Form& form, UINT message, WPARAM wParam, LPARAM lParam);
    bool HandleInput(HWND window, vcl::WindowClient* client, UINT message, WPARAM wParam, LPARAM lParam,
                     LRESULT& result);
    void PaintForm(HWND window, Form& form);
    LRESULT ColourLabel(Form& form, HDC dc, HWND control);
    void ApplyDpi(HWND window, Form& form, WPARAM wParam, LPARAM lParam);
    MonitorCovers& CoversOf(HWND show, Form& form);
    void FollowDisplays(HWND show, Form& form);
    void ActivateForm(HWND window, Form& form, bool active);
    void Route(MSG& message);
    bool PressFocusedButton(const MSG& message);
    void ArrangeTabOrder(HWND parent);
    HWND FirstControl(HWND parent) const;
    vcl::Surface* Keep(HDC dc, HWND window, bool wholeWindow);
    Form* FindForm(HWND window);

    HINSTANCE instance_;
    HWND applicationWindow_ = nullptr;
    std::string applicationTitle_;
    HWND activeForm_ = nullptr;  // the form that last had its Activate
    vcl::WindowClient* creating_ = nullptr;
    bool creatingMaximized_ = false;
    std::map<HWND, Form> forms_;
    std::map<HWND, Control> controls_;
    std::map<vcl::TimerClient*, UINT_PTR> timerIds_;
    std::map<UINT_PTR, vcl::TimerClient*> timers_;
    UINT_PTR nextTimerId_ = 1;
    int nextControlId_ = 100;
    // Surfaces handed out stay allocated: a canvas may keep one after its
    // context was released.
    std::vector<std::unique_ptr<DcSurface>> surfaces_;
    std::map<DcSurface*, HWND> heldDcs_;
};

// Makes the process load system libraries only from the system folder.
void LoadSystemLibrariesOnlyFromSystemDirectory();
// Sets the x87 unit to 64-bit significands and rounding to nearest: the
// slide placement rounds extended values.
void UseExtendedPrecision();

}  // namespace win32
