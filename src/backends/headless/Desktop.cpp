/*
 * Keeps a desktop in memory: its monitors, the program's forms with their controls, and foreign
 * windows placed by the caller. Forms and foreign windows share one map keyed by handle, and
 * controls live in a second map that each form refers to by handle, so most calls look a handle up
 * first and do nothing for an unknown one. Positions and sizes taken from layouts are clamped
 * before rectangles and rasters are made from them. Nothing is painted here: changes set
 * needsPaint, and WaitingForPaint hands out the windows that are due. Showing a form leads on to
 * activation, which gives it a focused control and then tells its client.
 */
#include "backends/headless/Desktop.h"

#include <algorithm>

namespace headless {

namespace {

constexpr int kMaxPosition = 1 << 20;  // keeps every edge far from overflow

// A path label takes neither the focus nor the mouse: a click there is the form's.
bool TakesInput(const ControlState& control) { return control.layout.kind != vcl::ControlKind::PathLabel; }

struct Frame {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// A fixed frame: four pixels round, and a caption bar of 23 above, at 96
// pixels per inch; at another DPI in proportion.
Frame FrameOf(const vcl::WindowLayout& layout, int dpi) {
    // Adding 48, half of 96, before dividing rounds to the nearest pixel: at 144 DPI the 4 pixel
    // side gives 624 / 96 = 6 and the 27 pixel top gives 3936 / 96 = 41.
    if (layout.maximized || layout.border == vcl::Border::None) return {};
    auto scaled = [dpi](int pixels) { return (pixels * dpi + 48) / 96; };
    return {scaled(4), scaled(27), scaled(4), scaled(4)};
}

// Does not clamp, so a rect smaller than its frame would give a client area with negative sides;
// SetSize widens the rect first for that reason.
vcl::TRect ClientOf(const vcl::TRect& r, const Frame& f) {
    return vcl::Rect(r.Left + f.left, r.Top + f.top, r.Right - f.right, r.Bottom - f.bottom);
}

// A client area or a control may shrink to nothing, but a monitor, through ClampSide, keeps at
// least one pixel each way.
int ClampSize(int size) { return std::clamp(size, 0, kMaxSide); }
int ClampSide(int side) { return std::clamp(side, 1, kMaxSide); }
int ClampPosition(int position) { return std::clamp(position, -kMaxPosition, kMaxPosition); }

}  // namespace

// The desktop's own handle is taken once here and outlives every EndProcess, unlike the
// application window's.
Desktop::Desktop(Handles& handles, int screenWidth, int screenHeight)
    : handles_(handles), desktopWindow_(handles.NewHandle()) {
    SetScreenSize(screenWidth, screenHeight);
}

void Desktop::SetScreenSize(int width, int height) { SetMonitors({vcl::Rect(0, 0, width, height)}); }

// The first monitor is the primary one and is put at 0,0 whatever position it was given: 100,50 to
// 900,650 becomes 0,0 to 800,600. The others keep their clamped positions and are not shifted
// along with it. Windows that already exist are not moved.
void Desktop::SetMonitors(const std::vector<vcl::TRect>& monitors) {
    monitors_.clear();
    for (const vcl::TRect& m : monitors) {
        const int left = ClampPosition(m.Left), top = ClampPosition(m.Top);
        // The subtraction is done in 64 bits because Right - Left can overflow an int for extreme
        // edges. An empty or inverted monitor comes out one pixel wide.
        const int width = ClampSide(int(std::clamp<int64_t>(int64_t(m.Right) - m.Left, 1, kMaxSide)));
        const int height = ClampSide(int(std::clamp<int64_t>(int64_t(m.Bottom) - m.Top, 1, kMaxSide)));
        monitors_.push_back(monitors_.empty() ? vcl::Rect(0, 0, width, height)
                                              : vcl::Rect(left, top, left + width, top + height));
    }
    // VirtualScreen, ShowOnEveryMonitor and the lines below read monitors_.front(), so the list
    // must never stay empty.
    if (monitors_.empty()) monitors_.push_back(vcl::Rect(0, 0, 1, 1));
    // The screen size used for maximizing, centring and the desktop's rectangle is that of the
    // primary monitor alone.
    width_ = monitors_.front().Width();
    height_ = monitors_.front().Height();
    background_ = vcl::Raster(width_, height_, 0);
}

// The smallest rectangle around all monitors, which may start at negative coordinates: 0,0 to
// 1024,768 with -800,0 to 0,600 beside it gives -800,0 to 1024,768.
vcl::TRect Desktop::VirtualScreen() const {
    vcl::TRect bounds = monitors_.front();
    for (const vcl::TRect& m : monitors_) {
        bounds.Left = std::min(bounds.Left, m.Left);
        bounds.Top = std::min(bounds.Top, m.Top);
        bounds.Right = std::max(bounds.Right, m.Right);
        bounds.Bottom = std::max(bounds.Bottom, m.Bottom);
    }
    return bounds;
}

void Desktop::ShowOnEveryMonitor(vcl::HWND handle, bool every) {
    WindowState* window = Window(handle);
    if (!window || window->foreign) return;
    const vcl::TRect rect = every ? VirtualScreen() : monitors_.front();
    window->rect = rect;
    // The client area covers the whole rectangle, with no frame taken off even if the layout has a
    // border.
    window->clientRect = rect;
    ResizeRaster(*window, rect.Width(), rect.Height());
    window->needsPaint = true;
}

// Made on first demand, so a caller gets a valid handle even without StartProcess, which always
// replaces the handle with a new one.
vcl::HWND Desktop::ApplicationWindow() {
    if (!applicationWindow_) applicationWindow_ = handles_.NewHandle();
    return applicationWindow_;
}

void Desktop::StartProcess() { applicationWindow_ = handles_.NewHandle(); }

// Foreign windows belong to others and stay. The program's forms go without any call to their
// clients, and active_ is cleared so that it cannot name a form that is gone.
void Desktop::EndProcess() {
    std::erase_if(windows_, [](const auto& entry) { return !entry.second->foreign; });
    controls_.clear();
    active_ = 0;
    applicationWindow_ = 0;
}

WindowState* Desktop::Window(vcl::HWND handle) {
    auto it = windows_.find(handle);
    return it == windows_.end() ? nullptr : it->second.get();
}

const WindowState* Desktop::Window(vcl::HWND handle) const {
    auto it = windows_.find(handle);
    return it == windows_.end() ? nullptr : it->second.get();
}

ControlState* Desktop::Control(vcl::HWND handle) {
    auto it = controls_.find(handle);
    return it == controls_.end() ? nullptr : &it->second;
}

const ControlState* Desktop::Control(vcl::HWND handle) const {
    auto it = controls_.find(handle);
    return it == controls_.end() ? nullptr : &it->second;
}

// ---- forms

void Desktop::Layout(WindowState& window) {
    const vcl::WindowLayout& layout = window.layout;
    if (layout.maximized) {
        window.rect = vcl::Rect(0, 0, width_, height_);
        window.clientRect = window.rect;
        return;
    }
    // The frame depends on window.dpi, so CreateForm has to set that before it calls Layout.
    const Frame f = FrameOf(layout, window.dpi);
    // An outer size above zero wins over the client size. With side frames of 4, an outer width of
    // 200 leaves a client width of 192; an outer width of 5 would leave -3, which is clamped to 0,
    // and the window becomes 8 wide.
    const int clientWidth = ClampSize(layout.outerWidth > 0 ? layout.outerWidth - f.left - f.right : layout.clientWidth);
    const int clientHeight =
        ClampSize(layout.outerHeight > 0 ? layout.outerHeight - f.top - f.bottom : layout.clientHeight);
    const int width = clientWidth + f.left + f.right, height = clientHeight + f.top + f.bottom;
    int left = ClampPosition(layout.left), top = ClampPosition(layout.top);
    if (layout.centered) {
        left = (width_ - width) / 2;
        top = (height_ - height) / 2;
    }
    window.rect = vcl::Rect(left, top, left + width, top + height);
    window.clientRect = vcl::Rect(left + f.left, top + f.top, left + f.left + clientWidth, top + f.top + clientHeight);
}

// Centred on the screen as it is when the window is first shown, keeping
// the size the window has by then.
void Desktop::Centre(WindowState& window) {
    // Moves by a difference instead of laying out again, so both rectangles shift alike and the
    // frame between them is kept: on a screen 1024 wide, a window 200 wide at left 10 moves by 412
    // - 10 = 402.
    const int dx = (width_ - window.rect.Width()) / 2 - window.rect.Left;
    const int dy = (height_ - window.rect.Height()) / 2 - window.rect.Top;
    for (vcl::TRect* r : {&window.rect, &window.clientRect}) {
        r->Left += dx, r->Right += dx;
        r->Top += dy, r->Bottom += dy;
    }
}

// Keeps what overlaps; new parts take the window's colour.
void Desktop::ResizeRaster(WindowState& window, int width, int height) {
    vcl::Raster fresh(width, height, vcl::ColorToPixel(window.layout.color));
    // Only the common part may be copied, since either raster can be the smaller one in each
    // direction. The content stays anchored at the top left corner.
    const int w = std::min(width, window.raster.width), h = std::min(height, window.raster.height);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) fresh.at(x, y) = window.raster.at(x, y);
    window.raster = std::move(fresh);
}

vcl::HWND Desktop::CreateForm(const vcl::WindowLayout& layout, vcl::WindowClient* client) {
    auto window = std::make_unique<WindowState>();
    window->handle = handles_.NewHandle();
    window->layout = layout;
    window->client = client;
    window->dpi = layout.dpi;
    Layout(*window);
    ResizeRaster(*window, window->clientRect.Width(), window->clientRect.Height());
    const vcl::HWND handle = window->handle;
    windows_[handle] = std::move(window);
    return handle;
}

void Desktop::Destroy(vcl::HWND handle) {
    WindowState* window = Window(handle);
    if (!window || window->foreign) return;
    // The controls are erased while the window still exists, because its list is the only record
    // used here of which ones belong to it.
    for (vcl::HWND control : window->controls) controls_.erase(control);
    // No other window is activated in its place; active_ stays 0 until a later activation.
    if (active_ == handle) active_ = 0;
    windows_.erase(handle);
}

void Desktop::Show(vcl::HWND handle, bool visible) {
    WindowState* window = Window(handle);
    // Showing a window that is already visible neither raises nor activates it again.
    if (!window || window->visible == visible) return;
    if (!visible) {
        window->visible = false;
        if (active_ == handle) active_ = 0;
        return;
    }
    // Centring happens only on the first showing, so a form that is hidden and shown again comes
    // back where it was. A maximized one already fills the screen.
    if (!window->shownBefore && window->layout.centered && !window->layout.maximized) Centre(*window);
    window->shownBefore = true;
    window->visible = true;
    window->needsPaint = true;
    Raise(*window);
    // Activate calls the client without a check, so a window that has none must not get there.
    if (window->client) Activate(*window);
}

void Desktop::Activate(WindowState& window) {
    if (active_ == window.handle) return;
    active_ = window.handle;
    Raise(window);
    EnsureFocus(window);
    // Called last, when active_ and the focus are already set, so the client finds them in their
    // new state. If it leads back here for the same window, the test at the top ends the call.
    window.client->Activate();
}

void Desktop::SetColor(vcl::HWND handle, vcl::TColor color) {
    if (WindowState* window = Window(handle)) {
        window->layout.color = color;
        window->needsPaint = true;
    }
}

void Desktop::SetSize(vcl::HWND handle, int width, int height) {
    WindowState* window = Window(handle);
    if (!window) return;
    const Frame f = window->layout.maximized ? Frame{} : FrameOf(window->layout, window->dpi);
    // The outer size never falls below the frame, so the client area is at worst empty: at 96 DPI
    // a bordered window asked for width 3 becomes 8 wide. The top left corner stays in place.
    width = std::max(ClampSize(width), f.left + f.right);
    height = std::max(ClampSize(height), f.top + f.bottom);
    vcl::TRect& r = window->rect;
    r.Right = r.Left + width;
    r.Bottom = r.Top + height;
    window->clientRect = ClientOf(r, f);
    ResizeRaster(*window, window->clientRect.Width(), window->clientRect.Height());
    window->needsPaint = true;
}

void Desktop::Invalidate(vcl::HWND handle) {
    if (WindowState* window = Window(handle)) window->needsPaint = true;
}

// As Windows does on WM_DPICHANGED: the frame follows the new DPI.
void Desktop::Rescale(WindowState& window, int dpi, const vcl::TRect& rect) {
    window.dpi = dpi;
    window.rect = rect;
    // The outer rectangle is taken as given and only the client area is worked out anew: at 144
    // DPI, 0,0 to 300,200 with a border leaves 6,41 to 294,194.
    window.clientRect = ClientOf(rect, FrameOf(window.layout, dpi));
    ResizeRaster(window, window.clientRect.Width(), window.clientRect.Height());
    window.needsPaint = true;
}

// ---- controls

vcl::HWND Desktop::CreateControl(vcl::HWND parent, const vcl::ControlLayout& layout, vcl::ControlClient* client) {
    WindowState* window = Window(parent);
    if (!window || window->foreign) return 0;
    ControlState control;
    control.handle = handles_.NewHandle();
    control.parent = parent;
    control.layout = layout;
    control.client = client;
    control.text = layout.text.substr(0, kMaxControlText);
    // Appending keeps the list in order of creation, which TabOrder uses to settle ties and
    // ControlAt to find the topmost control.
    window->controls.push_back(control.handle);
    controls_[control.handle] = control;
    return control.handle;
}

std::string Desktop::ControlText(vcl::HWND handle) const {
    const ControlState* control = Control(handle);
    return control ? control->text : std::string();
}

void Desktop::SetControlText(vcl::HWND handle, const std::string& text) {
    if (ControlState* control = Control(handle)) {
        control->text = text.substr(0, kMaxControlText);
        // The mark spoke of the old text, so replacing the text drops it.
        control->selectedAll = false;
    }
}

void Desktop::SetControlBounds(vcl::HWND handle, int left, int top, int width, int height) {
    ControlState* control = Control(handle);
    if (!control) return;
    control->layout.left = ClampPosition(left);
    control->layout.top = ClampPosition(top);
    control->layout.width = ClampSize(width);
    control->layout.height = ClampSize(height);
    if (WindowState* window = Window(control->parent)) window->needsPaint = true;
}

void Desktop::SetControlFont(vcl::HWND handle, const vcl::TFont& font) {
    if (ControlState* control = Control(handle)) control->layout.font = font;
}

vcl::HWND Desktop::FocusedControl(vcl::HWND parent) const {
    const WindowState* window = Window(parent);
    return window ? window->focus : 0;
}

std::vector<ControlState*> Desktop::TabOrder(const WindowState& window) {
    std::vector<ControlState*> order;
    for (vcl::HWND handle : window.controls)
        if (ControlState* control = Control(handle); control && TakesInput(*control)) order.push_back(control);
    // The sort is stable, so controls with equal tabOrder keep their order of creation: values 2,
    // 1, 1 give the second, the third, then the first.
    std::stable_sort(order.begin(), order.end(),
                     [](const ControlState* a, const ControlState* b) { return a->layout.tabOrder < b->layout.tabOrder; });
    return order;
}

void Desktop::FocusControl(WindowState& window, ControlState& control, bool selectAll) {
    // The old control is cleared before the new one is marked, so focusing the same control again
    // still ends with the right selection.
    if (ControlState* previous = Control(window.focus)) previous->selectedAll = false;
    window.focus = control.handle;
    control.selectedAll = selectAll && control.layout.kind == vcl::ControlKind::Edit;
}

void Desktop::EnsureFocus(WindowState& window) {
    // A focus that still names an existing control is kept, so activating a form again does not
    // send the user back to its first control.
    if (Control(window.focus)) return;
    auto order = TabOrder(window);
    // Cleared first, so a form with no control that takes input ends with no focus and not with a
    // stale handle.
    window.focus = 0;
    if (!order.empty()) FocusControl(window, *order.front(), true);
}

void Desktop::MoveFocus(WindowState& window, bool backwards) {
    auto order = TabOrder(window);
    if (order.empty()) return;
    auto at = std::find_if(order.begin(), order.end(), [&](ControlState* c) { return c->handle == window.focus; });
    const size_t n = order.size(), index = at == order.end() ? 0 : size_t(at - order.begin());
    // Wraps at both ends. Adding n before subtracting keeps the unsigned sum from going below
    // zero: of three controls, backwards from index 0 gives (0 + 3 - 1) % 3 = 2.
    const size_t next = backwards ? (index + n - 1) % n : (index + 1) % n;
    FocusControl(window, *order[next], true);
}

// ---- finding windows

std::vector<const WindowState*> Desktop::ShownBottomUp() const {
    std::vector<const WindowState*> shown;
    for (const auto& [handle, window] : windows_)
        if (window->visible) shown.push_back(window.get());
    // Ascending z puts the topmost window last, so drawing in this order lets higher windows cover
    // lower ones.
    std::sort(shown.begin(), shown.end(), [](const WindowState* a, const WindowState* b) { return a->z < b->z; });
    return shown;
}

WindowState* Desktop::TopWindowAt(int x, int y) {
    WindowState* top = nullptr;
    for (auto& [handle, window] : windows_) {
        if (!window->visible || !Contains(window->rect, x, y)) continue;
        if (!top || window->z > top->z) top = window.get();
    }
    return top;
}

WindowState* Desktop::ProgramWindowAt(int x, int y) {
    WindowState* top = TopWindowAt(x, y);
    // A window without a client on top hides the program's windows beneath it: the answer is then
    // null, and no search goes further down.
    return top && top->client ? top : nullptr;
}

ControlState* Desktop::ControlAt(WindowState& window, int clientX, int clientY) {
    ControlState* found = nullptr;  // the last created lies on top
    for (vcl::HWND handle : window.controls) {
        ControlState* control = Control(handle);
        if (!control || !TakesInput(*control)) continue;
        const vcl::ControlLayout& s = control->layout;
        if (Contains(vcl::Rect(s.left, s.top, s.left + s.width, s.top + s.height), clientX, clientY)) found = control;
    }
    return found;
}

namespace {

// A hidden window keeps its needsPaint mark but does not count as waiting until it is shown.
bool NeedsPaint(const WindowState& window) { return window.visible && window.needsPaint && window.client; }

}  // namespace

// Returns the first match in the map's order, not by z. The mark is not cleared here, so until the
// caller clears it the same window can be returned again.
WindowState* Desktop::WaitingForPaint() {
    for (auto& [handle, window] : windows_)
        if (NeedsPaint(*window)) return window.get();
    return nullptr;
}

bool Desktop::PaintWaiting() const {
    return std::any_of(windows_.begin(), windows_.end(), [](const auto& entry) { return NeedsPaint(*entry.second); });
}

// ---- any window

vcl::HWND Desktop::AddForeign(const vcl::TRect& screenRect, bool visible) {
    auto window = std::make_unique<WindowState>();
    window->handle = handles_.NewHandle();
    window->foreign = true;
    window->visible = visible;
    window->shownBefore = visible;
    window->layout.border = vcl::Border::None;
    window->layout.color = vcl::clBlack;
    const int left = ClampPosition(screenRect.Left), top = ClampPosition(screenRect.Top);
    // As for monitors, the difference is taken in 64 bits, but here an empty or inverted rectangle
    // gives a side of 0.
    const int width = int(std::clamp<int64_t>(int64_t(screenRect.Right) - screenRect.Left, 0, kMaxSide));
    const int height = int(std::clamp<int64_t>(int64_t(screenRect.Bottom) - screenRect.Top, 0, kMaxSide));
    window->rect = vcl::Rect(left, top, left + width, top + height);
    window->clientRect = window->rect;
    window->raster = vcl::Raster(width, height, 0);
    Raise(*window);
    const vcl::HWND handle = window->handle;
    windows_[handle] = std::move(window);
    return handle;
}

void Desktop::SetForeignVisible(vcl::HWND handle, bool visible) {
    WindowState* window = Window(handle);
    if (!window || !window->foreign) return;
    // Raised only when it goes from hidden to visible; repeating the call leaves the stacking
    // alone.
    if (visible && !window->visible) Raise(*window);
    window->visible = visible;
}

void Desktop::DestroyForeign(vcl::HWND handle) {
    WindowState* window = Window(handle);
    if (window && window->foreign) windows_.erase(handle);
}

bool Desktop::IsWindow(vcl::HWND handle) const {
    // Zero has to be ruled out first, because applicationWindow_ is itself 0 while there is no
    // application window.
    return handle != 0 &&
           (Window(handle) || Control(handle) || handle == desktopWindow_ || handle == applicationWindow_);
}

bool Desktop::IsVisible(vcl::HWND handle) const {
    if (handle == desktopWindow_) return true;
    // A control has no visibility of its own here and answers with its parent's. The application
    // window is in neither map, so it counts as not visible.
    if (const ControlState* control = Control(handle)) handle = control->parent;
    const WindowState* window = Window(handle);
    return window && window->visible;
}

// Gives screen coordinates, and leaves rect untouched when it returns false.
bool Desktop::GetRect(vcl::HWND handle, vcl::TRect& rect) const {
    if (handle == desktopWindow_) {
        rect = vcl::Rect(0, 0, width_, height_);
        return true;
    }
    if (handle != 0 && handle == applicationWindow_) {
        rect = vcl::TRect{};
        return true;
    }
    if (const ControlState* control = Control(handle)) {
        const WindowState* parent = Window(control->parent);
        if (!parent) return false;
        const vcl::ControlLayout& s = control->layout;
        // Control positions are relative to the parent's client area: a 75 by 25 control at 8,10
        // in a client area starting at 100,50 gives 108,60 to 183,85.
        const int left = parent->clientRect.Left + s.left, top = parent->clientRect.Top + s.top;
        rect = vcl::Rect(left, top, left + s.width, top + s.height);
        return true;
    }
    const WindowState* window = Window(handle);
    if (!window) return false;
    rect = window->rect;
    return true;
}

}  // namespace headless
