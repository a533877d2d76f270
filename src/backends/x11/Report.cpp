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

namespace x11 {

namespace {

constexpr int kMargin = 16, kSign = 40, kTextSize = 14, kButtonWidth = 80, kButtonHeight = 28;

class StopSign : public Fl_Widget {
public:
    StopSign(int x, int y, int size) : Fl_Widget(x, y, size, size) {}
    void draw() override {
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
    MessageText(int x, int y, int w, int h, const std::string& text) : Fl_Widget(x, y, w, h), text_(text) {}
    void draw() override {
        fl_font(FL_HELVETICA, kTextSize);
        fl_color(FL_BLACK);
        fl_draw(text_.c_str(), x(), y(), w(), h(), FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE, nullptr, 0);
    }

private:
    std::string text_;
};

void Dismiss(Fl_Widget* widget, void*) { widget->window()->hide(); }

}  // namespace

std::string ReportLine(const std::string& caption, const std::string& text, const std::string& detail) {
    std::string line = caption + ": " + text;
    if (!detail.empty()) line += " (" + detail + ")";
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    return line;
}

void WriteReport(const std::string& caption, const std::string& text, const std::string& detail) {
    std::fprintf(stderr, "%s\n", ReportLine(caption, text, detail).c_str());
    std::fflush(stderr);
}

void ShowReport(const std::string& caption, const std::string& text, const std::string& detail, const Monitor& screen) {
    WriteReport(caption, text, detail);
    Display* display = OpenDisplay();
    if (!display) return;

    fl_font(FL_HELVETICA, kTextSize);
    int textWidth = 0, textHeight = 0;
    fl_measure(text.c_str(), textWidth, textHeight, 0);
    textWidth = std::clamp(textWidth, 120, 900);
    textHeight = std::clamp(textHeight, kSign, 600);
    const int width = kMargin + kSign + kMargin + textWidth + kMargin;
    const int height = kMargin + textHeight + kMargin + kButtonHeight + kMargin;

    Fl_Group* outer = Fl_Group::current();
    Fl_Group::current(nullptr);
    Fl_Double_Window box(width, height);
    box.copy_label(caption.c_str());
    box.xclass("zarp");
    new StopSign(kMargin, kMargin, kSign);
    new MessageText(2 * kMargin + kSign, kMargin, textWidth, textHeight, text);
    auto* ok = new Fl_Return_Button((width - kButtonWidth) / 2, height - kMargin - kButtonHeight, kButtonWidth,
                                    kButtonHeight, "OK");
    ok->callback(Dismiss);
    box.end();
    Fl_Group::current(outer);

    Monitor area = screen;
    if (area.width <= 0 || area.height <= 0)
        area = {0, 0, DisplayWidth(display, DefaultScreen(display)), DisplayHeight(display, DefaultScreen(display))};
    box.position(area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
    box.set_modal();
    box.show();
    FocusWhenViewable(fl_xid(&box));
    ok->take_focus();
    while (box.shown()) Fl::wait();
}

}  // namespace x11
