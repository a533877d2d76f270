// The native windows of forms and their controls, on FLTK.
#pragma once

#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "backends/x11/Monitors.h"
#include "vcl/Windowing.h"

namespace x11 {

class X11Backend;

// The frame a window of this border style would have around its client
// area at that DPI, so that outer sizes given with the frame come out as
// designed.
struct FrameInsets {
    int left = 0, top = 0, right = 0, bottom = 0;
};
FrameInsets InsetsFor(vcl::Border border, int dpi);

class CoverWindow;

class FormWindow : public Fl_Double_Window {
public:
    // The window is placed on the screen, the primary monitor. With a host,
    // it lives inside that window of another program (the XScreenSaver
    // daemon's, or the root window), at its top-left corner, and takes no
    // input. The show's window (maximized without a border) is given the
    // monitors, the primary one first, when it has no host: it covers them
    // as CoverMonitors says, at first the primary one alone.
    FormWindow(X11Backend& backend, vcl::WindowClient* client, const vcl::WindowLayout& layout,
               const Monitor& screen, const std::vector<Monitor>& monitors = {}, unsigned long host = 0);
    ~FormWindow() override;

    int handle(int event) override;
    void draw() override;
    void show() override;
    void hide() override;
    void resize(int x, int y, int w, int h) override;

    // Input for the client at a point in this window's coordinates (which
    // may lie outside it, on a cover window).
    int Input(int event, int x, int y);
    void SetCursorHidden(bool hidden);

    bool Embedded() const { return host_ != 0; }
    // Takes the host's new size.
    void FillHost(int width, int height);

    bool CoversScreen() const { return coversScreen_; }
    // The show's window over the monitors as they are now: over every
    // one, taking the rectangle that bounds them; else over the primary
    // one, each other monitor that it does not overlap (a mirror) getting
    // a black cover window while this one is shown. Any other window
    // stays as it is.
    void CoverMonitors(const std::vector<Monitor>& monitors, bool every);
    // The same over a new layout of the monitors; nothing when it is the same.
    void FollowMonitors(const std::vector<Monitor>& monitors);
    // The outer rectangle, frame included, in screen coordinates.
    vcl::TRect OuterRect() const;
    void SetOuterSize(int width, int height);
    // Adds a control so that the children stay in tab order.
    void InsertControl(Fl_Widget* control, int tabOrder);
    // The window and its controls to the layout trace (LayoutTrace.h).
    void TraceLayout();
    // The close box, Alt+F4 or the window manager's close request.
    void RequestClose();

private:
    bool OverControl() const;
    void KeyDown();
    void CreateInsideHost();
    void ShowCovers();
    std::vector<Monitor> CoveredMonitors() const;
    void TakeArea(const Monitor& area, bool spansScreens);

    X11Backend& backend_;
    vcl::WindowClient* client_;
    unsigned long host_;  // an X window id
    int dpi_;
    FrameInsets insets_;
    bool coversScreen_ = false;
    bool painting_ = false;
    bool cursorHidden_ = false;
    std::map<const Fl_Widget*, int> tabOrders_;
    std::vector<Monitor> monitors_;  // those the show's window covers; empty for any other
    bool everyMonitor_ = false;
    std::vector<std::unique_ptr<CoverWindow>> covers_;
};

// A black window over a monitor other than the show's. Its input is the
// show window's: a key, a click or a sideways move there ends the show.
class CoverWindow : public Fl_Window {
public:
    CoverWindow(FormWindow& owner, const Monitor& monitor);
    int handle(int event) override;

private:
    FormWindow& owner_;
};

// An edit box; a left click in it reaches the client.
class EditControl : public Fl_Input {
public:
    EditControl(const vcl::ControlLayout& layout, vcl::ControlClient* client);
    int handle(int event) override;

private:
    vcl::ControlClient* client_;
    bool pressed_ = false;
};

// A push button: a click, Space or Enter reaches the client.
class ButtonControl : public Fl_Button {
public:
    ButtonControl(const vcl::ControlLayout& layout, vcl::ControlClient* client);
    int handle(int event) override;

private:
    static void Pressed(Fl_Widget* widget, void*);
    vcl::ControlClient* client_;
};

// A check box on the window's own background: a click or Space toggles
// it, then reaches the client.
class CheckBoxControl : public Fl_Check_Button {
public:
    CheckBoxControl(const vcl::ControlLayout& layout, vcl::ControlClient* client);
    // The room its text has beside the box, as FLTK draws it.
    int TextRoom() const;

private:
    static void Toggled(Fl_Widget* widget, void*);
    vcl::ControlClient* client_;
};

// A path label: a line of text on the window's own background, shortened
// in the middle to its width (PathText.h); it takes no input. Each time it
// is drawn it goes to the layout trace as it shows (LayoutTrace.h).
class PathLabelControl : public Fl_Widget {
public:
    explicit PathLabelControl(const vcl::ControlLayout& layout);
    const std::string& Path() const { return path_; }
    void SetPath(const std::string& path);
    void draw() override;
    int handle(int) override { return 0; }

private:
    std::string path_;
};

// The text as an FLTK label shows it literally ('@' starts a symbol there).
std::string LiteralLabel(const std::string& text);
// FLTK key number to the virtual-key code of the same key; 0 when none.
uint16_t VirtualKey(int flKey);
// The modifier keys and the left button of the current event.
vcl::TShiftState ShiftState();

}  // namespace x11
