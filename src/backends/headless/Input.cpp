/*
 * Turns scripted mouse, key, text and window-command input into calls on the clients of windows
 * and controls. Mouse input finds its window by screen position; the rest goes to the window
 * active at that moment. Text and Alt+F4 are built on Key, and Key and the mouse meet in Press, so
 * a click and a key press act on a control alike. No window is kept between calls, and since a
 * client callback can change or close windows, pointers are fetched again from the desktop after
 * such calls.
 */
#include "backends/headless/Input.h"

#include <utility>

namespace headless {

namespace {

// The cast matters where char is signed: bytes from 0x80 up would be negative and fail the test,
// but here they count as printable.
bool IsPrintable(char c) { return static_cast<unsigned char>(c) >= 32 && c != 127; }

// The key a typed character comes from, for windows that take no text.
std::pair<uint16_t, vcl::TShiftState> KeyOfChar(char c) {
    // Letter keys carry the uppercase code, so 'a' gives 0x41 without Shift and 'A' gives 0x41
    // with it.
    if (c >= 'a' && c <= 'z') return {uint16_t(c - 'a' + 'A'), 0};
    if (c >= 'A' && c <= 'Z') return {uint16_t(c), vcl::ssShift};
    if (c >= '0' && c <= '9') return {uint16_t(c), 0};
    switch (c) {
        case ' ': return {vcl::VK_SPACE, 0};
        case '\t': return {vcl::VK_TAB, 0};
        case '\r':
        case '\n': return {vcl::VK_RETURN, 0};
        case '\b': return {VK_BACK, 0};
        case 27: return {vcl::VK_ESCAPE, 0};
        default: return {0xDF, 0};  // some other character key
    }
}

}  // namespace

void Input::MouseAt(int x, int y, Mouse what) {
    WindowState* window = desktop_.ProgramWindowAt(x, y);
    if (!window || !Contains(window->clientRect, x, y)) return;
    const vcl::HWND handle = window->handle;
    if (what == Mouse::Down) {
        desktop_.Activate(*window);
        // Activation may end the window, so it is looked up again by handle before the pointer is
        // used.
        window = desktop_.Window(handle);
        if (!window) return;
    }
    const int cx = x - window->clientRect.Left, cy = y - window->clientRect.Top;
    // Over a control the window's client hears nothing: the down moves the focus, the up presses,
    // and a move is dropped.
    if (ControlState* control = desktop_.ControlAt(*window, cx, cy)) {
        if (what == Mouse::Down) desktop_.FocusControl(*window, *control, false);
        if (what == Mouse::Up) Press(*control);
        return;
    }
    switch (what) {
        case Mouse::Move: window->client->MouseMove(cx, cy, 0); break;
        case Mouse::Down: window->client->MouseDown(cx, cy, vcl::ssLeft); break;
        case Mouse::Up: window->client->MouseUp(cx, cy, 0); break;
    }
}

void Input::Key(uint16_t key, vcl::TShiftState shift) {
    WindowState* window = desktop_.Window(desktop_.Active());
    if (!window || !window->client) return;
    // Without controls there is no navigation, so even Tab reaches the client as a plain key.
    if (window->controls.empty()) {
        window->client->KeyDown(key, shift);
        return;
    }
    desktop_.EnsureFocus(*window);
    if (key == vcl::VK_TAB && !(shift & (vcl::ssCtrl | vcl::ssAlt))) {
        desktop_.MoveFocus(*window, shift & vcl::ssShift);
        return;
    }
    ControlState* focused = desktop_.Control(window->focus);
    if (focused && PressedBy(*focused, key, shift)) {
        Press(*focused);
        return;
    }
    if (focused && focused->layout.kind == vcl::ControlKind::Edit && key == VK_BACK) {
        TypeChar(*focused, '\b');
        return;
    }
    window->client->KeyDown(key, shift);
}

// Space or Enter presses a button; Space alone toggles a check box.
bool Input::PressedBy(const ControlState& control, uint16_t key, vcl::TShiftState shift) {
    if (shift & vcl::ssAlt) return false;
    switch (control.layout.kind) {
        case vcl::ControlKind::Button: return key == vcl::VK_SPACE || key == vcl::VK_RETURN;
        case vcl::ControlKind::CheckBox: return key == vcl::VK_SPACE;
        default: return false;
    }
}

void Input::Press(ControlState& control) {
    if (control.layout.kind == vcl::ControlKind::CheckBox) desktop_.SetControlChecked(control.handle, !control.checked);
    // The client is called last, after the check box has flipped, so it finds the new state, and
    // nothing here uses the control afterwards.
    if (control.client) control.client->Clicked();
}

void Input::TypeChar(ControlState& edit, char c) {
    if (c == '\b') {
        if (edit.selectedAll)
            edit.text.clear();
        else if (!edit.text.empty())
            edit.text.pop_back();
    } else {
        // Typing over a full selection replaces the text; at kMaxControlText further characters
        // are dropped.
        if (edit.selectedAll) edit.text.clear();
        if (edit.text.size() < kMaxControlText) edit.text.push_back(c);
    }
    edit.selectedAll = false;
}

void Input::Text(const std::string& text) {
    for (char c : text) {
        // Window and focus are looked up for every character, because the one before may have
        // moved them: in "a\tb" the tab goes through Key and moves the focus, so b lands in the
        // next control.
        WindowState* window = desktop_.Window(desktop_.Active());
        if (!window) return;
        if (!window->controls.empty()) desktop_.EnsureFocus(*window);
        ControlState* focused = desktop_.Control(window->focus);
        if (focused && focused->layout.kind == vcl::ControlKind::Edit && (IsPrintable(c) || c == '\b')) {
            TypeChar(*focused, c);
            continue;
        }
        const auto [key, shift] = KeyOfChar(c);
        Key(key, shift);
    }
}

void Input::AltF4() {
    const vcl::HWND handle = desktop_.Active();
    Key(vcl::VK_MENU, vcl::ssAlt);
    Key(vcl::VK_F4, vcl::ssAlt);
    // The close command follows only if the window that was active before the keys still is;
    // otherwise it would hit another window.
    if (handle && desktop_.Active() == handle) SysCommand(vcl::SC_CLOSE, false);
}

void Input::SysCommand(uint32_t command, bool record) {
    WindowState* window = desktop_.Window(desktop_.Active());
    if (!window || !window->client) {
        // An empty entry keeps the results in step with the recorded commands.
        if (record) record_.sysCommandResults.push_back(std::nullopt);
        return;
    }
    intptr_t result = 0;
    const bool handled = window->client->SysCommand(command, result);
    if (record) record_.sysCommandResults.push_back(handled ? std::optional<intptr_t>(result) : std::nullopt);
    if (handled) return;
    // The default handling looks only at the upper twelve bits.
    constexpr uint32_t kScreenSave = 0xF140;
    // The low four bits are masked off, so 0xF143 counts as 0xF140.
    if ((command & 0xFFF0) == vcl::SC_CLOSE) {
        if ((window = desktop_.Window(desktop_.Active()))) window->client->CloseRequest();
    } else if ((command & 0xFFF0) == kScreenSave) {
        ++record_.screenSaverRequests;
    }
}

void Input::Close() {
    WindowState* window = desktop_.Window(desktop_.Active());
    if (window && window->client) window->client->CloseRequest();
}

// As Windows does: the suggested rectangle keeps the window's top-left
// corner and scales its size.
void Input::DpiChange(int newDpi) {
    WindowState* window = desktop_.Window(desktop_.Active());
    if (!window || !window->client || newDpi <= 0) return;
    const int oldDpi = window->dpi;
    window->dpi = newDpi;
    const vcl::TRect r = window->rect;
    // The 64-bit product avoids overflow, and the division truncates: from 96 to 144 DPI a width
    // of 200 becomes 300.
    const auto scaled = [&](int length) { return int(int64_t(length) * newDpi / oldDpi); };
    const vcl::TRect suggested = vcl::Rect(r.Left, r.Top, r.Left + scaled(r.Width()), r.Top + scaled(r.Height()));
    // When the client returns false the rectangle stays as it is, though the window already has
    // the new DPI.
    if (!window->client->DpiChanged(newDpi, suggested)) return;
    if ((window = desktop_.Window(desktop_.Active()))) desktop_.Rescale(*window, newDpi, suggested);
}

}  // namespace headless
