// Input to the headless machine, routed as Windows routes it: the mouse to
// the window under it, keys and typing to the active window and its
// focused control with dialog-style navigation, and the window commands
// that reach the active window.
#pragma once

#include <cstdint>
#include <string>

#include "backends/headless/Desktop.h"
#include "backends/headless/Record.h"

namespace headless {

constexpr uint16_t VK_BACK = 0x08;  // deletes the character before the caret of an edit box

class Input {
public:
    Input(Desktop& desktop, Record& record) : desktop_(desktop), record_(record) {}

    enum class Mouse { Move, Down, Up };
    void MouseAt(int screenX, int screenY, Mouse what);
    void Key(uint16_t key, vcl::TShiftState shift);
    void Text(const std::string& text);  // into the focused edit, else as keys
    void AltF4();
    // WM_SYSCOMMAND to the active window; its result is recorded when asked.
    void SysCommand(uint32_t command, bool record);
    void Close();  // WM_CLOSE to the active window
    void DpiChange(int newDpi);

private:
    static bool PressedBy(const ControlState& control, uint16_t key, vcl::TShiftState shift);
    // A click or key on the control: a check box toggles, then its client hears of it.
    void Press(ControlState& control);
    void TypeChar(ControlState& edit, char c);

    Desktop& desktop_;
    Record& record_;
};

}  // namespace headless
