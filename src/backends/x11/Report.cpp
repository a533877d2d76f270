/*
 * Turns a caption, a text and an optional detail into one line on standard error and, where a
 * display opens, a modal FLTK window. ShowReport writes the line first, lays the window out around
 * the measured text with sizes from Metrics, then runs an event loop of its own until the OK
 * button's callback or the window's closing hides it. The widgets belong to the window and go with
 * it when ShowReport returns.
 */
#include "backends/x11/Report.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Return_Button.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <cstdio>

#include "backends/x11/Display.h"
#include "backends/x11/LayoutTrace.h"
#include "rtl/SysUtils.h"

namespace x11 {

namespace {

// Designed at 96 pixels per inch, scaled to the screen's DPI.
struct Metrics {
    // At 144 dpi the margin becomes 24, the sign 60 and the button 120 by 42.
    explicit Metrics(int dpi)
        : margin(Scaled(16, dpi)), sign(Scaled(40, dpi)), textSize(Scaled(14, dpi)), buttonWidth(Scaled(80, dpi)),
          buttonHeight(Scaled(28, dpi)), minTextWidth(Scaled(120, dpi)), maxTextWidth(Scaled(900, dpi)),
          maxTextHeight(Scaled(600, dpi)) {}
    static int Scaled(int pixels, int dpi) { return rtl::MulDiv(pixels, dpi, 96); }
    int margin, sign, textSize, buttonWidth, buttonHeight, minTextWidth, maxTextWidth, maxTextHeight;
};

class StopSign : public Fl_Widget {
public:
    StopSign(int x, int y, int size) : Fl_Widget(x, y, size, size) {}
    void draw() override {
        // 0.414 is about the tangent of 22.5 degrees, which makes all eight sides equal: a 40
        // pixel sign has r = 20 and k = 8.28, so straight and slanted sides both come to about
        // 16.6.
        const double cx = x() + w() / 2.0, cy = y() + h() / 2.0, r = w() / 2.0, k = r * 0.414;
        const double px[8] = {cx - k, cx + k, cx + r, cx + r, cx + k, cx - k, cx - r, cx - r};
        const double py[8] = {cy - r, cy - r, cy - k, cy + k, cy + r, cy + r, cy + k, cy - k};
        fl_color(fl_rgb_color(200, 0, 0));
        fl_begin_polygon();
        for (int i = 0; i < 8; ++i) fl_vertex(px[i], py[i]);
        fl_end_polygon();
        fl_color(FL_WHITE);
        fl_rectf(int(cx - r * 0.6), int(cy - r * 0.15), int(r * 1.2), std::max(2, int(r * 0.3)));
    }
};

// The message, drawn as it is: no symbols, no shortcuts.
class MessageText : public Fl_Widget {
public:
    MessageText(int x, int y, int w, int h, const std::string& text, int size)
        : Fl_Widget(x, y, w, h), text_(text), size_(size) {}
    void draw() override {
        fl_font(FL_HELVETICA, size_);
        fl_color(FL_BLACK);
        fl_draw(text_.c_str(), x(), y(), w(), h(), FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE, nullptr, 0);
    }

private:
    std::string text_;
    int size_;
};

// Only hides the window, which ends ShowReport's loop; the window lives on that function's stack
// and must not be deleted here.
void Dismiss(Fl_Widget* widget, void*) { widget->window()->hide(); }

}  // namespace

std::string ReportLine(const std::string& caption, const std::string& text, const std::string& detail) {
    std::string line = caption + ": " + text;
    if (!detail.empty()) line += " (" + detail + ")";
    // Each character is replaced by itself, so a CR LF pair leaves two spaces.
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    return line;
}

void WriteReport(const std::string& caption, const std::string& text, const std::string& detail) {
    std::fprintf(stderr, "%s\n", ReportLine(caption, text, detail).c_str());
    std::fflush(stderr);
}

void ShowReport(const std::string& caption, const std::string& text, const std::string& detail, const Monitor& screen,
                int dpi) {
    WriteReport(caption, text, detail);
    Display* display = OpenDisplay();
    if (!display) return;

    const Metrics m(dpi);
    // Must precede fl_measure and match the font MessageText draws with, or the text area would
    // not fit the text.
    fl_font(FL_HELVETICA, m.textSize);
    int measuredWidth = 0, measuredHeight = 0;
    // The width passed in as 0 asks for no wrapping, and the last 0 measures '@' literally, just
    // as MessageText draws it.
    fl_measure(text.c_str(), measuredWidth, measuredHeight, 0);
    // The sign's size is the least text height, so the sign never reaches into the button's row.
    // At 96 dpi a 300 by 16 text gets a 300 by 40 area and a window of 388 by 116.
    const int textWidth = std::clamp(measuredWidth, m.minTextWidth, m.maxTextWidth);
    const int textHeight = std::clamp(measuredHeight, m.sign, m.maxTextHeight);
    const int width = m.margin + m.sign + m.margin + textWidth + m.margin;
    const int height = m.margin + textHeight + m.margin + m.buttonHeight + m.margin;

    // New FLTK widgets join the current group. Clearing it keeps the box from becoming a child of
    // a window being built; the box then makes itself current and collects its widgets until
    // end().
    Fl_Group* outer = Fl_Group::current();
    Fl_Group::current(nullptr);
    Fl_Double_Window box(width, height);
    box.copy_label(caption.c_str());
    box.xclass("zarp");
    auto* sign = new StopSign(m.margin, m.margin, m.sign);
    auto* message = new MessageText(2 * m.margin + m.sign, m.margin, textWidth, textHeight, text, m.textSize);
    auto* ok = new Fl_Return_Button((width - m.buttonWidth) / 2, height - m.margin - m.buttonHeight, m.buttonWidth,
                                    m.buttonHeight, "OK");
    ok->labelsize(m.textSize);
    ok->callback(Dismiss);
    box.end();
    Fl_Group::current(outer);

    Monitor area = screen;
    if (area.width <= 0 || area.height <= 0)
        area = {0, 0, DisplayWidth(display, DefaultScreen(display)), DisplayHeight(display, DefaultScreen(display))};
    box.position(area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
    box.set_modal();
    box.show();
    // The X window id exists only after show().
    FocusWhenViewable(fl_xid(&box));
    ok->take_focus();
    if (LayoutTrace::On()) {
        const unsigned long xid = fl_xid(&box);
        LayoutTrace::Window(xid, box.x(), box.y(), width, height, dpi);
        LayoutTrace::Part(xid, {"sign", sign->x(), sign->y(), sign->w(), sign->h(), sign->w(), sign->h(), 0, 0, ""});
        LayoutTrace::Part(xid, {"message", message->x(), message->y(), message->w(), message->h(), message->w(),
                                message->h(), measuredWidth, measuredHeight, text});
        int labelW = 0, labelH = 0;
        ok->measure_label(labelW, labelH);
        LayoutTrace::Part(xid, {"button", ok->x(), ok->y(), ok->w(), ok->h(), ok->w() - Fl::box_dw(ok->box()),
                                ok->h() - Fl::box_dh(ok->box()), labelW, labelH, "OK"});
    }
    while (box.shown()) Fl::wait();
}

}  // namespace x11
