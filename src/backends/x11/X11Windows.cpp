// The Linux backend's windows: forms, their controls, any window of the
// display, and the surfaces handed out to draw on them.
#include "backends/x11/Records.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include <algorithm>

#include "backends/x11/Display.h"
#include "backends/x11/XSurface.h"

#undef None  // Xlib's, in the way of Border::None

namespace x11 {

namespace {

// Whether the value can be an X window id (the top three bits of those are zero).
bool ForeignId(vcl::HWND window) { return window > 0 && window < (vcl::HWND(1) << 29); }

}  // namespace

// ---------------------------------------------------------------- forms

X11Backend::Form* X11Backend::FindForm(vcl::HWND window) {
    // An unknown or destroyed handle gives null, and the callers turn that into doing nothing or
    // an empty answer.
    auto found = forms_.find(window);
    return found == forms_.end() ? nullptr : found->second.get();
}

X11Backend::Control* X11Backend::FindControl(vcl::HWND control) {
    auto found = controls_.find(control);
    return found == controls_.end() ? nullptr : found->second.get();
}

vcl::HWND X11Backend::CreateFormWindow(const vcl::WindowLayout& layout, vcl::WindowClient* client) {
    // The show's window goes into the daemon's window; any other stays on
    // the screen. Without a host, the show's window covers the monitors.
    const bool show = layout.maximized && layout.border == vcl::Border::None;
    // Both conditions count: under a host, a form with a border or one not maximized still opens
    // on the primary monitor.
    const Window host = host_ && show ? Window(host_) : 0;
    const Monitor screen = host ? Monitor{0, 0, hostWidth_, hostHeight_} : MonitorLayout().front();
    const std::vector<Monitor> monitors = show && !host ? MonitorLayout() : std::vector<Monitor>{};
    Fl_Group* outer = Fl_Group::current();
    // FLTK adds a new widget to the current group by itself. With none set, the window stays
    // top-level, and the caller's group is put back afterwards.
    Fl_Group::current(nullptr);
    auto form = std::make_unique<Form>();
    form->window = std::make_unique<FormWindow>(*this, client, layout, screen, monitors, host);
    Fl_Group::current(outer);
    form->client = client;
    ApplyCursor(*form->window);
    const vcl::HWND handle = NewHandle();
    forms_[handle] = std::move(form);
    return handle;
}

void X11Backend::DestroyWindow(vcl::HWND window) {
    Form* form = FindForm(window);
    if (!form) return;
    // The control records go before their form, so no control handle can still be found once its
    // window is gone.
    for (vcl::HWND control : form->controls) controls_.erase(control);
    if (active_ == window) active_ = 0;
    // Hiding needs the FormWindow alive, so it comes before the erase that destroys it.
    Hide(*form->window);
    forms_.erase(window);
}

void X11Backend::ShowWindow(vcl::HWND window, bool visible) {
    Form* form = FindForm(window);
    if (!form) return;
    FormWindow& w = *form->window;
    if (!visible) {
        Hide(w);
        if (active_ == window) active_ = 0;
        return;
    }
    // Asked before show(), because afterwards shown() is true in either case. The steps below
    // belong to the moment the X window comes into being, and fl_xid has no window to give before
    // it.
    const bool wasShown = w.shown();
    w.show();
    if (!wasShown && !w.Embedded()) {
        ApplyCursor(w);
        FocusWhenViewable(fl_xid(&w));
        w.TraceLayout();
    }
    FocusFirstControl(*form);
    if (active_ != window) {
        // Set before Activate, so that a client showing the same form again from there is not
        // activated a second time. Showing a form that is already the active one does not activate
        // it either.
        active_ = window;
        form->client->Activate();
    }
}

// A window inside a host may have gone with the host already: what
// hiding it asks of the X server then fails, and that is no news.
void X11Backend::Hide(FormWindow& window) {
    if (!window.Embedded()) {
        window.hide();
        return;
    }
    // The trap lives until the end of the function and so covers the whole hide.
    ErrorTrap trap;
    window.hide();
}

void X11Backend::FocusFirstControl(Form& form) {
    if (form.focusPlaced) return;
    // Marked before the search: the first focus is placed once in a form's life, and showing the
    // form again leaves the focus alone. The children are tried in their order in the window, and
    // the first that accepts wins; if none does, the window itself takes the keys.
    form.focusPlaced = true;
    FormWindow& w = *form.window;
    for (int i = 0; i < w.children(); ++i)
        if (w.child(i)->take_focus()) return;
    Fl::focus(&w);
}

void X11Backend::SetWindowColor(vcl::HWND window, vcl::TColor color) {
    if (Form* form = FindForm(window)) {
        // The value is 0xRRGGBB here, so the shifts by 16, 8 and 0 pick red, green and blue for
        // FLTK.
        const uint32_t rgb = vcl::ColorToPixel(color);
        form->window->color(fl_rgb_color(uchar(rgb >> 16), uchar(rgb >> 8), uchar(rgb)));
    }
}

void X11Backend::SetWindowSize(vcl::HWND window, int width, int height) {
    Form* form = FindForm(window);
    if (!form) return;
    const vcl::TRect outer = form->window->OuterRect();
    // Sizes are outer sizes, compared with the outer rectangle; asking for the present size leaves
    // the window untouched.
    if (outer.Width() == width && outer.Height() == height) return;
    form->window->SetOuterSize(width, height);
}

void X11Backend::Invalidate(vcl::HWND window) {
    if (Form* form = FindForm(window)) form->window->redraw();
}

// ---------------------------------------------------------------- controls

vcl::HWND X11Backend::CreateControl(vcl::HWND parent, const vcl::ControlLayout& layout, vcl::ControlClient* client) {
    Form* form = FindForm(parent);
    if (!form) return 0;
    Fl_Group* outer = Fl_Group::current();
    // As for forms, the widget must not land in whatever group is current; InsertControl below
    // puts it into its form, at its place in the tab order.
    Fl_Group::current(nullptr);
    auto control = std::make_unique<Control>();
    control->parent = parent;
    control->kind = layout.kind;
    control->caption = layout.text;
    switch (layout.kind) {
        case vcl::ControlKind::Edit: control->widget = new EditControl(layout, client); break;
        case vcl::ControlKind::Button: control->widget = new ButtonControl(layout, client); break;
        case vcl::ControlKind::PathLabel: control->widget = new PathLabelControl(layout); break;
        case vcl::ControlKind::CheckBox: control->widget = new CheckBoxControl(layout, client); break;
    }
    Fl_Group::current(outer);
    form->window->InsertControl(control->widget, layout.tabOrder);
    const vcl::HWND handle = NewHandle();
    // The handle is kept in two places: the form's list lets DestroyWindow clear its controls, and
    // controls_ finds the record from the handle alone.
    form->controls.push_back(handle);
    controls_[handle] = std::move(control);
    return handle;
}

// Edits and path labels are asked for their text, since theirs lives in the widget. Buttons and
// check boxes answer from the stored caption, because their FLTK label has been through
// LiteralLabel and may differ from the text that was set.
std::string X11Backend::GetControlText(vcl::HWND handle) {
    Control* control = FindControl(handle);
    if (!control) return "";
    if (control->kind == vcl::ControlKind::Edit) return static_cast<EditControl*>(control->widget)->value();
    if (control->kind == vcl::ControlKind::PathLabel) return static_cast<PathLabelControl*>(control->widget)->Path();
    return control->caption;
}

void X11Backend::SetControlText(vcl::HWND handle, const std::string& text) {
    Control* control = FindControl(handle);
    if (!control) return;
    if (control->kind == vcl::ControlKind::Edit) {
        static_cast<EditControl*>(control->widget)->value(text.c_str());
        return;
    }
    if (control->kind == vcl::ControlKind::PathLabel) {
        static_cast<PathLabelControl*>(control->widget)->SetPath(text);
        return;
    }
    // The plain text is kept for GetControlText, while the widget gets its own copy of the
    // converted label; copy_label is needed because the converted string is a temporary.
    control->caption = text;
    control->widget->copy_label(LiteralLabel(text).c_str());
}

void X11Backend::SetControlBounds(vcl::HWND handle, int left, int top, int width, int height) {
    Control* control = FindControl(handle);
    if (!control) return;
    // Negative sizes become 0. The whole window is redrawn, since the place the control has left
    // must be painted over too, and the control's own redraw would not reach it.
    control->widget->resize(left, top, std::max(width, 0), std::max(height, 0));
    if (Fl_Window* window = control->widget->window()) window->redraw();
}

void X11Backend::SetControlFont(vcl::HWND handle, const vcl::TFont& font) {
    Control* control = FindControl(handle);
    if (!control) return;
    if (control->kind == vcl::ControlKind::Edit)
        static_cast<EditControl*>(control->widget)->textsize(FltkFontSize(font));
    else
        control->widget->labelsize(FltkFontSize(font));
    // A label or a check box has no background of its own: the window's goes under it.
    Fl_Window* window = control->widget->window();
    // Redrawing such a control alone would paint the new text over the old one, so the window is
    // redrawn with it. Edits and buttons cover their own area.
    const bool boxless = control->kind == vcl::ControlKind::PathLabel || control->kind == vcl::ControlKind::CheckBox;
    if (boxless && window)
        window->redraw();
    else
        control->widget->redraw();
}

vcl::HWND X11Backend::FocusedControl(vcl::HWND parent) {
    // FLTK has one focus for the whole program, so the control must also belong to the parent
    // asked about; 0 means that the focus is elsewhere.
    for (auto& [handle, control] : controls_)
        if (control->parent == parent && Fl::focus() == control->widget) return handle;
    return 0;
}

bool X11Backend::GetControlChecked(vcl::HWND handle) {
    Control* control = FindControl(handle);
    // The kind is tested before the cast; an unknown handle or another kind of control counts as
    // not checked.
    return control && control->kind == vcl::ControlKind::CheckBox &&
           static_cast<CheckBoxControl*>(control->widget)->value() != 0;
}

void X11Backend::SetControlChecked(vcl::HWND handle, bool checked) {
    Control* control = FindControl(handle);
    if (control && control->kind == vcl::ControlKind::CheckBox)
        static_cast<CheckBoxControl*>(control->widget)->value(checked ? 1 : 0);
}

// ---------------------------------------------------------------- any window

vcl::HWND X11Backend::GetDesktopWindow() {
    // Under a host its window is the desktop; otherwise it is the root window of the default X
    // screen.
    if (host_) return vcl::HWND(host_);
    Display* d = RequireDisplay();
    return vcl::HWND(RootWindow(d, DefaultScreen(d)));
}

bool X11Backend::IsWindow(vcl::HWND window) {
    // Own handles are looked up first and cost no request. They start at 1 << 30, while X ids stay
    // below 1 << 29, so a number can never mean both.
    if (FindForm(window) || FindControl(window) || window == kApplicationWindow) return true;
    XWindowAttributes attributes;
    return ForeignId(window) && OpenDisplay() && QueryWindow(Window(window), attributes);
}

bool X11Backend::IsWindowVisible(vcl::HWND window) {
    // An FLTK window has an X window once shown() is true, but may still be iconified, which
    // visible() tells.
    if (Form* form = FindForm(window)) return form->window->shown() && form->window->visible();
    // visible_r also asks the parents, so a control in a hidden form is not visible.
    if (Control* control = FindControl(window)) return control->widget->visible_r();
    XWindowAttributes attributes;
    // IsViewable means that the window and all its ancestors are mapped; a mapped window inside an
    // unmapped one does not count.
    return ForeignId(window) && OpenDisplay() && QueryWindow(Window(window), attributes) &&
           attributes.map_state == IsViewable;
}

bool X11Backend::GetWindowRect(vcl::HWND window, vcl::TRect& rect) {
    if (Form* form = FindForm(window)) {
        rect = form->window->OuterRect();
        return true;
    }
    Display* d = ForeignId(window) ? OpenDisplay() : nullptr;
    XWindowAttributes attributes;
    if (!d || !QueryWindow(Window(window), attributes)) return false;
    int x = 0, y = 0;
    Window child = 0;
    ErrorTrap trap;
    // The attributes give a position relative to the window's parent, which may be a window
    // manager's frame. Translating the corner (0, 0) gives the place on the root window. The
    // window may vanish after the query, hence the trap.
    XTranslateCoordinates(d, Window(window), attributes.root, 0, 0, &x, &y, &child);
    if (trap.Failed()) return false;
    rect = {x, y, x + attributes.width, y + attributes.height};
    return true;
}

vcl::Surface* X11Backend::HandOut(std::unique_ptr<XSurface> surface) {
    // The vector holds pointers, so the address handed out stays valid when the vector grows.
    surfaces_.push_back(std::move(surface));
    return surfaces_.back().get();
}

// The function given to each surface is run again for every drawing call, so it finds the window
// as it is then. Own forms are tried first, then the root window, the host's window and last any
// other X window.
vcl::Surface* X11Backend::GetDC(vcl::HWND window) {
    if (FindForm(window)) {
        return HandOut(std::make_unique<XSurface>([this, window]() -> DrawTarget {
            // Looked up by handle each time rather than kept as a pointer: once the form is
            // destroyed or hidden, the empty target makes drawing do nothing.
            Form* form = FindForm(window);
            if (!form || !form->window->shown()) return {};
            return FltkTarget(fl_xid(form->window.get()), form->window->w(), form->window->h());
        }));
    }
    Display* d = OpenDisplay();
    if (!d) return nullptr;
    if (window == vcl::HWND(RootWindow(d, DefaultScreen(d)))) {
        // The origin is copied when the surface is handed out, so a later change of the monitors
        // does not shift a surface already in use.
        const Monitor origin = host_ ? Monitor{} : MonitorLayout().front();
        return HandOut(std::make_unique<XSurface>([origin] { return ScreenTarget(origin.x, origin.y); }));
    }
    // The host window's surface also draws over the windows inside it; ForeignWindowTarget leaves
    // those out.
    if (host_ && window == vcl::HWND(host_))
        return HandOut(std::make_unique<XSurface>([window] { return DesktopTarget(Window(window)); }));
    XWindowAttributes attributes;
    if (!ForeignId(window) || !QueryWindow(Window(window), attributes)) return nullptr;
    return HandOut(std::make_unique<XSurface>([window] { return ForeignWindowTarget(Window(window)); }));
}

// X has no frame inside a window: the whole window is its client area.
vcl::Surface* X11Backend::GetWindowDC(vcl::HWND window) { return GetDC(window); }

bool X11Backend::ReleaseDC(vcl::HWND, vcl::Surface* dc) {
    for (auto& surface : surfaces_) {
        if (surface.get() != dc) continue;
        // A second release of the same surface fails, as does one of a surface this backend never
        // handed out. The entry stays in the list either way.
        if (surface->Released()) return false;
        surface->Release();
        return true;
    }
    return false;
}

}  // namespace x11
