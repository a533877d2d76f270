// The Windows backend object: its window classes, the message loop and
// timers, and the window procedures that hand the system's messages to the
// form layer. Its system services are in Win32System.cpp, its windows in
// Win32Windows.cpp.
#include "backends/win32/Win32Backend.h"

#include <algorithm>

#include "backends/win32/Dpi.h"
#include "backends/win32/Handles.h"
#include "backends/win32/TickTrace.h"

namespace win32 {

namespace {

constexpr WORD ProgramIcon = 100;  // its number in zarp.rc.in

// The system calls the window procedures without an object, so they find the backend here. While
// it is null they leave every message to the default handling.
Win32Backend* self = nullptr;  // the one backend of the process, for the window procedures

// GetKeyState is negative while a key is down. It tells the state as of the message being handled,
// not of this moment, so a slow handler still sees the right keys.
vcl::TShiftState ShiftState() {
    vcl::TShiftState shift = 0;
    if (GetKeyState(VK_SHIFT) < 0) shift |= vcl::ssShift;
    if (GetKeyState(VK_MENU) < 0) shift |= vcl::ssAlt;
    if (GetKeyState(VK_CONTROL) < 0) shift |= vcl::ssCtrl;
    if (GetKeyState(VK_LBUTTON) < 0) shift |= vcl::ssLeft;
    return shift;
}

// The cast to short keeps the sign, since a point can lie left of or above the client area: a low
// word of 0xFFFB is -5, not 65531.
int PointX(LPARAM lParam) { return static_cast<short>(LOWORD(lParam)); }
int PointY(LPARAM lParam) { return static_cast<short>(HIWORD(lParam)); }

void RegisterClasses(HINSTANCE instance, WNDPROC formProc, WNDPROC applicationProc) {
    WNDCLASSEXW form{};
    form.cbSize = sizeof form;
    // The second press of a double click now arrives as WM_LBUTTONDBLCLK, which HandleInput passes
    // on as one more press.
    form.style = CS_DBLCLKS;
    form.lpfnWndProc = formProc;
    form.hInstance = instance;
    form.hCursor = LoadCursor(nullptr, IDC_ARROW);
    form.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(ProgramIcon));
    // LoadIconW gives only the large size, so the small icon is loaded at its own size.
    form.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(ProgramIcon), IMAGE_ICON,
                                                 GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    form.lpszClassName = FormClass;
    RegisterClassExW(&form);

    WNDCLASSEXW application{};
    application.cbSize = sizeof application;
    application.lpfnWndProc = applicationProc;
    application.hInstance = instance;
    application.lpszClassName = ApplicationClass;
    RegisterClassExW(&application);
}

}  // namespace

Win32Backend::Win32Backend() : instance_(GetModuleHandleA(nullptr)) {
    self = this;
    RegisterClasses(instance_, FormProc, ApplicationProc);
}

Win32Backend::~Win32Backend() {
    if (self == this) self = nullptr;
}

// ---- messages and timers

void Win32Backend::PostQuit() { PostQuitMessage(0); }

// Takes at most one message from the queue. With wait it blocks until there is one; without, an
// empty queue gives None at once. GetMessageW returns -1 on an error, which must not pass for a
// message.
vcl::MessageResult Win32Backend::HandleMessage(bool wait) {
    MSG message;
    if (wait) {
        BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) return vcl::MessageResult::Quit;
        if (got == -1) return vcl::MessageResult::None;
    } else {
        if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) return vcl::MessageResult::None;
        if (message.message == WM_QUIT) return vcl::MessageResult::Quit;
    }
    Route(message);
    return vcl::MessageResult::Handled;
}

// A form with controls gets the dialog keys, such as Tab between controls. A form without any
// skips that step, so its client sees those keys as plain key presses.
void Win32Backend::Route(MSG& message) {
    HWND root = message.hwnd ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
    if (root && FindForm(root) && FirstControl(root)) {
        // Must come before IsDialogMessageW, which would take Enter for the dialog's default
        // button.
        if (PressFocusedButton(message)) return;
        // When this returns true the message has been dispatched already; dispatching it again
        // would handle it twice.
        if (IsDialogMessageW(root, &message)) return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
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
    // With no handles given, this sleeps until a message arrives or the time is up. It takes
    // nothing from the queue; that is left to HandleMessage.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, timeoutMs, QS_ALLINPUT);
}

// A client has one timer at most, so setting it again replaces the old one. If the system refuses
// the new timer, the client is left with none.
void Win32Backend::SetTimer(vcl::TimerClient* timer, uint32_t intervalMs) {
    KillTimer(timer);
    // A fresh number each time, because a WM_TIMER of the old timer may still be in the queue. If
    // timer 5 is replaced by 6, a late message for 5 finds no entry in ApplicationProc and is
    // dropped.
    UINT_PTR id = nextTimerId_++;
    if (!::SetTimer(Native(ApplicationWindow()), id, intervalMs, nullptr)) return;
    timerIds_[timer] = id;
    timers_[id] = timer;
}

void Win32Backend::KillTimer(vcl::TimerClient* timer) {
    auto found = timerIds_.find(timer);
    if (found == timerIds_.end()) return;
    ::KillTimer(applicationWindow_, found->second);
    // The number is read through found, so this erase comes before the one that ends found.
    timers_.erase(found->second);
    timerIds_.erase(found);
}

// ---- window procedures

Win32Backend::Form* Win32Backend::FindForm(HWND window) {
    // The pointer leads into the map and is good only until WM_NCDESTROY erases the entry.
    auto found = forms_.find(window);
    return found == forms_.end() ? nullptr : &found->second;
}

LRESULT CALLBACK Win32Backend::FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!self) return DefWindowProcW(window, message, wParam, lParam);
    Form* form = self->FindForm(window);
    // A window gets its first messages while it is still being created, before its creator has the
    // handle. The entry is therefore made here, at the first message from an unknown window while
    // creating_ is set.
    if (!form && self->creating_) {
        form = &self->forms_[window];
        form->client = self->creating_;
        form->maximized = self->creatingMaximized_;
    }
    if (!form || !form->client) return DefWindowProcW(window, message, wParam, lParam);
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
            // The system gets this key as well as the client.
            result = DefWindowProcW(window, message, wParam, lParam);  // Alt+F4 still closes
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
            // The default handling would put the focus on the form itself, so it is skipped where
            // a control can have it; ActivateForm then chooses the control.
            if (active && FirstControl(window)) {
                ActivateForm(window, form, true);
                return 0;
            }
            result = DefWindowProcW(window, message, wParam, lParam);
            ActivateForm(window, form, active);
            return result;
        }
        case WM_SETFOCUS: {
            // The form passes the focus on to the control that had it last. IsChild turns down one
            // that has since been destroyed, and the first control takes its place.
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
            // The default handling would destroy the window at once; here the client decides
            // whether it closes.
            client->CloseRequest();
            return 0;
        case WM_CTLCOLORSTATIC:
            if (LRESULT brush = ColourLabel(form, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)))
                return brush;
            break;
        case WM_DISPLAYCHANGE:
            if (form.isShow) FollowDisplays(window, form);
            break;
        case WM_DPICHANGED_MESSAGE:
            ApplyDpi(window, form, wParam, lParam);
            return 0;
        case WM_COMMAND: {
            auto control = controls_.find(reinterpret_cast<HWND>(lParam));
            const bool pressable = control != controls_.end() && (control->second.kind == vcl::ControlKind::Button ||
                                                                  control->second.kind == vcl::ControlKind::CheckBox);
            // BN_CLICKED is 0, the same number as a label's STN_CLICKED, so the control's kind is
            // checked too. A command from a menu has no control handle and finds no entry.
            if (HIWORD(wParam) == BN_CLICKED && pressable) control->second.client->Clicked();
            return 0;
        }
        case WM_DESTROY:
            form.covers.reset();
            break;
        // The last message a window gets, so its entry can go now. The form reference is dead
        // after the erase, and the default handling below uses only the handle.
        case WM_NCDESTROY:
            // The system may give the same handle to a later window, which would then pass for the
            // active form and miss its Activate.
            if (activeForm_ == window) activeForm_ = nullptr;
            forms_.erase(window);
            break;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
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
    // BeginPaint and EndPaint run even when there is nothing to draw: they mark the area as
    // painted, and without them the system would keep sending WM_PAINT.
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
        // A bitmap cannot be deleted while it is selected into a device context, so the previous
        // one goes back first.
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
        // Kept so that the same control gets the focus again when the form next becomes active.
        if (focus && IsChild(window, focus)) form.lastFocus = focus;
        return;
    }
    HWND target = form.lastFocus && IsChild(window, form.lastFocus) ? form.lastFocus : FirstControl(window);
    if (target) SetFocus(target);
    // Losing activation leaves activeForm_ as it is. A form coming back from a message box thus
    // stops here, while one that follows another form goes on to its Activate.
    if (activeForm_ == window) return;
    // Set before the call, since the client may destroy the window in it and nothing here may be
    // touched afterwards.
    activeForm_ = window;
    form.client->Activate();
}

// The controls are the system's wide-character ones: their texts hold any script.
LRESULT CALLBACK Win32Backend::ControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!self) return DefWindowProcW(window, message, wParam, lParam);
    auto found = self->controls_.find(window);
    if (found == self->controls_.end()) return DefWindowProcW(window, message, wParam, lParam);
    // A copy, because the entry may be gone before its last use: WM_NCDESTROY erases it on the
    // next line, though the system's procedure must still see that message.
    Control entry = found->second;
    if (message == WM_NCDESTROY) self->controls_.erase(found);
    LRESULT result = CallWindowProcW(entry.systemProc, window, message, wParam, lParam);
    // An edit box is clicked when the button goes up inside it.
    if (message == WM_LBUTTONUP && entry.kind == vcl::ControlKind::Edit) {
        RECT area{};
        GetClientRect(window, &area);
        // The edit box holds the mouse while the button is down, so the release can come from
        // outside it, even at negative coordinates; that is no click.
        POINT at{PointX(lParam), PointY(lParam)};
        if (PtInRect(&area, at)) entry.client->Clicked();
    }
    return result;
}

LRESULT CALLBACK Win32Backend::ApplicationProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER && self) {
        // A message for a timer already stopped finds nothing and is dropped.
        auto found = self->timers_.find(static_cast<UINT_PTR>(wParam));
        if (found != self->timers_.end()) {
            TickTrace().TickBegins();
            // The client may stop or restart its own timer in this call, which erases the entry,
            // so found is not used after it.
            found->second->Tick();
            TickTrace().TickEnds();
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace win32
