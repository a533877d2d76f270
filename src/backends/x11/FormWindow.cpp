// Fl_X: a window of our own making handed to FLTK.
#define FL_INTERNALS
#include "backends/x11/FormWindow.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "backends/x11/Display.h"
#include "backends/x11/LayoutTrace.h"
#include "backends/x11/PathText.h"
#include "backends/x11/TickTrace.h"
#include "backends/x11/X11Backend.h"
#include "backends/x11/XSurface.h"
#include "rtl/SysUtils.h"

#undef None  // Xlib's, in the way of Border::None

namespace x11 {

namespace {

// The largest side a window gets, and the furthest a form's position may lie from the origin on
// either axis. X11 carries positions and sizes as 16-bit numbers, so larger values from a layout
// must not get through.
constexpr int kMaxSide = 16384;

Fl_Color FlColor(vcl::TColor color) {
    // The pixel is read as 0xRRGGBB: 0x102030 gives red 0x10, green 0x20 and blue 0x30. The casts
    // drop whatever lies above each byte.
    uint32_t rgb = vcl::ColorToPixel(color);
    return fl_rgb_color(uchar(rgb >> 16), uchar(rgb >> 8), uchar(rgb));
}

// Takes 64 bits so that callers can subtract insets from an int without overflow before the clamp.
// The lower bound is 1 because X refuses a window with a zero side: an outer width of 4 less
// insets of 4 and 4 is -4 and becomes 1.
int Side(int64_t v) { return int(std::clamp<int64_t>(v, 1, kMaxSide)); }

// FLTK's screens (Xinerama's heads: RandR's monitors) that bound those of
// its screens that overlap the area, as fullscreen_screens() takes them:
// the one with the top edge, the bottom, the left and the right.
void FullscreenOverScreensOf(Fl_Window& window, const Monitor& area) {
    // -1 stands for "none found yet". When no screen overlaps the area all four stay -1, which
    // FLTK takes as the screen the window is on.
    int top = -1, bottom = -1, left = -1, right = -1;
    Monitor topmost, bottommost, leftmost, rightmost;
    for (int i = 0; i < Fl::screen_count(); ++i) {
        Monitor s;
        Fl::screen_xywh(s.x, s.y, s.width, s.height, i);
        if (!s.Overlaps(area)) continue;
        // Strict comparisons keep the first screen on a tie. Two 1920x1080 screens side by side
        // give top 0, bottom 0, left 0 and right 1.
        if (top < 0 || s.y < topmost.y) top = i, topmost = s;
        if (bottom < 0 || s.y + s.height > bottommost.y + bottommost.height) bottom = i, bottommost = s;
        if (left < 0 || s.x < leftmost.x) left = i, leftmost = s;
        if (right < 0 || s.x + s.width > rightmost.x + rightmost.width) right = i, rightmost = s;
    }
    window.fullscreen_screens(top, bottom, left, right);
}

// The control's text as its label, in its font.
void TakeLabel(Fl_Widget& control, const vcl::ControlLayout& layout) {
    // copy_label keeps a copy of its own, which is needed because the string LiteralLabel returns
    // dies at the end of this statement.
    control.copy_label(LiteralLabel(layout.text).c_str());
    control.labelfont(FL_HELVETICA);
    control.labelsize(FltkFontSize(layout.font));
    control.labelcolor(FlColor(layout.font.Color));
}

}  // namespace

// The frame is an assumed one, computed from the border kind and the dpi and not asked of the
// window manager. The constructor, OuterRect and SetOuterSize all convert between outer and client
// size with these numbers, so they agree with each other.
FrameInsets InsetsFor(vcl::Border border, int dpi) {
    // The pixel counts below hold for 96 dpi. At 144 dpi a caption inset of 22 becomes 33 and a
    // side of 4 becomes 6.
    auto scaled = [dpi](int pixels) { return rtl::MulDiv(pixels, dpi, 96); };
    switch (border) {
        case vcl::Border::None: return {0, 0, 0, 0};
        case vcl::Border::Single: return {scaled(3), scaled(22), scaled(3), scaled(3)};
        case vcl::Border::Sizeable: return {scaled(4), scaled(23), scaled(4), scaled(4)};
    }
    return {};
}

// ---------------------------------------------------------------- window

FormWindow::FormWindow(X11Backend& backend, vcl::WindowClient* client, const vcl::WindowLayout& layout,
                       const Monitor& screen, const std::vector<Monitor>& monitors, unsigned long host)
    : Fl_Double_Window(0, 0, 1, 1),
      backend_(backend),
      client_(client),
      host_(host),
      dpi_(layout.dpi > 0 ? layout.dpi : 96),
      insets_(InsetsFor(layout.border, dpi_)) {
    // The base starts as 1x1 at the origin; one of the branches below (host, maximized, plain)
    // gives the real geometry. insets_ is computed from dpi_ in the initializers, so dpi_ must
    // stay declared ahead of insets_ in the class.
    const int screenWidth = screen.width, screenHeight = screen.height;
    end();  // controls are inserted one by one, in tab order
    copy_label(layout.caption.c_str());
    xclass("zarp");
    color(FlColor(layout.color));
    box(FL_FLAT_BOX);
    if (layout.border == vcl::Border::None) clear_border();
    // Replaces FLTK's default callback, which would just hide the window: whether a close goes
    // ahead is the client's decision.
    callback([](Fl_Widget* w, void*) { static_cast<FormWindow*>(w)->RequestClose(); });

    if (host_) {
        // In a host the screen argument counts for its size alone; resize() pins the position to
        // the host's corner.
        coversScreen_ = true;
        FillHost(screenWidth, screenHeight);
        return;
    }
    if (layout.maximized) {
        coversScreen_ = layout.border == vcl::Border::None;
        if (coversScreen_ && !monitors.empty()) {
            // coversScreen_ must be set by now, or CoverMonitors returns without doing anything.
            // The window is not shown yet, so this settles the geometry, and the covers come with
            // show().
            CoverMonitors(monitors, false);
            return;
        }
        // Leaves room for the frame. On a 1920x1080 screen at the origin, a sizeable border at 96
        // dpi puts the client area at (4, 23) with 1912x1053 pixels.
        resize(screen.x + insets_.left, screen.y + insets_.top, Side(int64_t(screenWidth) - insets_.left - insets_.right),
               Side(int64_t(screenHeight) - insets_.top - insets_.bottom));
        if (coversScreen_) fullscreen();
        return;
    }
    int64_t width = layout.clientWidth, height = layout.clientHeight;
    // An outer size, when both its sides are given, wins over the client size.
    if (layout.outerWidth > 0 && layout.outerHeight > 0) {
        width = int64_t(layout.outerWidth) - insets_.left - insets_.right;
        height = int64_t(layout.outerHeight) - insets_.top - insets_.bottom;
    }
    const int w = Side(width), h = Side(height);
    int64_t left = layout.left, top = layout.top;
    if (layout.centered) {
        // Centres the outer frame, not the client area: on a 1920 wide screen a client width of
        // 400 with insets of 4 and 4 gives (1920 - 408) / 2 = 756.
        left = (int64_t(screenWidth) - (w + insets_.left + insets_.right)) / 2;
        top = (int64_t(screenHeight) - (h + insets_.top + insets_.bottom)) / 2;
    }
    left += screen.x;
    top += screen.y;
    // left and top are the frame's corner up to here, while FLTK places a window by its client
    // area, hence the insets: 756 becomes 760.
    resize(int(std::clamp<int64_t>(left + insets_.left, -kMaxSide, kMaxSide)),
           int(std::clamp<int64_t>(top + insets_.top, -kMaxSide, kMaxSide)), w, h);
    // Equal minimum and maximum make the size fixed for the user. SetOuterSize has to loosen this
    // before it can change the size.
    size_range(w, h, w, h);
}

FormWindow::~FormWindow() = default;

void FormWindow::FillHost(int width, int height) { size(Side(width), Side(height)); }

void FormWindow::show() {
    // When CreateInsideHost fails, the window stays unshown, and the next show() tries again.
    if (host_ && !shown()) {
        CreateInsideHost();
        return;
    }
    Fl_Double_Window::show();
    ShowCovers();
}

void FormWindow::hide() {
    // The covers go first. monitors_ is kept, so a later show() builds them anew.
    covers_.clear();
    Fl_Double_Window::hide();
}

// With every set, this one window spans the bounds of all the monitors; otherwise it takes the
// first, and covers take the others. The list and the choice are remembered for FollowMonitors. An
// empty list leaves everything as it was.
void FormWindow::CoverMonitors(const std::vector<Monitor>& monitors, bool every) {
    if (!coversScreen_ || host_ || monitors.empty()) return;
    monitors_ = monitors;
    everyMonitor_ = every;
    // ShowCovers does nothing while covers exist, so the old ones must go for the new monitors to
    // get theirs.
    covers_.clear();
    Fl::call_screen_init();  // FLTK's screens as they are now, for this window and the covers
    TakeArea(every ? Bounds(monitors) : monitors.front(), every);
    if (!shown()) return;
    ShowCovers();
    TraceLayout();
}

void FormWindow::FollowMonitors(const std::vector<Monitor>& monitors) {
    // An empty monitors_ means that CoverMonitors never took effect, so there is nothing to
    // follow. An unchanged list is ignored, which spares the windows a needless rebuild.
    if (!monitors_.empty() && monitors != monitors_) CoverMonitors(monitors, everyMonitor_);
}

// The main window stands on the first monitor. One that overlaps it, such as a mirrored screen, is
// left out, since a cover there would lie over the main window.
std::vector<Monitor> FormWindow::CoveredMonitors() const {
    std::vector<Monitor> covered;
    if (everyMonitor_ || monitors_.empty()) return covered;
    for (const Monitor& monitor : monitors_)
        if (!monitor.Overlaps(monitors_.front())) covered.push_back(monitor);
    return covered;
}

// Full screen as FLTK makes it: without a window manager an
// override-redirect window over FLTK's screens, which holds the keyboard;
// with one, the manager is asked (_NET_WM_STATE_FULLSCREEN, over the
// screens of _NET_WM_FULLSCREEN_MONITORS). Over one monitor FLTK takes
// the screen the window is on.
void FormWindow::TakeArea(const Monitor& area, bool spansScreens) {
    // The move comes before the choice of screens, because with -1 for the screens FLTK goes by
    // where the window is.
    resize(area.x, area.y, Side(area.width), Side(area.height));
    auto screens = [&] {
        if (spansScreens)
            FullscreenOverScreensOf(*this, area);
        else
            fullscreen_screens(-1, -1, -1, -1);
    };
    if (!fullscreen_active()) {
        // The screens are set before fullscreen(), so that the first switch already goes to the
        // right ones. The four -1 also undo a span chosen earlier.
        screens();
        fullscreen();
        return;
    }
    // Shown without a window manager the window is FLTK's override-redirect
    // one, which the move has placed already; told of new screens, FLTK
    // would make it anew.
    if (!shown() || Fl_X::ewmh_supported()) screens();
}

void FormWindow::ShowCovers() {
    // show() may be called again while the covers are up; they are built once until cleared.
    if (!covers_.empty()) return;
    const std::vector<Monitor> covered = CoveredMonitors();
    if (covered.empty()) return;
    // FLTK adds a new widget to the current group. With none current each cover becomes a
    // top-level window instead of a child of whatever group was open.
    Fl_Group* outer = Fl_Group::current();
    Fl_Group::current(nullptr);
    for (const Monitor& monitor : covered) covers_.push_back(std::make_unique<CoverWindow>(*this, monitor));
    Fl_Group::current(outer);
    for (auto& cover : covers_) cover->show();
    // Gives the new covers the cursor state chosen before they existed.
    SetCursorHidden(cursorHidden_);
}

void FormWindow::SetCursorHidden(bool hidden) {
    cursorHidden_ = hidden;
    std::vector<Fl_Window*> windows{this};
    for (auto& cover : covers_) windows.push_back(cover.get());
    for (Fl_Window* w : windows) {
        // Hiding replaces the window's default cursor, so that FLTK's own returns to the default
        // keep it hidden. Asking a shown window for FL_CURSOR_DEFAULT then applies it at once.
        w->default_cursor(hidden ? FL_CURSOR_NONE : FL_CURSOR_DEFAULT);
        if (w->shown()) w->cursor(FL_CURSOR_DEFAULT);
    }
}

// What FLTK does for a window of its own, but inside the host, and with
// only the events that drawing and sizing need: keys and the pointer pass
// on to the host, whose owner decides when the show ends.
void FormWindow::CreateInsideHost() {
    Display* d = OpenedDisplay();
    if (!d || !fl_visual) return;
    XSetWindowAttributes attributes{};
    attributes.event_mask = ExposureMask | StructureNotifyMask;
    // Colormap and border pixel are given explicitly: inherited from a host with another visual or
    // depth they would make X refuse the window with BadMatch.
    attributes.colormap = fl_colormap;
    attributes.border_pixel = 0;
    // On the root window (-root) no window manager is to frame it.
    attributes.override_redirect = host_ == RootWindow(d, DefaultScreen(d));
    // XCreateWindow returns an id even when the request fails on the server. Failed() waits for
    // the server's answer, so FLTK is handed the id of a window that was really created.
    Window xid = 0;
    {
        ErrorTrap trap;
        xid = XCreateWindow(d, host_, 0, 0, unsigned(w()), unsigned(h()), 0, fl_visual->depth, InputOutput,
                            fl_visual->visual, CWBorderPixel | CWColormap | CWEventMask | CWOverrideRedirect,
                            &attributes);
        if (trap.Failed()) return;  // the host is gone; its end ends the show
    }
    // FLTK finds the window for an event by its X id, so the two are tied together before mapping
    // brings the first events.
    Fl_X::set_xid(this, xid);
    XMapWindow(d, xid);
    set_visible();
    handle(FL_SHOW);
    redraw();
}

// Inside the host the window stays at its corner: FLTK reports positions on
// the screen, which must not come back as moves within the host.
void FormWindow::resize(int x, int y, int w, int h) {
    if (host_) x = y = 0;
    Fl_Double_Window::resize(x, y, w, h);
}

vcl::TRect FormWindow::OuterRect() const {
    // The reverse of the constructor's sums: a client area at x 760, 400 wide, with insets of 4
    // gives left 756 and right 1164, an outer width of 408.
    return {x() - insets_.left, y() - insets_.top, x() + w() + insets_.right, y() + h() + insets_.bottom};
}

void FormWindow::SetOuterSize(int width, int height) {
    const int w = Side(int64_t(width) - insets_.left - insets_.right);
    const int h = Side(int64_t(height) - insets_.top - insets_.bottom);
    // An unchanged size returns before full screen is given up.
    if (w == this->w() && h == this->h()) return;
    if (fullscreen_active()) fullscreen_off();
    // The old range has its minimum equal to its maximum and would hold the window at its former
    // size. It is opened first, then closed around the new size, except for a window that covers
    // the screen.
    size_range(1, 1);
    size(w, h);
    if (!coversScreen_) size_range(w, h, w, h);
}

void FormWindow::TraceLayout() {
    if (!LayoutTrace::On() || !shown()) return;
    const unsigned long xid = fl_xid(this);
    LayoutTrace::Window(xid, x(), y(), w(), h(), dpi_);
    // Path labels are not among the kinds below: they report themselves from their draw(), where
    // the shortened text is known.
    for (int i = 0; i < children(); ++i) {
        Fl_Widget& c = *child(i);
        const int innerW = c.w() - Fl::box_dw(c.box()), innerH = c.h() - Fl::box_dh(c.box());
        int textW = 0, textH = 0;
        if (auto* edit = dynamic_cast<EditControl*>(&c)) {
            fl_font(edit->textfont(), edit->textsize());
            // Rounds up to whole pixels: 41.2 becomes 42, while 41.0 stays 41.
            textW = int(fl_width(edit->value()) + 0.999);
            textH = fl_height();
            LayoutTrace::Part(xid, {"edit", c.x(), c.y(), c.w(), c.h(), innerW, innerH, textW, textH, edit->value()});
        } else if (dynamic_cast<ButtonControl*>(&c)) {
            c.measure_label(textW, textH);
            LayoutTrace::Part(xid, {"button", c.x(), c.y(), c.w(), c.h(), innerW, innerH, textW, textH,
                                    c.label() ? c.label() : ""});
        } else if (auto* box = dynamic_cast<CheckBoxControl*>(&c)) {
            c.measure_label(textW, textH);
            LayoutTrace::Part(xid, {"checkbox", c.x(), c.y(), c.w(), c.h(), box->TextRoom(), innerH, textW, textH,
                                    c.label() ? c.label() : ""});
        }
    }
}

// FLTK moves the focus in child order, so the position among the children is the tab order. A
// control goes before the first one with a higher number: 2 lands between 1 and 3, and a second 3
// goes behind the first.
void FormWindow::InsertControl(Fl_Widget* control, int tabOrder) {
    int index = 0;
    while (index < children()) {
        auto found = tabOrders_.find(child(index));
        if (found != tabOrders_.end() && found->second > tabOrder) break;
        ++index;
    }
    tabOrders_[control] = tabOrder;
    insert(*control, index);
}

void FormWindow::RequestClose() {
    // The client first gets the close as a system command; if it does not handle that, it gets a
    // plain close request. The result value is not used.
    intptr_t result = 0;
    if (!client_->SysCommand(vcl::SC_CLOSE, result)) client_->CloseRequest();
}

bool FormWindow::OverControl() const {
    // Hidden controls do not count: a press where one lies goes to the form.
    for (int i = 0; i < children(); ++i)
        if (child(i)->visible() && Fl::event_inside(child(i))) return true;
    return false;
}

void FormWindow::KeyDown() {
    const uint16_t key = VirtualKey(Fl::event_key());
    const vcl::TShiftState shift = ShiftState();
    // The client sees every key first, Alt+F4 included, and also keys without a virtual code,
    // which arrive as 0.
    client_->KeyDown(key, shift);
    // Without a window manager nobody else turns Alt+F4 into a close request.
    if (key == vcl::VK_F4 && (shift & vcl::ssAlt)) RequestClose();
}

// Controls come first and the client gets what they leave: cases that break out of the switch go
// on to Input, those that return do not.
int FormWindow::handle(int event) {
    switch (event) {
        case FL_PUSH:
            if (OverControl()) return Fl_Double_Window::handle(event);
            break;
        case FL_MOVE:
            Fl_Double_Window::handle(event);  // entering and leaving controls
            if (OverControl()) return 1;
            break;
        case FL_ENTER:
            Fl_Double_Window::handle(event);
            // Accepting the enter event makes FLTK send the moves that follow.
            return 1;
        case FL_KEYBOARD:
        case FL_SHORTCUT:
            // A control, or the dialog keys that move the focus, come first.
            if (Fl_Double_Window::handle(event)) return 1;
            break;
        // After a press that a control took, FLTK sends drags and the release straight to that
        // control, so those arriving here belong to the form.
        case FL_RELEASE:
        case FL_DRAG:
            break;
        default:
            return Fl_Double_Window::handle(event);
    }
    return Input(event, Fl::event_x(), Fl::event_y());
}

// Shared by the form and its covers. x and y are relative to the form's client area and may lie
// outside it, even below zero. Other mouse buttons are accepted but not passed to the client.
int FormWindow::Input(int event, int x, int y) {
    switch (event) {
        case FL_PUSH:
            if (Fl::event_button() == FL_LEFT_MOUSE) client_->MouseDown(x, y, ShiftState());
            return 1;
        case FL_RELEASE:
            if (Fl::event_button() == FL_LEFT_MOUSE) client_->MouseUp(x, y, ShiftState());
            return 1;
        case FL_DRAG:
        case FL_MOVE:
            client_->MouseMove(x, y, ShiftState());
            return 1;
        case FL_KEYBOARD:
        case FL_SHORTCUT:
            KeyDown();
            return 1;
        default:
            return 0;
    }
}

void FormWindow::draw() {
    // Counted ahead of the test below, so a paint that is left out counts too.
    backend_.CountDispatch();
    // A report shown from inside a paint runs its own loop, which may ask
    // for this paint again; that one is left out.
    if ((damage() & ~FL_DAMAGE_CHILD) && !painting_) {
        // Damage of FL_DAMAGE_CHILD alone means that just a control changed; the client's paint is
        // then skipped and the controls are drawn below.
        painting_ = true;
        // While a double window draws, fl_window is its back buffer, so the target holds for this
        // draw alone. The trace takes fl_xid, the real window.
        const DrawTarget target = FltkTarget(fl_window, w(), h());
        XSurface surface([target] { return target; });
        LayoutTrace::PaintBegins(fl_xid(this));
        client_->Paint(surface);
        LayoutTrace::PaintEnds();
        surface.Release();
        painting_ = false;
        if (TickTrace().On()) {
            // Waits until the server has carried out the drawing, so that the moment noted is not
            // merely when the requests were queued.
            XSync(fl_display, False);
            TickTrace().Painted();
        }
    }
    // The controls are drawn last, on top of what the client painted.
    draw_children();
}

// ---------------------------------------------------------------- covers

CoverWindow::CoverWindow(FormWindow& owner, const Monitor& monitor)
    : Fl_Window(monitor.x, monitor.y, Side(monitor.width), Side(monitor.height)), owner_(owner) {
    // A group's constructor makes it the current group. Without end() the next cover ShowCovers
    // makes would become a child of this one.
    end();
    xclass("zarp");
    color(FL_BLACK);
    box(FL_FLAT_BOX);
    clear_border();
    // FLTK 1.3 may keep full-screen windows' screens in one place for all
    // windows (its older ABI): a cover takes the screen it is on.
    fullscreen_screens(-1, -1, -1, -1);
    fullscreen();
}

int CoverWindow::handle(int event) {
    switch (event) {
        case FL_ENTER:
            return 1;  // to be told of the moves that follow
        case FL_PUSH:
        case FL_RELEASE:
        case FL_DRAG:
        case FL_MOVE:
        case FL_KEYBOARD:
        case FL_SHORTCUT:
            // Screen coordinates less the owner's corner give the client one continuous plane:
            // with the owner at x 1920 and a cover at 0, a pointer at 100 is reported as -1820.
            return owner_.Input(event, Fl::event_x_root() - owner_.x(), Fl::event_y_root() - owner_.y());
        default:
            return Fl_Window::handle(event);
    }
}

// ---------------------------------------------------------------- controls

EditControl::EditControl(const vcl::ControlLayout& layout, vcl::ControlClient* client)
    : Fl_Input(layout.left, layout.top, Side(layout.width), Side(layout.height)), client_(client) {
    textfont(FL_HELVETICA);
    textsize(FltkFontSize(layout.font));
    textcolor(FlColor(layout.font.Color));
    value(layout.text.c_str());
}

int EditControl::handle(int event) {
    // Each press sets this anew, so a press of another button cancels a pending click.
    if (event == FL_PUSH) pressed_ = Fl::event_button() == FL_LEFT_MOUSE;
    const int used = Fl_Input::handle(event);
    // A click is a left press followed by a release inside the field. The client hears of it after
    // Fl_Input has dealt with the release, so caret and selection are up to date.
    if (event == FL_RELEASE && pressed_) {
        pressed_ = false;
        if (Fl::event_inside(this)) client_->Clicked();
    }
    return used;
}

ButtonControl::ButtonControl(const vcl::ControlLayout& layout, vcl::ControlClient* client)
    : Fl_Button(layout.left, layout.top, Side(layout.width), Side(layout.height)), client_(client) {
    TakeLabel(*this, layout);
    callback(Pressed);
}

int ButtonControl::handle(int event) {
    const int key = Fl::event_key();
    // FLTK's plain button answers to the space bar but not to Enter. An unmodified Enter on the
    // focused button therefore runs the same callback as a click.
    if (event == FL_KEYBOARD && Fl::focus() == this && (key == FL_Enter || key == FL_KP_Enter) &&
        !(Fl::event_state() & (FL_SHIFT | FL_CTRL | FL_ALT | FL_META))) {
        do_callback();
        return 1;
    }
    return Fl_Button::handle(event);
}

void ButtonControl::Pressed(Fl_Widget* widget, void*) { static_cast<ButtonControl*>(widget)->client_->Clicked(); }

CheckBoxControl::CheckBoxControl(const vcl::ControlLayout& layout, vcl::ControlClient* client)
    : Fl_Check_Button(layout.left, layout.top, Side(layout.width), Side(layout.height)), client_(client) {
    TakeLabel(*this, layout);
    callback(Toggled);
}

// Fl_Light_Button draws the box labelsize() wide, with the box type's
// inset and two pixels on each side of it, and the text in the rest.
int CheckBoxControl::TextRoom() const { return w() - labelsize() - 2 * (Fl::box_dx(box()) + 2); }

void CheckBoxControl::Toggled(Fl_Widget* widget, void*) { static_cast<CheckBoxControl*>(widget)->client_->Clicked(); }

PathLabelControl::PathLabelControl(const vcl::ControlLayout& layout)
    : Fl_Widget(layout.left, layout.top, Side(layout.width), Side(layout.height)), path_(layout.text) {
    box(FL_NO_BOX);
    labelfont(FL_HELVETICA);
    labelsize(FltkFontSize(layout.font));
    labelcolor(FlColor(layout.font.Color));
    // Keeps the label out of keyboard navigation.
    clear_visible_focus();
}

// The window repaints its background under the new text.
void PathLabelControl::SetPath(const std::string& path) {
    path_ = path;
    if (window()) window()->redraw();
}

void PathLabelControl::draw() {
    // The font must be set before ShortenPath runs, because fl_width measures in the current font.
    // path_ keeps the full path, and the shortening is done afresh at each draw for the present
    // width.
    fl_font(labelfont(), labelsize());
    const std::string shown = ShortenPath(path_, w(), [](const std::string& text) {
        return fl_width(text.c_str(), int(text.size()));
    });
    fl_color(labelcolor());
    // The final 0 turns FLTK's '@' symbols off, so the path needs no doubling by LiteralLabel.
    fl_draw(shown.c_str(), x(), y(), w(), h(), Fl_Align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP), nullptr, 0);
    if (LayoutTrace::On() && window())
        LayoutTrace::Part(fl_xid(window()), {"label", x(), y(), w(), h(), w(), h(),
                                             int(std::ceil(fl_width(shown.c_str(), int(shown.size())))), fl_height(),
                                             shown});
}

// ---------------------------------------------------------------- keys

std::string LiteralLabel(const std::string& text) {
    // FLTK labels take '@' as the start of a symbol and "@@" as the character itself: "a@b"
    // becomes "a@@b".
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '@') out += '@';
    }
    return out;
}

// Turns FLTK's key numbers into Windows virtual-key codes; 0 means that there is no counterpart
// here.
uint16_t VirtualKey(int k) {
    // FLTK names letter keys by their lower case, while the virtual code is the capital: 'a' gives
    // 0x41.
    if (k >= 'a' && k <= 'z') return uint16_t(k - 'a' + 'A');
    if (k >= '0' && k <= '9') return uint16_t(k);
    // FL_F itself is no key: F1 is FL_F + 1 and gives 0x70, F24 gives 0x87.
    if (k > FL_F && k <= FL_F + 24) return uint16_t(0x70 + (k - FL_F - 1));
    // Keypad digits have codes apart from the main row: keypad 5 gives 0x65, the 5 above the
    // letters 0x35.
    if (k >= FL_KP + '0' && k <= FL_KP + '9') return uint16_t(0x60 + (k - FL_KP - '0'));
    switch (k) {
        case FL_BackSpace: return 0x08;
        case FL_Tab: return vcl::VK_TAB;
        case FL_Enter:
        case FL_KP_Enter: return vcl::VK_RETURN;
        // Left and right Shift, Control and Alt share one code each; the two Meta keys further
        // down keep separate ones.
        case FL_Shift_L:
        case FL_Shift_R: return vcl::VK_SHIFT;
        case FL_Control_L:
        case FL_Control_R: return 0x11;
        case FL_Alt_L:
        case FL_Alt_R: return vcl::VK_MENU;
        case FL_Pause: return 0x13;
        case FL_Caps_Lock: return 0x14;
        case FL_Escape: return vcl::VK_ESCAPE;
        case ' ': return vcl::VK_SPACE;
        case FL_Page_Up: return 0x21;
        case FL_Page_Down: return 0x22;
        case FL_End: return 0x23;
        case FL_Home: return 0x24;
        case FL_Left: return 0x25;
        case FL_Up: return 0x26;
        case FL_Right: return 0x27;
        case FL_Down: return 0x28;
        case FL_Print: return 0x2C;
        case FL_Insert: return 0x2D;
        case FL_Delete: return 0x2E;
        case FL_Help: return 0x2F;
        case FL_Meta_L: return 0x5B;
        case FL_Meta_R: return 0x5C;
        case FL_Menu: return 0x5D;
        case FL_KP + '*': return 0x6A;
        case FL_KP + '+': return 0x6B;
        case FL_KP + ',': return 0x6C;
        case FL_KP + '-': return 0x6D;
        case FL_KP + '.': return 0x6E;
        case FL_KP + '/': return 0x6F;
        case FL_Num_Lock: return 0x90;
        case FL_Scroll_Lock: return 0x91;
        // Punctuation follows the US layout, by the character the key gives without Shift.
        case ';': return 0xBA;
        case '=': return 0xBB;
        case ',': return 0xBC;
        case '-': return 0xBD;
        case '.': return 0xBE;
        case '/': return 0xBF;
        case '`': return 0xC0;
        case '[': return 0xDB;
        case '\\': return 0xDC;
        case ']': return 0xDD;
        case '\'': return 0xDE;
        default: return 0;
    }
}

vcl::TShiftState ShiftState() {
    // The state belongs to the event FLTK is handling, so this has to be called while that event
    // is being dispatched. Flags add up: Shift with the left button held gives ssShift | ssLeft.
    const int state = Fl::event_state();
    vcl::TShiftState shift = 0;
    if (state & FL_SHIFT) shift |= vcl::ssShift;
    if (state & FL_ALT) shift |= vcl::ssAlt;
    if (state & FL_CTRL) shift |= vcl::ssCtrl;
    if (state & FL_BUTTON1) shift |= vcl::ssLeft;
    return shift;
}

}  // namespace x11
