// Where the windows of forms and reports put their parts, for the tests:
// with ZARP_TRACE_LAYOUT=1 in the environment, each such window when it is
// first shown, each of its parts, and each text painted in it give one line
// on standard error:
//
//   zarp-layout window=ID part=window x=X y=Y w=W h=H dpi=D
//   zarp-layout window=ID part=KIND x=X y=Y w=W h=H inner-w=IW inner-h=IH text-w=TW text-h=TH text=TEXT
//
// ID is the window's X id in hex (0x...). The window's rectangle is its
// client area on the screen; a part's lies in that client area. KIND is
// edit, button, checkbox (the native controls; a check box's inner width
// is the room beside its box), label (a path label, each time it is
// drawn, its text as it shows: shortened to fit), sign, message (a
// report's) or text (a text painted by the program; its rectangle is the
// text's extent).
// IW and IH are the room inside the part's box, TW and TH the extent of its
// text in its font. TEXT runs to the end of the line. Without the variable
// every hook is one test of a flag.
#pragma once

#include <string>

namespace x11 {

struct LayoutPart {
    const char* kind;
    int x, y, w, h;
    int innerW, innerH;
    int textW, textH;
    std::string text;
};

class LayoutTrace {
public:
    static bool On() { return on_; }
    static void Window(unsigned long window, int x, int y, int w, int h, int dpi) {
        if (on_) WindowLine(window, x, y, w, h, dpi);
    }
    static void Part(unsigned long window, const LayoutPart& part) {
        if (on_) PartLine(window, part);
    }
    // Texts drawn between these belong to the window being painted.
    static void PaintBegins(unsigned long window) { painted_ = window; }
    static void PaintEnds() { painted_ = 0; }
    static void Text(int x, int y, int w, int h, const std::string& text) {
        if (on_ && painted_) PartLine(painted_, {"text", x, y, w, h, w, h, w, h, text});
    }

private:
    static void WindowLine(unsigned long window, int x, int y, int w, int h, int dpi);
    static void PartLine(unsigned long window, const LayoutPart& part);

    static const bool on_;
    static unsigned long painted_;
};

}  // namespace x11
