#include "backends/win32/Win32Backend.h"

#include <algorithm>

#include "backends/win32/Dpi.h"

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

namespace win32 {

namespace {

constexpr const char* FormClass = "ZarpForm";
constexpr const char* ApplicationClass = "ZarpApplication";
constexpr long long MaxFileBytes = 256LL * 1024 * 1024;
constexpr DWORD MaxValueBytes = 1024 * 1024;
constexpr WORD ProgramIcon = 100;  // its number in zarp.rc.in

Win32Backend* self = nullptr;  // the one backend of the process, for the window procedures

HWND Native(vcl::HWND window) { return reinterpret_cast<HWND>(window); }
vcl::HWND Handle(HWND window) { return reinterpret_cast<vcl::HWND>(window); }
HKEY Key(vcl::HANDLE key) { return reinterpret_cast<HKEY>(key); }

vcl::TShiftState ShiftState() {
    vcl::TShiftState shift = 0;
    if (GetKeyState(VK_SHIFT) < 0) shift |= vcl::ssShift;
    if (GetKeyState(VK_MENU) < 0) shift |= vcl::ssAlt;
    if (GetKeyState(VK_CONTROL) < 0) shift |= vcl::ssCtrl;
    if (GetKeyState(VK_LBUTTON) < 0) shift |= vcl::ssLeft;
    return shift;
}

int PointX(LPARAM lParam) { return static_cast<short>(LOWORD(lParam)); }
int PointY(LPARAM lParam) { return static_cast<short>(HIWORD(lParam)); }

DWORD FrameStyle(vcl::Border border) {
    switch (border) {
        case vcl::Border::None: return WS_POPUP;
        case vcl::Border::Single: return WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
        case vcl::Border::Sizeable: break;
    }
    return WS_OVERLAPPEDWINDOW;
}

void RegisterClasses(HINSTANCE instance, WNDPROC formProc, WNDPROC applicationProc) {
    WNDCLASSEXA form{};
    form.cbSize = sizeof form;
    form.style = CS_DBLCLKS;
    form.lpfnWndProc = formProc;
    form.hInstance = instance;
    form.hCursor = LoadCursor(nullptr, IDC_ARROW);
    form.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(ProgramIcon));
    form.hIconSm = static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(ProgramIcon), IMAGE_ICON,
                                                 GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    form.lpszClassName = FormClass;
    RegisterClassExA(&form);

    WNDCLASSEXA application{};
    application.cbSize = sizeof application;
    application.lpfnWndProc = applicationProc;
    application.hInstance = instance;
    application.lpszClassName = ApplicationClass;
    RegisterClassExA(&application);
}

}  // namespace

void LoadSystemLibrariesOnlyFromSystemDirectory() {
    using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    auto setDefault = kernel ? reinterpret_cast<SetDefaultDllDirectoriesFn>(
                                   reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")))
                             : nullptr;
    if (setDefault && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) return;
    SetDllDirectoryA("");  // older systems: at least not the current directory
}

void UseExtendedPrecision() {
    unsigned short control = 0;
    __asm__ __volatile__("fnstcw %0" : "=m"(control));
    control = static_cast<unsigned short>((control & ~0x0F00u) | 0x0300u);  // 64-bit significand, to nearest
    __asm__ __volatile__("fldcw %0" : : "m"(control));
}

Win32Backend::Win32Backend() : instance_(GetModuleHandleA(nullptr)) {
    self = this;
    RegisterClasses(instance_, FormProc, ApplicationProc);
}

Win32Backend::~Win32Backend() {
    if (self == this) self = nullptr;
}

// ---- the process

std::string Win32Backend::CommandLine() {
    const char* line = GetCommandLineA();
    return line ? line : "";
}

std::string Win32Backend::ModuleFileName() {
    char buffer[261] = {};
    DWORD length = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    return std::string(buffer, std::min<DWORD>(length, sizeof buffer - 1));
}

uintptr_t Win32Backend::ModuleBase() { return reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr)); }

void Win32Backend::ExitProcess(int code) {
    ::ExitProcess(static_cast<UINT>(code));
}

// ---- the system

std::string Win32Backend::WindowsDirectory() {
    char buffer[MAX_PATH + 1] = {};
    UINT length = GetWindowsDirectoryA(buffer, sizeof buffer);
    if (length == 0 || length >= sizeof buffer) return "";
    return std::string(buffer, length);
}

int Win32Backend::ScreenWidth() { return GetSystemMetrics(SM_CXSCREEN); }

int Win32Backend::ScreenHeight() { return GetSystemMetrics(SM_CYSCREEN); }

int Win32Backend::ScreenDpi() { return PrimaryMonitorDpi(); }

int Win32Backend::ShowCursor(bool show) { return ::ShowCursor(show ? TRUE : FALSE); }

void Win32Backend::Sleep(uint32_t ms) { ::Sleep(ms); }

vcl::HANDLE Win32Backend::CreateSemaphore(const std::string& name, bool& alreadyExists) {
    HANDLE semaphore = CreateSemaphoreA(nullptr, 0, 1, name.c_str());
    alreadyExists = semaphore && GetLastError() == ERROR_ALREADY_EXISTS;
    return reinterpret_cast<vcl::HANDLE>(semaphore);
}

void Win32Backend::CloseHandle(vcl::HANDLE handle) { ::CloseHandle(reinterpret_cast<HANDLE>(handle)); }

void Win32Backend::MessageBox(vcl::HWND owner, const std::string& text, const std::string& caption, uint32_t flags) {
    MessageBoxA(Native(owner), text.c_str(), caption.c_str(), flags);
}

// ---- files

bool Win32Backend::ReadFile(const std::string& path, std::string& bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart >= 0 && size.QuadPart <= MaxFileBytes;
    std::string content;
    if (ok) content.resize(static_cast<size_t>(size.QuadPart));
    size_t done = 0;
    while (ok && done < content.size()) {
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(content.size() - done, 1 << 20));
        DWORD got = 0;
        ok = ::ReadFile(file, &content[done], chunk, &got, nullptr) && got > 0;
        done += got;
    }
    ::CloseHandle(file);
    if (ok) bytes = std::move(content);
    return ok;
}

bool Win32Backend::FileExists(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool Win32Backend::CreateDirectory(const std::string& path) { return CreateDirectoryA(path.c_str(), nullptr); }

bool Win32Backend::CopyFile(const std::string& from, const std::string& to, bool failIfExists) {
    return CopyFileA(from.c_str(), to.c_str(), failIfExists ? TRUE : FALSE);
}

bool Win32Backend::WriteProfileString(const std::string& section, const std::string& key, const std::string& value,
                                      const std::string& file) {
    return WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), file.c_str());
}

bool Win32Backend::SetScreenSaveActive(bool active) {
    return SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, active ? 1 : 0, nullptr, SPIF_UPDATEINIFILE);
}

// ---- settings store

bool Win32Backend::RegOpenKey(const std::string& key, bool canCreate, vcl::HANDLE& hkey) {
    HKEY opened = nullptr;
    LONG status = canCreate ? RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                              KEY_ALL_ACCESS, nullptr, &opened, nullptr)
                            : RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_ALL_ACCESS, &opened);
    if (status != ERROR_SUCCESS) return false;
    hkey = reinterpret_cast<vcl::HANDLE>(opened);
    return true;
}

bool Win32Backend::RegQueryValue(vcl::HANDLE hkey, const std::string& name, uint32_t& type, std::string& data) {
    DWORD valueType = 0, size = 0;
    if (RegQueryValueExA(Key(hkey), name.c_str(), nullptr, &valueType, nullptr, &size) != ERROR_SUCCESS) return false;
    if (size > MaxValueBytes) return false;
    std::string value(size, '\0');
    DWORD got = size;
    if (RegQueryValueExA(Key(hkey), name.c_str(), nullptr, &valueType,
                         reinterpret_cast<BYTE*>(value.data()), &got) != ERROR_SUCCESS)
        return false;
    value.resize(std::min(got, size));
    type = valueType;
    data = std::move(value);
    return true;
}

bool Win32Backend::RegSetValue(vcl::HANDLE hkey, const std::string& name, uint32_t type, const std::string& data) {
    if (data.size() > MaxValueBytes) return false;
    return RegSetValueExA(Key(hkey), name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                          static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
}

void Win32Backend::RegCloseKey(vcl::HANDLE hkey) { ::RegCloseKey(Key(hkey)); }

// ---- windows of forms

vcl::HWND Win32Backend::CreateFormWindow(const vcl::WindowLayout& layout, vcl::WindowClient* client) {
    DWORD style = FrameStyle(layout.border) | WS_CLIPCHILDREN;
    int x = layout.left, y = layout.top, width = 0, height = 0;
    if (layout.outerWidth > 0 && layout.outerHeight > 0) {
        width = layout.outerWidth;
        height = layout.outerHeight;
    } else {
        RECT frame{0, 0, layout.clientWidth, layout.clientHeight};
        AdjustFrameForDpi(frame, style, 0, layout.dpi);
        width = frame.right - frame.left;
        height = frame.bottom - frame.top;
    }
    if (layout.maximized) {
        x = 0;
        y = 0;
        width = ScreenWidth();
        height = ScreenHeight();
    }
    if (layout.centered) {
        x = (ScreenWidth() - width) / 2;
        y = (ScreenHeight() - height) / 2;
    }
    creating_ = client;
    creatingMaximized_ = layout.maximized;
    HWND window = CreateWindowExA(0, FormClass, layout.caption.c_str(), style, x, y, width, height, nullptr, nullptr,
                                  instance_, nullptr);
    creating_ = nullptr;
    if (!window) return 0;
    Form& form = forms_[window];
    form.client = client;
    form.maximized = layout.maximized;
    form.centreOnShow = layout.centered && !layout.maximized;
    form.isShow = layout.maximized && layout.border == vcl::Border::None;
    return Handle(window);
}

void Win32Backend::DestroyWindow(vcl::HWND window) { ::DestroyWindow(Native(window)); }

void Win32Backend::ShowWindow(vcl::HWND window, bool visible) {
    HWND native = Native(window);
    Form* form = FindForm(native);
    if (!visible) {
        if (form && form->covers) form->covers->Uncover();
        ::ShowWindow(native, SW_HIDE);
        return;
    }
    if (form && form->centreOnShow) {
        form->centreOnShow = false;
        RECT r{};
        ::GetWindowRect(native, &r);
        int width = r.right - r.left, height = r.bottom - r.top;
        SetWindowPos(native, nullptr, (ScreenWidth() - width) / 2, (ScreenHeight() - height) / 2, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ::ShowWindow(native, form && form->maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    SetForegroundWindow(native);
    if (form && form->isShow) CoversOf(native, *form).Cover();
}

MonitorCovers& Win32Backend::CoversOf(HWND show, Form& form) {
    if (!form.covers)
        form.covers = std::make_unique<MonitorCovers>(instance_, show, [this, show](UINT message, WPARAM wParam,
                                                                                     LPARAM lParam) {
            LRESULT ignored = 0;
            if (Form* owner = FindForm(show)) HandleInput(show, owner->client, message, wParam, lParam, ignored);
        });
    return *form.covers;
}

void Win32Backend::SetWindowColor(vcl::HWND window, vcl::TColor) { Invalidate(window); }

void Win32Backend::SetWindowSize(vcl::HWND window, int width, int height) {
    SetWindowPos(Native(window), nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Backend::Invalidate(vcl::HWND window) { InvalidateRect(Native(window), nullptr, FALSE); }

void Win32Backend::SetApplicationTitle(const std::string& title) {
    applicationTitle_ = title;
    if (applicationWindow_) SetWindowTextA(applicationWindow_, title.c_str());
}

vcl::HWND Win32Backend::ApplicationWindow() {
    if (!applicationWindow_) {
        applicationWindow_ = CreateWindowExA(0, ApplicationClass, applicationTitle_.c_str(), WS_POPUP, 0, 0, 0, 0, nullptr,
                                             nullptr, instance_, nullptr);
    }
    return Handle(applicationWindow_);
}

// ---- native controls

vcl::HWND Win32Backend::CreateControl(vcl::HWND parent, const vcl::ControlLayout& layout, vcl::ControlClient* client) {
    bool edit = layout.kind == vcl::ControlKind::Edit;
    DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (edit ? ES_LEFT | ES_AUTOHSCROLL : BS_PUSHBUTTON);
    int id = nextControlId_++;
    HWND control = CreateWindowExA(edit ? WS_EX_CLIENTEDGE : 0, edit ? "EDIT" : "BUTTON", layout.text.c_str(), style,
                                   layout.left, layout.top, layout.width, layout.height, Native(parent),
                                   reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), instance_, nullptr);
    if (!control) return 0;
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(layout.font)), FALSE);
    Control& entry = controls_[control];
    entry.client = client;
    entry.parent = Native(parent);
    entry.kind = layout.kind;
    entry.tabOrder = layout.tabOrder;
    entry.systemProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ControlProc)));
    ArrangeTabOrder(Native(parent));
    return Handle(control);
}

std::string Win32Backend::GetControlText(vcl::HWND control) {
    int length = GetWindowTextLengthA(Native(control));
    if (length <= 0) return "";
    std::string text(static_cast<size_t>(length) + 1, '\0');
    int got = GetWindowTextA(Native(control), text.data(), length + 1);
    text.resize(static_cast<size_t>(std::clamp(got, 0, length)));
    return text;
}

void Win32Backend::SetControlText(vcl::HWND control, const std::string& text) {
    SetWindowTextA(Native(control), text.c_str());
}

void Win32Backend::SetControlBounds(vcl::HWND control, int left, int top, int width, int height) {
    SetWindowPos(Native(control), nullptr, left, top, std::max(width, 0), std::max(height, 0),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Backend::SetControlFont(vcl::HWND control, const vcl::TFont& font) {
    SendMessageA(Native(control), WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(font)), TRUE);
}

vcl::HWND Win32Backend::FocusedControl(vcl::HWND parent) {
    HWND focus = GetFocus();
    return focus && IsChild(Native(parent), focus) ? Handle(focus) : 0;
}

// Dialog navigation follows the order of the children, so the controls are
// stacked by their tab order.
void Win32Backend::ArrangeTabOrder(HWND parent) {
    std::vector<std::pair<int, HWND>> order;
    for (const auto& [control, entry] : controls_)
        if (entry.parent == parent) order.emplace_back(entry.tabOrder, control);
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& item : order)
        SetWindowPos(item.second, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

HWND Win32Backend::FirstControl(HWND parent) const {
    HWND first = nullptr;
    int lowest = 0;
    for (const auto& [control, entry] : controls_)
        if (entry.parent == parent && (!first || entry.tabOrder < lowest)) {
            first = control;
            lowest = entry.tabOrder;
        }
    return first;
}

// ---- any window

vcl::HWND Win32Backend::GetDesktopWindow() { return Handle(::GetDesktopWindow()); }

bool Win32Backend::IsWindow(vcl::HWND window) { return ::IsWindow(Native(window)); }

bool Win32Backend::IsWindowVisible(vcl::HWND window) { return ::IsWindowVisible(Native(window)); }

bool Win32Backend::GetWindowRect(vcl::HWND window, vcl::TRect& rect) {
    RECT r;
    if (!::GetWindowRect(Native(window), &r)) return false;
    rect = vcl::Rect(r.left, r.top, r.right, r.bottom);
    return true;
}

vcl::Surface* Win32Backend::Keep(HDC dc, HWND window, bool wholeWindow) {
    if (!dc) return nullptr;
    auto size = [window, wholeWindow] {
        RECT r{};
        if (wholeWindow)
            ::GetWindowRect(window, &r);
        else
            GetClientRect(window, &r);
        return SIZE{r.right - r.left, r.bottom - r.top};
    };
    surfaces_.push_back(std::make_unique<DcSurface>(dc, size));
    heldDcs_[surfaces_.back().get()] = window;
    return surfaces_.back().get();
}

vcl::Surface* Win32Backend::GetDC(vcl::HWND window) { return Keep(::GetDC(Native(window)), Native(window), false); }

vcl::Surface* Win32Backend::GetWindowDC(vcl::HWND window) {
    HWND native = Native(window);
    return Keep(::GetWindowDC(native), native ? native : ::GetDesktopWindow(), true);
}

bool Win32Backend::ReleaseDC(vcl::HWND window, vcl::Surface* dc) {
    auto held = heldDcs_.find(static_cast<DcSurface*>(dc));
    if (held == heldDcs_.end()) return false;
    DcSurface* surface = held->first;
    if (!::ReleaseDC(Native(window), surface->Dc())) return false;
    surface->Detach();
    heldDcs_.erase(held);
    return true;
}

// ---- messages and timers

void Win32Backend::PostQuit() { PostQuitMessage(0); }

vcl::MessageResult Win32Backend::HandleMessage(bool wait) {
    MSG message;
    if (wait) {
        BOOL got = GetMessageA(&message, nullptr, 0, 0);
        if (got == 0) return vcl::MessageResult::Quit;
        if (got == -1) return vcl::MessageResult::None;
    } else {
        if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) return vcl::MessageResult::None;
        if (message.message == WM_QUIT) return vcl::MessageResult::Quit;
    }
    Route(message);
    return vcl::MessageResult::Handled;
}

void Win32Backend::Route(MSG& message) {
    HWND root = message.hwnd ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
    if (root && FindForm(root) && FirstControl(root)) {
        if (PressFocusedButton(message)) return;
        if (IsDialogMessageA(root, &message)) return;
    }
    TranslateMessage(&message);
    DispatchMessageA(&message);
}

// Enter presses the focused button, as Space does.
bool Win32Backend::PressFocusedButton(const MSG& message) {
    if (message.message != WM_KEYDOWN || message.wParam != VK_RETURN) return false;
    auto control = controls_.find(GetFocus());
    if (control == controls_.end() || control->second.kind != vcl::ControlKind::Button) return false;
    control->second.client->Clicked();
    return true;
}

void Win32Backend::WaitMessage(uint32_t timeoutMs) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, timeoutMs, QS_ALLINPUT);
}

void Win32Backend::SetTimer(vcl::TimerClient* timer, uint32_t intervalMs) {
    KillTimer(timer);
    UINT_PTR id = nextTimerId_++;
    if (!::SetTimer(Native(ApplicationWindow()), id, intervalMs, nullptr)) return;
    timerIds_[timer] = id;
    timers_[id] = timer;
}

void Win32Backend::KillTimer(vcl::TimerClient* timer) {
    auto found = timerIds_.find(timer);
    if (found == timerIds_.end()) return;
    ::KillTimer(applicationWindow_, found->second);
    timers_.erase(found->second);
    timerIds_.erase(found);
}

// ---- window procedures

Win32Backend::Form* Win32Backend::FindForm(HWND window) {
    auto found = forms_.find(window);
    return found == forms_.end() ? nullptr : &found->second;
}

LRESULT CALLBACK Win32Backend::FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!self) return DefWindowProcA(window, message, wParam, lParam);
    Form* form = self->FindForm(window);
    if (!form && self->creating_) {
        form = &self->forms_[window];
        form->client = self->creating_;
        form->maximized = self->creatingMaximized_;
    }
    if (!form || !form->client) return DefWindowProcA(window, message, wParam, lParam);
    return self->HandleForm(window, *form, message, wParam, lParam);
}

// Mouse and keyboard input for the client; false for other messages.
bool Win32Backend::HandleInput(HWND window, vcl::WindowClient* client, UINT message, WPARAM wParam, LPARAM lParam,
                               LRESULT& result) {
    result = 0;
    switch (message) {
        case WM_MOUSEMOVE:
            client->MouseMove(PointX(lParam), PointY(lParam), ShiftState());
            return true;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            client->MouseDown(PointX(lParam), PointY(lParam), ShiftState());
            return true;
        case WM_LBUTTONUP:
            client->MouseUp(PointX(lParam), PointY(lParam), ShiftState());
            return true;
        case WM_KEYDOWN:
            client->KeyDown(static_cast<uint16_t>(wParam), ShiftState());
            return true;
        case WM_SYSKEYDOWN:
            client->KeyDown(static_cast<uint16_t>(wParam), ShiftState());
            result = DefWindowProcA(window, message, wParam, lParam);  // Alt+F4 still closes
            return true;
        default:
            return false;
    }
}

// The client may destroy the window from any of its calls, so nothing of
// the form entry is touched after one.
LRESULT Win32Backend::HandleForm(HWND window, Form& form, UINT message, WPARAM wParam, LPARAM lParam) {
    vcl::WindowClient* client = form.client;
    LRESULT result = 0;
    if (HandleInput(window, client, message, wParam, lParam, result)) return result;
    switch (message) {
        case WM_ERASEBKGND:
            return 1;  // the paint covers the whole client area
        case WM_PAINT:
            PaintForm(window, form);
            return 0;
        case WM_ACTIVATE: {
            bool active = LOWORD(wParam) != WA_INACTIVE;
            if (active && FirstControl(window)) {
                ActivateForm(window, form, true);
                return 0;
            }
            result = DefWindowProcA(window, message, wParam, lParam);
            ActivateForm(window, form, active);
            return result;
        }
        case WM_SETFOCUS: {
            HWND target = form.lastFocus && IsChild(window, form.lastFocus) ? form.lastFocus : FirstControl(window);
            if (!target) break;
            SetFocus(target);
            return 0;
        }
        case WM_SYSCOMMAND: {
            intptr_t handled = 0;
            if (client->SysCommand(static_cast<uint32_t>(wParam), handled)) return handled;
            break;
        }
        case WM_CLOSE:
            client->CloseRequest();
            return 0;
        case WM_DPICHANGED_MESSAGE:
            ApplyDpi(window, form, wParam, lParam);
            return 0;
        case WM_COMMAND: {
            auto control = controls_.find(reinterpret_cast<HWND>(lParam));
            if (HIWORD(wParam) == BN_CLICKED && control != controls_.end() &&
                control->second.kind == vcl::ControlKind::Button)
                control->second.client->Clicked();
            return 0;
        }
        case WM_DESTROY:
            form.covers.reset();
            break;
        case WM_NCDESTROY:
            if (activeForm_ == window) activeForm_ = nullptr;
            forms_.erase(window);
            break;
        default:
            break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// The window has met a monitor of another DPI: the form rescales itself and
// the window takes the rectangle the system suggests, or stays as it is.
void Win32Backend::ApplyDpi(HWND window, Form& form, WPARAM wParam, LPARAM lParam) {
    const auto* suggested = reinterpret_cast<const RECT*>(lParam);
    if (!suggested) return;
    const vcl::TRect rect = vcl::Rect(suggested->left, suggested->top, suggested->right, suggested->bottom);
    if (!form.client->DpiChanged(HIWORD(wParam), rect)) return;
    SetWindowPos(window, nullptr, rect.Left, rect.Top, rect.Width(), rect.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

// The form draws into an off-screen bitmap that then goes to the screen in
// one copy, so a repaint never flickers through the background.
void Win32Backend::PaintForm(HWND window, Form& form) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT client{};
    GetClientRect(window, &client);
    int width = client.right, height = client.bottom;
    if (dc && width > 0 && height > 0) {
        HDC memory = CreateCompatibleDC(dc);
        HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
        HGDIOBJ previous = SelectObject(memory, bitmap);
        DcSurface surface(memory, [width, height] { return SIZE{width, height}; });
        form.client->Paint(surface);
        BitBlt(dc, 0, 0, width, height, memory, 0, 0, SRCCOPY);
        SelectObject(memory, previous);
        DeleteObject(bitmap);
        DeleteDC(memory);
    }
    EndPaint(window, &paint);
}

// A form has its Activate when it becomes the application's active form,
// not when it gets the focus back from a message box or another program.
void Win32Backend::ActivateForm(HWND window, Form& form, bool active) {
    if (!active) {
        HWND focus = GetFocus();
        if (focus && IsChild(window, focus)) form.lastFocus = focus;
        return;
    }
    HWND target = form.lastFocus && IsChild(window, form.lastFocus) ? form.lastFocus : FirstControl(window);
    if (target) SetFocus(target);
    if (activeForm_ == window) return;
    activeForm_ = window;
    form.client->Activate();
}

LRESULT CALLBACK Win32Backend::ControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!self) return DefWindowProcA(window, message, wParam, lParam);
    auto found = self->controls_.find(window);
    if (found == self->controls_.end()) return DefWindowProcA(window, message, wParam, lParam);
    Control entry = found->second;
    if (message == WM_NCDESTROY) self->controls_.erase(found);
    LRESULT result = CallWindowProcA(entry.systemProc, window, message, wParam, lParam);
    // An edit box is clicked when the button goes up inside it.
    if (message == WM_LBUTTONUP && entry.kind == vcl::ControlKind::Edit) {
        RECT area{};
        GetClientRect(window, &area);
        POINT at{PointX(lParam), PointY(lParam)};
        if (PtInRect(&area, at)) entry.client->Clicked();
    }
    return result;
}

LRESULT CALLBACK Win32Backend::ApplicationProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER && self) {
        auto found = self->timers_.find(static_cast<UINT_PTR>(wParam));
        if (found != self->timers_.end()) found->second->Tick();
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace win32
