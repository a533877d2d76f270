// The Windows backend's windows: forms, their controls, any window, and
// the device contexts handed out to draw on them.
#include "backends/win32/Win32Backend.h"

#include <algorithm>

#include "backends/win32/Dpi.h"
#include "backends/win32/Handles.h"
#include "backends/win32/Monitors.h"
#include "backends/win32/Utf16.h"

namespace win32 {

namespace {

// Sizeable leaves the switch for the final return, as does a value outside the enum, so the window
// gets a style in every case. Single has no WS_THICKFRAME: its border can't be dragged.
DWORD FrameStyle(vcl::Border border) {
    switch (border) {
        case vcl::Border::None: return WS_POPUP;
        case vcl::Border::Single: return WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
        case vcl::Border::Sizeable: break;
    }
    return WS_OVERLAPPEDWINDOW;
}

// A check box is a BUTTON too; only the style from ControlStyle tells it from a push button. The
// two switches must agree on each kind, because the low style bits mean different things to each
// window class.
const wchar_t* ControlClass(vcl::ControlKind kind) {
    switch (kind) {
        case vcl::ControlKind::Edit: return L"EDIT";
        case vcl::ControlKind::Button:
        case vcl::ControlKind::CheckBox: return L"BUTTON";
        case vcl::ControlKind::PathLabel: break;
    }
    return L"STATIC";
}

// A path label is shortened in the middle by the system (DT_PATH_ELLIPSIS),
// shows '&' as it is, and is no tab stop.
DWORD ControlStyle(vcl::ControlKind kind) {
    switch (kind) {
        case vcl::ControlKind::Edit: return WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL;
        case vcl::ControlKind::Button: return WS_TABSTOP | BS_PUSHBUTTON;
        case vcl::ControlKind::CheckBox: return WS_TABSTOP | BS_AUTOCHECKBOX;
        case vcl::ControlKind::PathLabel: break;
    }
    return SS_LEFT | SS_PATHELLIPSIS | SS_NOPREFIX;
}

// Right and bottom are exclusive, so a monitor from -1920 to 0 gives a width of 1920. Stacking
// order and activation stay as they were.
void Place(HWND window, const RECT& rect) {
    SetWindowPos(window, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// The show counts a move from where the pointer was at its start: a window
// that grows under a still pointer is not sent a move by every system, so
// it hands that place on as its first move itself.
void MoveUnderPointer(HWND window) {
    POINT pointer{};
    RECT area{};
    if (!GetCursorPos(&pointer) || !::GetWindowRect(window, &area) || !PtInRect(&area, pointer)) return;
    // Mouse messages carry client coordinates, while GetCursorPos gives screen ones.
    ScreenToClient(window, &pointer);
    // Posted, not sent, so the move arrives through the message queue after the current call is
    // done. The casts to WORD keep the low 16 bits, from which a negative coordinate can be read
    // back as signed.
    PostMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(static_cast<WORD>(pointer.x), static_cast<WORD>(pointer.y)));
}

// A maximised window keeps to one monitor: the show over all of them is a
// plain window over their bounds.
void SpreadOverMonitors(HWND window) {
    // A visible window is restored by the system. A hidden one would be made visible by that call,
    // so only its maximised style bit is taken away. The bounds are set afterwards, since
    // restoring brings back the window's former normal position.
    if (IsZoomed(window)) {
        if (::IsWindowVisible(window))
            ::ShowWindow(window, SW_SHOWNOACTIVATE);
        else
            SetWindowLongPtrW(window, GWL_STYLE, GetWindowLongPtrW(window, GWL_STYLE) & ~LONG_PTR(WS_MAXIMIZE));
    }
    Place(window, BoundsOf(MonitorRects()));
    MoveUnderPointer(window);
}

}  // namespace

// ---- windows of forms

vcl::HWND Win32Backend::CreateFormWindow(const vcl::WindowLayout& layout, vcl::WindowClient* client) {
    // WS_CLIPCHILDREN keeps the form's own painting off its controls.
    DWORD style = FrameStyle(layout.border) | WS_CLIPCHILDREN;
    int x = layout.left, y = layout.top, width = 0, height = 0;
    // An outer size counts only if both its sides are positive; otherwise the outer size is worked
    // out from the client size.
    if (layout.outerWidth > 0 && layout.outerHeight > 0) {
        width = layout.outerWidth;
        height = layout.outerHeight;
    } else {
        // The rectangle grows outwards from the client area, so its left and top may turn
        // negative. If 400 by 300 becomes (-8, -31, 408, 308), the window is 416 wide and 339
        // high.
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
    // This uses the size settled above: 800 wide on a screen of 1920 starts at 560. For a
    // maximised form the difference is zero and the position stays at 0, 0.
    if (layout.centered) {
        x = (ScreenWidth() - width) / 2;
        y = (ScreenHeight() - height) / 2;
    }
    // CreateWindowExW sends the window its first messages before it returns, when forms_ has no
    // entry for it yet. These two members hold the client and the maximised state for that time,
    // so they must be set before the call.
    creating_ = client;
    creatingMaximized_ = layout.maximized;
    HWND window = CreateWindowExW(0, FormClass, Utf16(layout.caption).c_str(), style, x, y, width, height, nullptr,
                                  nullptr, instance_, nullptr);
    creating_ = nullptr;
    if (!window) return 0;
    Form& form = forms_[window];
    form.client = client;
    form.color = layout.color;
    form.maximized = layout.maximized;
    form.centreOnShow = layout.centered && !layout.maximized;
    // Only a window that is both maximised and borderless counts as the show; covers and spreading
    // over the monitors depend on this flag.
    form.isShow = layout.maximized && layout.border == vcl::Border::None;
    return Handle(window);
}

void Win32Backend::DestroyWindow(vcl::HWND window) { ::DestroyWindow(Native(window)); }

void Win32Backend::ShowWindow(vcl::HWND window, bool visible) {
    HWND native = Native(window);
    // Null for a window that is not in forms_; it is then simply shown or hidden.
    Form* form = FindForm(native);
    if (!visible) {
        if (form && form->covers) form->covers->Uncover();
        ::ShowWindow(native, SW_HIDE);
        return;
    }
    if (form && form->centreOnShow) {
        // Cleared at once, so later showings leave the window where the user put it. The size is
        // read afresh because SetWindowSize keeps the old corner: a form grown from 400 to 600 on
        // a screen of 1920 moves to 660.
        form->centreOnShow = false;
        RECT r{};
        ::GetWindowRect(native, &r);
        int width = r.right - r.left, height = r.bottom - r.top;
        SetWindowPos(native, nullptr, (ScreenWidth() - width) / 2, (ScreenHeight() - height) / 2, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // The covers come first: the show's window is activated while it is
    // shown, and input on another monitor meanwhile would find no window.
    if (form && form->isShow && !form->everyMonitor) CoversOf(native, *form).Cover();
    ::ShowWindow(native, form && form->maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    // The show may have asked for every monitor while it was being shown.
    if (form && form->everyMonitor) SpreadOverMonitors(native);
    SetForegroundWindow(native);
}

// ---- the show's window and the monitors

std::vector<vcl::TRect> Win32Backend::Monitors() {
    std::vector<vcl::TRect> monitors;
    for (const RECT& r : MonitorRects()) monitors.push_back(vcl::Rect(r.left, r.top, r.right, r.bottom));
    return monitors;
}

void Win32Backend::ShowOnEveryMonitor(vcl::HWND window, bool every) {
    HWND native = Native(window);
    Form* form = FindForm(native);
    // Going back to one monitor does nothing unless the show was spread before. Asking for every
    // monitor again is let through and fits the window to the monitors as they are now.
    if (!form || !form->isShow || (!every && !form->everyMonitor)) return;
    // Both flags change before the window is touched, and also while it is hidden: ShowWindow
    // reads them later to choose between maximising with covers and spreading.
    form->everyMonitor = every;
    form->maximized = !every;
    if (every) {
        if (form->covers) form->covers->Uncover();
        SpreadOverMonitors(native);
        return;
    }
    // Windows maximises a window on the monitor that holds most of it, so it is first brought back
    // to the first monitor of the list. A hidden window stops there; ShowWindow maximises it and
    // covers the rest.
    Place(native, MonitorRects().front());
    if (!::IsWindowVisible(native)) return;
    ::ShowWindow(native, SW_SHOWMAXIMIZED);
    CoversOf(native, *form).Cover();
}

// The default show keeps to the primary monitor as it is now, and covers
// the other monitors as they are now. Over every monitor the show follows
// them itself, at its next tick.
void Win32Backend::FollowDisplays(HWND show, Form& form) {
    if (form.everyMonitor || !::IsWindowVisible(show)) return;
    Place(show, MonitorRects().front());
    CoversOf(show, form).Uncover();
    CoversOf(show, form).Cover();
}

MonitorCovers& Win32Backend::CoversOf(HWND show, Form& form) {
    // Made at first need and owned by the form, so the returned reference is good only as long as
    // the form's entry. The callback keeps the window handle and looks the form up at each
    // message: once the form is gone, the message is dropped. Otherwise input on a cover goes to
    // the show's client as if it were its own.
    if (!form.covers)
        form.covers = std::make_unique<MonitorCovers>(instance_, show, [this, show](UINT message, WPARAM wParam,
                                                                                     LPARAM lParam) {
            LRESULT ignored = 0;
            if (Form* owner = FindForm(show)) HandleInput(show, owner->client, message, wParam, lParam, ignored);
        });
    return *form.covers;
}

void Win32Backend::SetWindowColor(vcl::HWND window, vcl::TColor color) {
    if (Form* form = FindForm(Native(window))) {
        form->color = color;
        // The brush holds the old colour; ColourLabel makes a new one when it next needs it.
        form->brush.reset();
    }
    InvalidateRect(Native(window), nullptr, TRUE);
}

// A path label and a check box paint on their form's colour, in their font's.
LRESULT Win32Backend::ColourLabel(Form& form, HDC dc, HWND control) {
    auto found = controls_.find(control);
    // Zero means that there is no brush for this control: it is unknown, or of a kind that is not
    // coloured here.
    if (found == controls_.end()) return 0;
    const vcl::ControlKind kind = found->second.kind;
    if (kind != vcl::ControlKind::PathLabel && kind != vcl::ControlKind::CheckBox) return 0;
    if (!form.brush) form.brush.reset(CreateSolidBrush(form.color));
    SetTextColor(dc, found->second.textColor);
    // The background colour fills behind the letters and the brush fills the rest, so both must be
    // the form's colour. The form keeps owning the brush; the caller must not delete it.
    SetBkColor(dc, form.color);
    return reinterpret_cast<LRESULT>(form.brush.get());
}

void Win32Backend::SetWindowSize(vcl::HWND window, int width, int height) {
    SetWindowPos(Native(window), nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Without erasing, unlike SetWindowColor: the old picture stays until the new one is painted over
// it.
void Win32Backend::Invalidate(vcl::HWND window) { InvalidateRect(Native(window), nullptr, FALSE); }

void Win32Backend::SetApplicationTitle(const std::string& title) {
    // Kept even without a window, since ApplicationWindow takes its caption from here when it
    // creates one.
    applicationTitle_ = title;
    if (applicationWindow_) SetWindowTextW(applicationWindow_, Utf16(title).c_str());
}

vcl::HWND Win32Backend::ApplicationWindow() {
    // Created at first use, with no size and without WS_VISIBLE. If creation fails the member
    // stays null, and the next call tries again.
    if (!applicationWindow_) {
        applicationWindow_ = CreateWindowExW(0, ApplicationClass, Utf16(applicationTitle_).c_str(), WS_POPUP, 0, 0, 0,
                                             0, nullptr, nullptr, instance_, nullptr);
    }
    return Handle(applicationWindow_);
}

// ---- native controls

vcl::HWND Win32Backend::CreateControl(vcl::HWND parent, const vcl::ControlLayout& layout, vcl::ControlClient* client) {
    const bool edit = layout.kind == vcl::ControlKind::Edit;
    // For a child window the menu argument of CreateWindowExW carries this number as the control's
    // id.
    int id = nextControlId_++;
    HWND control = CreateWindowExW(edit ? WS_EX_CLIENTEDGE : 0, ControlClass(layout.kind), Utf16(layout.text).c_str(),
                                   WS_CHILD | WS_VISIBLE | ControlStyle(layout.kind), layout.left, layout.top,
                                   layout.width, layout.height, Native(parent),
                                   reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), instance_, nullptr);
    if (!control) return 0;
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(layout.font)), FALSE);
    Control& entry = controls_[control];
    entry.client = client;
    entry.parent = Native(parent);
    entry.kind = layout.kind;
    entry.textColor = layout.font.Color;
    entry.tabOrder = layout.tabOrder;
    // From here on the control's messages go to ControlProc. The entry is filled in first, and the
    // procedure that was replaced is kept in it, as the control's own behaviour lives there.
    entry.systemProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ControlProc)));
    // A new control may belong between older ones, so all controls of the parent are stacked
    // again.
    ArrangeTabOrder(Native(parent));
    return Handle(control);
}

std::string Win32Backend::GetControlText(vcl::HWND control) {
    int length = GetWindowTextLengthW(Native(control));
    if (length <= 0) return "";
    // One unit more than the text, for the terminating zero: a length of 5 needs a buffer of 6.
    // The reported length may be larger than the real one, so only the units really copied are
    // converted.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    int got = GetWindowTextW(Native(control), text.data(), length + 1);
    return Utf8(text.data(), static_cast<size_t>(std::clamp(got, 0, length)));
}

void Win32Backend::SetControlText(vcl::HWND control, const std::string& text) {
    SetWindowTextW(Native(control), Utf16(text).c_str());
}

void Win32Backend::SetControlBounds(vcl::HWND control, int left, int top, int width, int height) {
    // A layout may work out a negative size in a small window; it becomes zero.
    SetWindowPos(Native(control), nullptr, left, top, std::max(width, 0), std::max(height, 0),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Backend::SetControlFont(vcl::HWND control, const vcl::TFont& font) {
    SendMessageW(Native(control), WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(font)), TRUE);
}

vcl::HWND Win32Backend::FocusedControl(vcl::HWND parent) {
    HWND focus = GetFocus();
    // The parent itself having the focus does not count, nor does a window outside it; both give
    // 0.
    return focus && IsChild(Native(parent), focus) ? Handle(focus) : 0;
}

bool Win32Backend::GetControlChecked(vcl::HWND control) {
    // The state is asked of the control, not stored here, because BS_AUTOCHECKBOX lets the system
    // switch it on a click. Any other kind of control reads as unchecked.
    auto found = controls_.find(Native(control));
    return found != controls_.end() && found->second.kind == vcl::ControlKind::CheckBox &&
           SendMessageW(found->first, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void Win32Backend::SetControlChecked(vcl::HWND control, bool checked) {
    auto found = controls_.find(Native(control));
    if (found != controls_.end() && found->second.kind == vcl::ControlKind::CheckBox)
        SendMessageW(found->first, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

// Dialog navigation follows the order of the children, so the controls are
// stacked by their tab order.
void Win32Backend::ArrangeTabOrder(HWND parent) {
    std::vector<std::pair<int, HWND>> order;
    for (const auto& [control, entry] : controls_)
        if (entry.parent == parent) order.emplace_back(entry.tabOrder, control);
    // The map is ordered by window handle, so controls with equal tab order keep that order among
    // themselves.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Each control goes below those before it: tab orders 2, 0, 1 are handled as 0, 1, 2, which
    // leaves 0 on top and 2 at the bottom.
    for (const auto& item : order)
        SetWindowPos(item.second, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// A path label takes no focus.
HWND Win32Backend::FirstControl(HWND parent) const {
    // The first fitting control is taken whatever its tab order, so the starting value of lowest
    // is never compared. On a tie the one found earlier stays; with no fitting control the result
    // is null.
    HWND first = nullptr;
    int lowest = 0;
    for (const auto& [control, entry] : controls_)
        if (entry.parent == parent && entry.kind != vcl::ControlKind::PathLabel && (!first || entry.tabOrder < lowest)) {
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
    // On failure the caller's rectangle is left untouched.
    if (!::GetWindowRect(Native(window), &r)) return false;
    rect = vcl::Rect(r.left, r.top, r.right, r.bottom);
    return true;
}

vcl::Surface* Win32Backend::Keep(HDC dc, HWND window, bool wholeWindow) {
    if (!dc) return nullptr;
    // The size is asked of the window at each call, so a surface that is kept while its window is
    // resized reports the new size.
    auto size = [window, wholeWindow] {
        RECT r{};
        if (wholeWindow)
            ::GetWindowRect(window, &r);
        else
            GetClientRect(window, &r);
        return SIZE{r.right - r.left, r.bottom - r.top};
    };
    // Each surface is allocated on its own, so pointers handed out stay valid when the vector
    // grows. heldDcs_ lists only those whose context is still to be released.
    surfaces_.push_back(std::make_unique<DcSurface>(dc, size));
    heldDcs_[surfaces_.back().get()] = window;
    return surfaces_.back().get();
}

vcl::Surface* Win32Backend::GetDC(vcl::HWND window) { return Keep(::GetDC(Native(window)), Native(window), false); }

vcl::Surface* Win32Backend::GetWindowDC(vcl::HWND window) {
    HWND native = Native(window);
    // A null window stands for the whole screen; it has no rectangle of its own, so the desktop
    // window gives the size.
    return Keep(::GetWindowDC(native), native ? native : ::GetDesktopWindow(), true);
}

bool Win32Backend::ReleaseDC(vcl::HWND window, vcl::Surface* dc) {
    auto held = heldDcs_.find(static_cast<DcSurface*>(dc));
    // A surface that was released before, or did not come from Keep, is refused.
    if (held == heldDcs_.end()) return false;
    DcSurface* surface = held->first;
    // If the system refuses, the entry stays and the release can be tried again. On success the
    // surface is detached from its context, but the object itself remains in surfaces_.
    if (!::ReleaseDC(Native(window), surface->Dc())) return false;
    surface->Detach();
    heldDcs_.erase(held);
    return true;
}

}  // namespace win32
