/*
 * Puts a black topmost popup on the monitors apart from the primary one and hands their mouse and
 * key messages to a callback. Cover passes the object's address to each window it creates;
 * CoverProc stores it in the window and through it reaches Forward, which converts mouse points
 * before calling the callback. Both Uncover and the window procedure change covers_, so a window
 * destroyed from elsewhere leaves the list too. The windows hold a plain pointer to the object, so
 * the destructor removes them first.
 */
#include "backends/win32/Covers.h"

#include <utility>

#include "backends/win32/Monitors.h"

namespace win32 {

namespace {

constexpr const char* CoverClass = "ZarpCover";

void RegisterCoverClass(HINSTANCE instance, WNDPROC proc) {
    WNDCLASSEXA cover{};
    if (GetClassInfoExA(instance, CoverClass, &cover)) return;
    cover.cbSize = sizeof cover;
    // Without this style Windows sends no WM_LBUTTONDBLCLK, which CoverProc forwards.
    cover.style = CS_DBLCLKS;
    cover.lpfnWndProc = proc;
    cover.hInstance = instance;
    cover.hCursor = LoadCursor(nullptr, IDC_ARROW);
    cover.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    cover.lpszClassName = CoverClass;
    RegisterClassExA(&cover);
}

bool IsMouseMessage(UINT message) { return message >= WM_MOUSEFIRST && message <= WM_MOUSELAST; }

}  // namespace

MonitorCovers::MonitorCovers(HINSTANCE instance, HWND show, Input input)
    : instance_(instance), show_(show), input_(std::move(input)) {
    RegisterCoverClass(instance_, CoverProc);
}

MonitorCovers::~MonitorCovers() { Uncover(); }

void MonitorCovers::Cover() {
    if (!covers_.empty()) return;
    const std::vector<RECT> monitors = MonitorRects();
    // Relies on MonitorRects giving at least one rectangle, the primary monitor's first.
    const RECT primary = monitors.front();
    for (const RECT& monitor : monitors) {
        RECT shared{};
        // Also skips the primary itself. Touching edges do not count: 0..1920 and 1920..3840 share
        // nothing, so the second is covered.
        if (IntersectRect(&shared, &monitor, &primary)) continue;
        // Owned by the show: above it, and gone with it at the latest.
        HWND cover = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, CoverClass, "", WS_POPUP,
                                     monitor.left, monitor.top, monitor.right - monitor.left,
                                     monitor.bottom - monitor.top, show_, nullptr, instance_, this);
        if (!cover) continue;
        covers_.push_back(cover);
        ShowWindow(cover, SW_SHOWNOACTIVATE);
    }
    MoveUnderPointer();
}

// The show counts a move from where the pointer was at its start: a cover
// that appears under the pointer hands that place on as its first move.
void MonitorCovers::MoveUnderPointer() {
    POINT pointer{};
    if (!GetCursorPos(&pointer)) return;
    for (HWND cover : covers_) {
        RECT area{};
        if (!::GetWindowRect(cover, &area) || !PtInRect(&area, pointer)) continue;
        ScreenToClient(cover, &pointer);
        PostMessageA(cover, WM_MOUSEMOVE, 0, MAKELPARAM(static_cast<WORD>(pointer.x), static_cast<WORD>(pointer.y)));
        return;
    }
}

void MonitorCovers::Uncover() {
    // DestroyWindow sends WM_NCDESTROY before it returns, and CoverProc then erases from covers_;
    // looping over a moved-out list keeps the iterators valid.
    auto covers = std::move(covers_);
    covers_.clear();
    for (HWND cover : covers)
        if (IsWindow(cover)) DestroyWindow(cover);
}

void MonitorCovers::Forward(HWND cover, UINT message, WPARAM wParam, LPARAM lParam) {
    if (IsMouseMessage(message)) {
        // Through short, 0xFFFF becomes -1, as needed for points left of or above a window. With
        // the show's client origin at screen 0,0, point 100 on a cover starting at -1280 becomes
        // -1180.
        POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        ClientToScreen(cover, &at);
        ScreenToClient(show_, &at);
        lParam = MAKELPARAM(static_cast<WORD>(at.x), static_cast<WORD>(at.y));
    }
    input_(message, wParam, lParam);
}

LRESULT CALLBACK MonitorCovers::CoverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages arriving before this one find a null self, hence the checks below.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<MonitorCovers*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    switch (message) {
        case WM_MOUSEACTIVATE:
            return MA_NOACTIVATE;  // the show keeps the focus and the keys
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_LBUTTONUP:
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            if (self) self->Forward(window, message, wParam, lParam);
            return 0;
        case WM_NCDESTROY:
            SetWindowLongPtrA(window, GWLP_USERDATA, 0);
            if (self) std::erase(self->covers_, window);
            break;
        default:
            break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace win32
