#include "zarp/Preview.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "rtl/SysUtils.h"
#include "vcl/Forms.h"
#include "vcl/System.h"
#include "vcl/Windows.h"
#include "zarp/Locations.h"

namespace program {

vcl::TRect PreviewRect;

namespace {

// A preview left open must cost next to nothing: between polls the painter
// sleeps until a message comes or the pause is over.
void PauseAndHandleMessages() {
    vcl::windowing().WaitMessage(PreviewPauseMs);
    vcl::Application->ProcessMessages();
}

// The control panel shows the window a little after starting us; a handle
// that stops naming a window will never show.
void WaitUntilVisible(Windows::HWND window) {
    while (!Windows::IsWindowVisible(window)) {
        if (!Windows::IsWindow(window)) vcl::Halt(0);
        PauseAndHandleMessages();
    }
}

// b - a, saturated: a rectangle from another process may be anything.
int32_t Span(int32_t a, int32_t b) {
    return int32_t(std::clamp<int64_t>(int64_t(b) - a, INT32_MIN, INT32_MAX));
}

// Where the window reaches beyond the bitmap it shows black.
void FillBeyondBitmap(vcl::TCanvas& canvas, const vcl::TBitmap& image) {
    canvas.BrushColor = vcl::clBlack;
    if (image.Width() < PreviewRect.Right)
        canvas.FillRect(vcl::Rect(image.Width(), 0, PreviewRect.Right, PreviewRect.Bottom));
    if (image.Height() < PreviewRect.Bottom)
        canvas.FillRect(vcl::Rect(0, image.Height(), PreviewRect.Right, PreviewRect.Bottom));
}

}  // namespace

void PreviewPainter(const char (&windowsDirectory)[zarp::WindowsDirectorySize], const std::string& folder) {
    Windows::HWND window = rtl::StrToInt(vcl::ParamStr(2));
    WaitUntilVisible(window);

    Windows::RECT bounds;
    Windows::GetWindowRect(window, &bounds);
    PreviewRect = vcl::Rect(0, 0, Span(bounds.Left, bounds.Right), Span(bounds.Top, bounds.Bottom));

    auto canvas = std::make_unique<vcl::TCanvas>();
    Windows::HDC dc = Windows::GetDC(window);
    canvas->SetHandle(dc);
    auto image = std::make_unique<vcl::TBitmap>();
    zarp::RequireWindowsDirectoryFits();
    while (Windows::IsWindowVisible(window)) {
        image->LoadFromFile(zarp::BufferText(windowsDirectory) + folder + zarp::PreviewBitmap);
        canvas->CopyRect(PreviewRect, image->Canvas(), PreviewRect);
        FillBeyondBitmap(*canvas, *image);
        PauseAndHandleMessages();
    }
    image.reset();
    canvas.reset();
    Windows::ReleaseDC(window, dc);
    vcl::Halt(0);
}

void PreviewInitialization() { PreviewRect = vcl::TRect{}; }

}  // namespace program
