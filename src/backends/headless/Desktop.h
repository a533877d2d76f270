// The windows of the headless machine as Windows keeps them: the screen,
// the program's forms and their native controls, windows of other
// processes that the test makes, stacking, activation and focus.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "backends/headless/Handles.h"
#include "vcl/Windowing.h"

namespace headless {

// Largest window or screen side; larger requests are cut down to it.
constexpr int kMaxSide = 16384;
constexpr size_t kMaxControlText = 32767;

inline bool Contains(const vcl::TRect& r, int x, int y) {
    return x >= r.Left && y >= r.Top && x < r.Right && y < r.Bottom;
}

struct ControlState {
    vcl::HWND handle = 0;
    vcl::HWND parent = 0;
    vcl::ControlLayout layout;
    vcl::ControlClient* client = nullptr;
    std::string text;
    bool selectedAll = false;  // an edit whose whole text the next typing replaces
};

struct WindowState {
    vcl::HWND handle = 0;
    vcl::WindowLayout layout;
    vcl::WindowClient* client = nullptr;  // none for foreign windows
    bool foreign = false;
    bool visible = false;
    bool shownBefore = false;
    bool needsPaint = false;
    vcl::TRect rect;        // outer, screen coordinates
    vcl::TRect clientRect;  // screen coordinates
    vcl::Raster raster;     // the client area's pixels
    uint64_t z = 0;         // higher lies above
    int dpi = 96;           // of the monitor it lies on
    std::vector<vcl::HWND> controls;  // in creation order
    vcl::HWND focus = 0;
};

class Desktop {
public:
    Desktop(Handles& handles, int screenWidth, int screenHeight);

    // ---- the screen: the primary monitor, and every monitor
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetScreenSize(int width, int height);  // one monitor; the background goes black
    // As Windows lays monitors out: the primary first, its top-left corner
    // at 0, 0 (its size is the screen's), the others anywhere around it,
    // left of or above it at negative coordinates; the virtual screen is
    // the rectangle that bounds them all. Windows stay where they are.
    void SetMonitors(const std::vector<vcl::TRect>& monitors);
    const std::vector<vcl::TRect>& Monitors() const { return monitors_; }
    vcl::TRect VirtualScreen() const;
    // The show's window over the virtual screen (every), or the primary
    // monitor alone, its client area the whole window.
    void ShowOnEveryMonitor(vcl::HWND window, bool every);
    vcl::Raster& Background() { return background_; }  // what shows where no window lies
    const vcl::Raster& Background() const { return background_; }
    vcl::HWND DesktopWindow() const { return desktopWindow_; }

    // ---- the process's windows
    vcl::HWND ApplicationWindow();  // made when first asked for
    vcl::HWND CurrentApplicationWindow() const { return applicationWindow_; }
    vcl::HWND Active() const { return active_; }
    void StartProcess();
    void EndProcess();  // every window of the process goes; foreign ones stay

    vcl::HWND CreateForm(const vcl::WindowLayout& layout, vcl::WindowClient* client);
    void Destroy(vcl::HWND window);
    void Show(vcl::HWND window, bool visible);
    void SetColor(vcl::HWND window, vcl::TColor color);
    void SetSize(vcl::HWND window, int width, int height);
    void Invalidate(vcl::HWND window);

    vcl::HWND CreateControl(vcl::HWND parent, const vcl::ControlLayout& layout, vcl::ControlClient* client);
    std::string ControlText(vcl::HWND control) const;
    void SetControlText(vcl::HWND control, const std::string& text);
    void SetControlBounds(vcl::HWND control, int left, int top, int width, int height);
    void SetControlFont(vcl::HWND control, const vcl::TFont& font);
    vcl::HWND FocusedControl(vcl::HWND parent) const;

    bool IsWindow(vcl::HWND window) const;
    bool IsVisible(vcl::HWND window) const;
    bool GetRect(vcl::HWND window, vcl::TRect& rect) const;

    // ---- windows of other processes
    vcl::HWND AddForeign(const vcl::TRect& screenRect, bool visible);
    void SetForeignVisible(vcl::HWND window, bool visible);
    void DestroyForeign(vcl::HWND window);

    // ---- for input, painting and the test's view
    WindowState* Window(vcl::HWND handle);
    const WindowState* Window(vcl::HWND handle) const;
    ControlState* Control(vcl::HWND handle);
    const ControlState* Control(vcl::HWND handle) const;
    const std::map<vcl::HWND, std::unique_ptr<WindowState>>& Windows() const { return windows_; }
    std::vector<const WindowState*> ShownBottomUp() const;
    WindowState* TopWindowAt(int x, int y);  // of any process
    WindowState* ProgramWindowAt(int x, int y);
    ControlState* ControlAt(WindowState& window, int clientX, int clientY);
    WindowState* WaitingForPaint();  // the first shown window of the program that needs painting
    bool PaintWaiting() const;

    void Activate(WindowState& window);
    void EnsureFocus(WindowState& window);
    void FocusControl(WindowState& window, ControlState& control, bool selectAll);
    void MoveFocus(WindowState& window, bool backwards);
    // The window moved to a monitor of that DPI, where the program placed it.
    void Rescale(WindowState& window, int dpi, const vcl::TRect& rect);

private:
    void Layout(WindowState& window);
    void Centre(WindowState& window);
    void ResizeRaster(WindowState& window, int width, int height);
    void Raise(WindowState& window) { window.z = handles_.Next(); }
    std::vector<ControlState*> TabOrder(const WindowState& window);

    Handles& handles_;
    int width_ = 0, height_ = 0;
    std::vector<vcl::TRect> monitors_;
    vcl::Raster background_;
    vcl::HWND desktopWindow_ = 0;
    vcl::HWND applicationWindow_ = 0;
    vcl::HWND active_ = 0;
    std::map<vcl::HWND, std::unique_ptr<WindowState>> windows_;
    std::map<vcl::HWND, ControlState> controls_;
};

}  // namespace headless
