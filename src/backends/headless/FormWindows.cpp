// Windows of the headless machine: layout, showing and activation, native
// controls with dialog-style keyboard navigation, and routing of scripted
// mouse and keyboard input.
#include <algorithm>

#include "backends/headless/MachineImpl.h"

namespace headless {

namespace {

// Counted in bytes: text set from outside is cut to it, and typing stops at it.
constexpr size_t kMaxControlText = 32767;
constexpr int kMaxPosition = 1 << 20;  // keeps every edge far from overflow

// The widths between a window's outer rectangle and its client area on each side; all zero for a
// window without a frame.
struct Frame {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// A fixed frame: four pixels round, and a caption bar of 23 above, at 96
// pixels per inch; at another DPI in proportion.
Frame FrameOf(const vcl::WindowLayout& layout, int dpi) {
    if (layout.maximized || layout.border == vcl::Border::None) return {};
    // Adding 48, half of 96, rounds to the nearest pixel: at 144 DPI the top of 27 gives 40.5 and
    // becomes 41, and a side of 4 becomes 6.
    auto scaled = [dpi](int pixels) { return (pixels * dpi + 48) / 96; };
    return {scaled(4), scaled(27), scaled(4), scaled(4)};
}

// A negative size, such as an outer size less a wider frame, becomes zero.
int ClampSize(int size) { return std::clamp(size, 0, kMaxSide); }

// The right and bottom edges lie outside, so adjoining rectangles share no pixel and an empty one
// contains none.
bool Contains(const vcl::TRect& r, int x, int y) { return x >= r.Left && y >= r.Top && x < r.Right && y < r.Bottom; }

// A path label takes neither the focus nor the mouse: a click there is the form's.
bool TakesInput(const ControlState& control) { return control.layout.kind != vcl::ControlKind::PathLabel; }

// Bytes from 128 up count as printable, so the bytes of UTF-8 text reach an edit.
bool IsPrintable(char c) { return static_cast<unsigned char>(c) >= 32 && c != 127; }

// The key a typed character comes from, for windows that take no text.
std::pair<uint16_t, vcl::TShiftState> KeyOfChar(char c) {
    // The virtual key of a letter is its upper-case ASCII code, so 'a' and 'A' give the same key
    // and differ only in the shift state.
    if (c >= 'a' && c <= 'z') return {uint16_t(c - 'a' + 'A'), 0};
    if (c >= 'A' && c <= 'Z') return {uint16_t(c), vcl::ssShift};
    if (c >= '0' && c <= '9') return {uint16_t(c), 0};
    switch (c) {
        case ' ': return {vcl::VK_SPACE, 0};
        case '\t': return {vcl::VK_TAB, 0};
        // Each of the two is an Enter of its own, so "\r\n" presses it twice.
        case '\r':
        case '\n': return {vcl::VK_RETURN, 0};
        case '\b': return {VK_BACK, 0};
        case 27: return {vcl::VK_ESCAPE, 0};
        default: return {0xDF, 0};  // some other character key
    }
}

}  // namespace

// Null for a handle that is unknown or already destroyed. The pointer dies with the window, so
// code that goes on after calling a client looks the window up again by handle, as DeliverMouse
// does after Activate.
WindowState* Machine::Impl::Window(vcl::HWND handle) {
    auto it = windows.find(handle);
    return it == windows.end() ? nullptr : it->second.get();
}

const WindowState* Machine::Impl::Window(vcl::HWND handle) const {
    auto it = windows.find(handle);
    return it == windows.end() ? nullptr : it->second.get();
}

ControlState* Machine::Impl::Control(vcl::HWND handle) {
    auto it = controls.find(handle);
    return it == controls.end() ? nullptr : &it->second;
}

// Works out the outer and client rectangles only. The raster keeps its old size, so
// CreateFormWindow calls ResizeRaster afterwards.
void Machine::Impl::Layout(WindowState& window) {
    const vcl::WindowLayout& layout = window.layout;
    if (layout.maximized) {
        window.rect = vcl::Rect(0, 0, screenWidth, screenHeight);
        window.clientRect = window.rect;
        return;
    }
    const Frame f = FrameOf(layout, window.dpi);
    // A given outer size wins over the client size. At 96 DPI an outer width of 400 leaves 392 for
    // the client area.
    const int clientWidth = ClampSize(layout.outerWidth > 0 ? layout.outerWidth - f.left - f.right : layout.clientWidth);
    const int clientHeight =
        ClampSize(layout.outerHeight > 0 ? layout.outerHeight - f.top - f.bottom : layout.clientHeight);
    // Rebuilt from the client size, so a window is never smaller than its frame: an outer width of
    // 5 gives a client width of 0 and an outer width of 8.
    const int width = clientWidth + f.left + f.right, height = clientHeight + f.top + f.bottom;
    int left = std::clamp(layout.left, -kMaxPosition, kMaxPosition), top = std::clamp(layout.top, -kMaxPosition, kMaxPosition);
    // Overrides the given position. Centre does this again at the first showing, when the size may
    // have changed.
    if (layout.centered) {
        left = (screenWidth - width) / 2;
        top = (screenHeight - height) / 2;
    }
    window.rect = vcl::Rect(left, top, left + width, top + height);
    window.clientRect = vcl::Rect(left + f.left, top + f.top, left + f.left + clientWidth, top + f.top + clientHeight);
}

// Centred on the screen as it is when the window is first shown, keeping
// the size the window has by then.
void Machine::Impl::Centre(WindowState& window) {
    // Both rectangles move by the same distance, which keeps the frame as it is. On a screen 1024
    // wide, a window 400 wide at left 0 moves by 312.
    const int dx = (screenWidth - window.rect.Width()) / 2 - window.rect.Left;
    const int dy = (screenHeight - window.rect.Height()) / 2 - window.rect.Top;
    for (vcl::TRect* r : {&window.rect, &window.clientRect}) {
        r->Left += dx, r->Right += dx;
        r->Top += dy, r->Bottom += dy;
    }
}

// Keeps what overlaps; new parts take the window's colour.
void Machine::Impl::ResizeRaster(WindowState& window, int width, int height) {
    vcl::Raster fresh(width, height, vcl::ColorToPixel(window.layout.color));
    // Only the part common to both sizes is copied: going from 100 x 50 to 80 x 70 keeps 80 x 50
    // and leaves the lowest 20 rows in the window's colour.
    const int w = std::min(width, window.raster.width), h = std::min(height, window.raster.height);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) fresh.at(x, y) = window.raster.at(x, y);
    window.raster = std::move(fresh);
}

vcl::HWND Machine::CreateFormWindow(const vcl::WindowLayout& layout, vcl::WindowClient* client) {
    auto window = std::make_unique<WindowState>();
    window->handle = impl_->NewHandle();
    window->layout = layout;
    window->client = client;
    // Must be set before Layout, which scales the frame by it.
    window->dpi = layout.dpi;
    impl_->Layout(*window);
    impl_->ResizeRaster(*window, window->clientRect.Width(), window->clientRect.Height());
    // Kept aside because the window is moved into the map next. It is entered hidden; ShowWindow
    // raises and activates it.
    const vcl::HWND handle = window->handle;
    impl_->windows[handle] = std::move(window);
    return handle;
}

void Machine::DestroyWindow(vcl::HWND handle) {
    WindowState* window = impl_->Window(handle);
    if (!window || window->foreign) return;
    // Controls are kept in a table of their own and must go with their window, or IsWindow would
    // still know their handles.
    for (vcl::HWND control : window->controls) impl_->controls.erase(control);
    // No other window is made active in its place.
    if (impl_->active == handle) impl_->active = 0;
    impl_->windows.erase(handle);
}

void Machine::ShowWindow(vcl::HWND handle, bool visible) {
    WindowState* window = impl_->Window(handle);
    // Showing a window that is already visible does nothing: it is neither raised, repainted nor
    // activated.
    if (!window || window->visible == visible) return;
    if (!visible) {
        window->visible = false;
        if (impl_->active == handle) impl_->active = 0;
        return;
    }
    // Only the first showing centres; a window hidden and shown again stays where it is.
    if (!window->shownBefore && window->layout.centered && !window->layout.maximized) impl_->Centre(*window);
    window->shownBefore = true;
    window->visible = true;
    window->needsPaint = true;
    impl_->Raise(*window);
    // Comes last because it runs the client's code, which may destroy the window; nothing here
    // touches it afterwards.
    if (window->client) impl_->Activate(*window);
}

void Machine::Impl::Activate(WindowState& window) {
    // The window already active is neither raised nor told again.
    if (active == window.handle) return;
    // Set before the client is told, so a call back into Activate for the same window returns at
    // once.
    active = window.handle;
    Raise(window);
    EnsureFocus(window);
    // The window must have a client, which the callers ensure. After this call the reference may
    // be dead.
    window.client->Activate();
}

void Machine::SetWindowColor(vcl::HWND handle, vcl::TColor color) {
    if (WindowState* window = impl_->Window(handle)) {
        window->layout.color = color;
        window->needsPaint = true;
    }
}

void Machine::SetWindowSize(vcl::HWND handle, int width, int height) {
    WindowState* window = impl_->Window(handle);
    if (!window) return;
    const Frame f = window->layout.maximized ? Frame{} : FrameOf(window->layout, window->dpi);
    // The size is the outer one and is held to at least the frame, so the client area cannot
    // become negative: at 96 DPI a width of 3 becomes 8.
    width = std::max(ClampSize(width), f.left + f.right);
    height = std::max(ClampSize(height), f.top + f.bottom);
    vcl::TRect& r = window->rect;
    // The top-left corner stays; only the right and bottom edges move.
    r.Right = r.Left + width;
    r.Bottom = r.Top + height;
    window->clientRect = vcl::Rect(r.Left + f.left, r.Top + f.top, r.Right - f.right, r.Bottom - f.bottom);
    impl_->ResizeRaster(*window, window->clientRect.Width(), window->clientRect.Height());
    window->needsPaint = true;
}

void Machine::Invalidate(vcl::HWND handle) {
    if (WindowState* window = impl_->Window(handle)) window->needsPaint = true;
}

vcl::HWND Machine::ApplicationWindow() {
    if (!impl_->applicationWindow) impl_->applicationWindow = impl_->NewHandle();
    return impl_->applicationWindow;
}

// ---- controls

vcl::HWND Machine::CreateControl(vcl::HWND parent, const vcl::ControlLayout& layout, vcl::ControlClient* client) {
    WindowState* window = impl_->Window(parent);
    if (!window || window->foreign) return 0;
    ControlState control;
    control.handle = impl_->NewHandle();
    control.parent = parent;
    control.layout = layout;
    control.client = client;
    control.text = layout.text.substr(0, kMaxControlText);
    // The window holds just handles, in creation order. ControlAt relies on that order for
    // stacking, and TabOrder for ties.
    window->controls.push_back(control.handle);
    impl_->controls[control.handle] = control;
    return control.handle;
}

std::string Machine::GetControlText(vcl::HWND handle) {
    ControlState* control = impl_->Control(handle);
    return control ? control->text : std::string();
}

void Machine::SetControlText(vcl::HWND handle, const std::string& text) {
    if (ControlState* control = impl_->Control(handle)) {
        control->text = text.substr(0, kMaxControlText);
        // Without this the next typed character would wipe the text just set.
        control->selectedAll = false;
    }
}

void Machine::SetControlBounds(vcl::HWND handle, int left, int top, int width, int height) {
    ControlState* control = impl_->Control(handle);
    if (!control) return;
    // Positions are relative to the parent's client area, not to the screen.
    control->layout.left = std::clamp(left, -kMaxPosition, kMaxPosition);
    control->layout.top = std::clamp(top, -kMaxPosition, kMaxPosition);
    control->layout.width = ClampSize(width);
    control->layout.height = ClampSize(height);
    if (WindowState* window = impl_->Window(control->parent)) window->needsPaint = true;
}

void Machine::SetControlFont(vcl::HWND handle, const vcl::TFont& font) {
    if (ControlState* control = impl_->Control(handle)) control->layout.font = font;
}

vcl::HWND Machine::FocusedControl(vcl::HWND parent) {
    const WindowState* window = impl_->Window(parent);
    // This is the window's own focus, remembered even while another window is active.
    return window ? window->focus : 0;
}

std::vector<ControlState*> Machine::Impl::TabOrder(const WindowState& window) {
    std::vector<ControlState*> order;
    for (vcl::HWND handle : window.controls)
        if (ControlState* control = Control(handle); control && TakesInput(*control)) order.push_back(control);
    // The sort must be stable: controls with equal tabOrder then keep their creation order.
    std::stable_sort(order.begin(), order.end(),
                     [](const ControlState* a, const ControlState* b) { return a->layout.tabOrder < b->layout.tabOrder; });
    return order;
}

void Machine::Impl::FocusControl(WindowState& window, ControlState& control, bool selectAll) {
    // Comes before the new state is set, because previous may be the very control that gets the
    // focus.
    if (ControlState* previous = Control(window.focus)) previous->selectedAll = false;
    window.focus = control.handle;
    // Only an edit can have its text selected. Moving by Tab asks for that; a mouse press does
    // not.
    control.selectedAll = selectAll && control.layout.kind == vcl::ControlKind::Edit;
}

void Machine::Impl::EnsureFocus(WindowState& window) {
    // A focus on a control that still exists is left alone, its selection included.
    if (Control(window.focus)) return;
    auto order = TabOrder(window);
    // Drops the handle of a control that is gone, so the window has no focus when none of its
    // controls takes input.
    window.focus = 0;
    if (!order.empty()) FocusControl(window, *order.front(), true);
}

void Machine::Impl::MoveFocus(WindowState& window, bool backwards) {
    auto order = TabOrder(window);
    if (order.empty()) return;
    auto at = std::find_if(order.begin(), order.end(), [&](ControlState* c) { return c->handle == window.focus; });
    const size_t n = order.size(), index = at == order.end() ? 0 : size_t(at - order.begin());
    // Wraps round at both ends. Adding n before taking 1 away keeps the unsigned value from
    // wrapping below zero: from index 0 of 3, backwards gives 2.
    const size_t next = backwards ? (index + n - 1) % n : (index + 1) % n;
    FocusControl(window, *order[next], true);
}

WindowState* Machine::Impl::ProgramWindowAt(int x, int y) {
    WindowState* top = nullptr;
    for (auto& [handle, window] : windows) {
        if (!window->visible || !Contains(window->rect, x, y)) continue;
        if (!top || window->z > top->z) top = window.get();
    }
    // The topmost window is found first, whoever owns it, and only then tested for a client. A
    // foreign window on top thus hides the program's windows below it from the mouse.
    return top && top->client ? top : nullptr;
}

ControlState* Machine::Impl::ControlAt(WindowState& window, int clientX, int clientY) {
    ControlState* found = nullptr;  // the last created lies on top
    for (vcl::HWND handle : window.controls) {
        ControlState* control = Control(handle);
        if (!control || !TakesInput(*control)) continue;
        const vcl::ControlLayout& s = control->layout;
        // The search goes on after a hit, so a control created later replaces an earlier one at
        // the same point.
        if (Contains(vcl::Rect(s.left, s.top, s.left + s.width, s.top + s.height), clientX, clientY)) found = control;
    }
    return found;
}

// ---- input

void Machine::Impl::DeliverMouse(int x, int y, int kind) {
    WindowState* window = ProgramWindowAt(x, y);
    // The frame takes no mouse input: a press on the caption bar does not even activate the
    // window.
    if (!window || !Contains(window->clientRect, x, y)) return;
    const vcl::HWND handle = window->handle;
    // kind is 0 for a move, 1 for a press and 2 for a release.
    if (kind == 1) {
        Activate(*window);
        // Activation runs the client's code, which may have destroyed the window, so the old
        // pointer cannot be used.
        window = Window(handle);
        if (!window) return;
    }
    // Worked out after activation, since the client may have moved or resized the window by then.
    const int cx = x - window->clientRect.Left, cy = y - window->clientRect.Top;
    if (ControlState* control = ControlAt(*window, cx, cy)) {
        // A control takes the event for itself, and the form hears nothing of it. A press gives
        // the focus and the release counts as the click, wherever the press was.
        if (kind == 1) FocusControl(*window, *control, false);
        if (kind == 2 && control->client) control->client->Clicked();
        return;
    }
    if (kind == 0) window->client->MouseMove(cx, cy, 0);
    if (kind == 1) window->client->MouseDown(cx, cy, vcl::ssLeft);
    if (kind == 2) window->client->MouseUp(cx, cy, 0);
}

void Machine::Impl::DeliverKey(uint16_t key, vcl::TShiftState shift) {
    WindowState* window = Window(active);
    if (!window || !window->client) return;
    // Without controls there is no keyboard navigation, so the form gets every key, Tab included.
    if (window->controls.empty()) {
        window->client->KeyDown(key, shift);
        return;
    }
    // The focused control may be gone, or none chosen yet; the tests below need a current one.
    EnsureFocus(*window);
    // With Ctrl or Alt held, Tab is an ordinary key and goes on to the form.
    if (key == vcl::VK_TAB && !(shift & (vcl::ssCtrl | vcl::ssAlt))) {
        MoveFocus(*window, shift & vcl::ssShift);
        return;
    }
    ControlState* focused = Control(window->focus);
    // A focused button keeps Space and Enter to itself, so the form does not see them.
    if (focused && focused->layout.kind == vcl::ControlKind::Button &&
        (key == vcl::VK_SPACE || key == vcl::VK_RETURN) && !(shift & vcl::ssAlt)) {
        if (focused->client) focused->client->Clicked();
        return;
    }
    if (focused && focused->layout.kind == vcl::ControlKind::Edit && key == VK_BACK) {
        TypeChar(*window, *focused, '\b');
        return;
    }
    // All other keys go to the form, even while an edit has the focus; Enter and Escape in an edit
    // arrive here.
    window->client->KeyDown(key, shift);
}

void Machine::Impl::TypeChar(WindowState&, ControlState& edit, char c) {
    if (c == '\b') {
        // While the whole text is selected, Backspace clears all of it.
        if (edit.selectedAll)
            edit.text.clear();
        else if (!edit.text.empty())
            edit.text.pop_back();
    } else {
        if (edit.selectedAll) edit.text.clear();
        // At the limit further characters are dropped without notice.
        if (edit.text.size() < kMaxControlText) edit.text.push_back(c);
    }
    // Any typing ends the selection: with "abc" selected, typing x and then y gives "xy", not "y".
    edit.selectedAll = false;
}

void Machine::Impl::DeliverText(const std::string& text) {
    for (char c : text) {
        // Looked up for every character, because the one before may have closed the window or
        // activated another.
        WindowState* window = Window(active);
        if (!window) return;
        if (!window->controls.empty()) EnsureFocus(*window);
        ControlState* focused = Control(window->focus);
        // Goes straight into the edit, so the form gets no KeyDown for it.
        if (focused && focused->layout.kind == vcl::ControlKind::Edit && (IsPrintable(c) || c == '\b')) {
            TypeChar(*window, *focused, c);
            continue;
        }
        // Whatever is not text for an edit becomes a key press, so typing "ab\tcd" can fill two
        // edits: the tab moves the focus, and the rest lands in the next one.
        const auto [key, shift] = KeyOfChar(c);
        DeliverKey(key, shift);
    }
}

void Machine::Impl::DeliverAltF4() {
    // Remembered so that the close below reaches only the window that got the keys; if they closed
    // it or activated another, nothing more happens.
    const vcl::HWND handle = active;
    DeliverKey(vcl::VK_MENU, vcl::ssAlt);
    DeliverKey(vcl::VK_F4, vcl::ssAlt);
    if (handle && active == handle) DeliverSysCommand(vcl::SC_CLOSE, false);
}

void Machine::Impl::DeliverSysCommand(uint32_t command, bool record) {
    WindowState* window = Window(active);
    if (!window || !window->client) {
        // A recorded command leaves exactly one result, even with no window to take it; nullopt
        // stands for not handled.
        if (record) machine.sysCommandResults.push_back(std::nullopt);
        return;
    }
    intptr_t result = 0;
    const bool handled = window->client->SysCommand(command, result);
    if (record) machine.sysCommandResults.push_back(handled ? std::optional<intptr_t>(result) : std::nullopt);
    // A client that handled the command suppresses the default handling below.
    if (handled) return;
    // The default handling looks only at the upper twelve bits.
    constexpr uint32_t kScreenSave = 0xF140;
    // Masking drops the low four bits, so 0xF061 still counts as SC_CLOSE, 0xF060.
    if ((command & 0xFFF0) == vcl::SC_CLOSE) {
        // SysCommand may have destroyed the window, so the request goes to whichever is active
        // now.
        if ((window = Window(active))) window->client->CloseRequest();
    } else if ((command & 0xFFF0) == kScreenSave) {
        ++machine.screenSaverRequests;
    }
}

void Machine::Impl::DeliverClose() {
    // Goes straight to the client, without offering it a system command first as Alt+F4 does.
    if (WindowState* window = Window(active); window && window->client) window->client->CloseRequest();
}

// As Windows does: the suggested rectangle keeps the window's top-left
// corner and scales its size; the frame follows the new DPI.
void Machine::Impl::DeliverDpiChange(int newDpi) {
    WindowState* window = Window(active);
    if (!window || !window->client || newDpi <= 0) return;
    const int oldDpi = window->dpi;
    // Set before the client is told, so a SetWindowSize called from DpiChanged already uses the
    // new frame.
    window->dpi = newDpi;
    const vcl::TRect r = window->rect;
    // Multiplies in 64 bits before dividing, so large lengths do not overflow: 400 going from 96
    // to 144 DPI gives 600.
    const auto scaled = [&](int length) { return int(int64_t(length) * newDpi / oldDpi); };
    const vcl::TRect suggested = vcl::Rect(r.Left, r.Top, r.Left + scaled(r.Width()), r.Top + scaled(r.Height()));
    // When the client returns false, the suggested rectangle is not applied; the new DPI stays all
    // the same.
    if (!window->client->DpiChanged(newDpi, suggested)) return;
    if (!(window = Window(active))) return;
    // A window of 400 x 300 going from 96 to 144 DPI becomes 600 x 450. Less sides of 6, a top of
    // 41 and a bottom of 6, that leaves a client area of 588 x 403.
    const Frame f = FrameOf(window->layout, newDpi);
    window->rect = suggested;
    window->clientRect = vcl::Rect(suggested.Left + f.left, suggested.Top + f.top, suggested.Right - f.right,
                                   suggested.Bottom - f.bottom);
    ResizeRaster(*window, window->clientRect.Width(), window->clientRect.Height());
    window->needsPaint = true;
}

// ---- any window

vcl::HWND Machine::AddForeignWindow(const vcl::TRect& screenRect, bool visible) {
    auto window = std::make_unique<WindowState>();
    window->handle = impl_->NewHandle();
    window->foreign = true;
    window->visible = visible;
    window->shownBefore = visible;
    window->layout.border = vcl::Border::None;
    window->layout.color = vcl::clBlack;
    const int left = std::clamp(screenRect.Left, -kMaxPosition, kMaxPosition);
    const int top = std::clamp(screenRect.Top, -kMaxPosition, kMaxPosition);
    // Subtracts in 64 bits, as edges far apart could overflow an int. A reversed rectangle gives
    // zero.
    const int width = int(std::clamp<int64_t>(int64_t(screenRect.Right) - screenRect.Left, 0, kMaxSide));
    const int height = int(std::clamp<int64_t>(int64_t(screenRect.Bottom) - screenRect.Top, 0, kMaxSide));
    window->rect = vcl::Rect(left, top, left + width, top + height);
    window->clientRect = window->rect;
    window->raster = vcl::Raster(width, height, 0);
    // A new foreign window lies on top of the others but does not become the active one.
    impl_->Raise(*window);
    const vcl::HWND handle = window->handle;
    impl_->windows[handle] = std::move(window);
    return handle;
}

void Machine::SetForeignVisible(vcl::HWND handle, bool visible) {
    WindowState* window = impl_->Window(handle);
    if (!window || !window->foreign) return;
    // Raised only when it goes from hidden to visible; repeating the call leaves the stacking
    // alone.
    if (visible && !window->visible) impl_->Raise(*window);
    window->visible = visible;
}

void Machine::DestroyForeignWindow(vcl::HWND handle) {
    WindowState* window = impl_->Window(handle);
    // The program's own windows are refused here, just as DestroyWindow refuses foreign ones.
    if (window && window->foreign) impl_->windows.erase(handle);
}

vcl::HWND Machine::GetDesktopWindow() { return impl_->desktopWindow; }

bool Machine::IsWindow(vcl::HWND handle) {
    // Zero is ruled out first because applicationWindow is zero until it is asked for, and would
    // match.
    return handle != 0 && (impl_->Window(handle) || impl_->Control(handle) || handle == impl_->desktopWindow ||
                           handle == impl_->applicationWindow);
}

bool Machine::IsWindowVisible(vcl::HWND handle) {
    if (handle == impl_->desktopWindow) return true;
    // A control has no visibility of its own and counts as visible when its window is.
    if (ControlState* control = impl_->Control(handle)) handle = control->parent;
    const WindowState* window = impl_->Window(handle);
    return window && window->visible;
}

bool Machine::GetWindowRect(vcl::HWND handle, vcl::TRect& rect) {
    if (handle == impl_->desktopWindow) {
        rect = vcl::Rect(0, 0, impl_->screenWidth, impl_->screenHeight);
        return true;
    }
    if (handle != 0 && handle == impl_->applicationWindow) {
        // The application window exists but covers nothing, so the call succeeds with an empty
        // rectangle.
        rect = vcl::TRect{};
        return true;
    }
    if (ControlState* control = impl_->Control(handle)) {
        const WindowState* parent = impl_->Window(control->parent);
        if (!parent) return false;
        const vcl::ControlLayout& s = control->layout;
        // Control positions count from the parent's client area; adding its corner turns them into
        // screen coordinates.
        const int left = parent->clientRect.Left + s.left, top = parent->clientRect.Top + s.top;
        rect = vcl::Rect(left, top, left + s.width, top + s.height);
        return true;
    }
    const WindowState* window = impl_->Window(handle);
    if (!window) return false;
    rect = window->rect;
    return true;
}

// ---- what tests look at

std::vector<WindowInfo> Machine::Windows() const {
    std::vector<WindowInfo> list;
    for (const auto& [handle, w] : impl_->windows)
        list.push_back({handle, w->layout, w->rect, w->clientRect, w->visible, w->foreign});
    return list;
}

std::vector<ControlInfo> Machine::Controls(vcl::HWND parent) const {
    std::vector<ControlInfo> list;
    const WindowState* window = impl_->Window(parent);
    if (!window) return list;
    for (vcl::HWND handle : window->controls) {
        auto it = impl_->controls.find(handle);
        if (it == impl_->controls.end()) continue;
        const vcl::ControlLayout& s = it->second.layout;
        // These bounds stay relative to the client area, unlike those of GetWindowRect. Path
        // labels are listed too, though TabOrder leaves them out.
        list.push_back({handle, s.kind, vcl::Rect(s.left, s.top, s.left + s.width, s.top + s.height),
                        it->second.text, s.tabOrder, s.font});
    }
    return list;
}

vcl::HWND Machine::Focused() const {
    const WindowState* window = impl_->Window(impl_->active);
    // Zero when no window is active or the active one has no focused control.
    return window ? window->focus : 0;
}

vcl::HWND Machine::ActiveWindow() const { return impl_->active; }

}  // namespace headless
