// The backend's drawing and window queries against a real X server (a
// private Xvfb): exact line ends, clipping, pixel round trips, the screen,
// and windows of another program.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "backends/posix/PosixSystem.h"
#include "backends/x11/X11Backend.h"
#include "backends/x11/XSurface.h"
#include "vcl/Forms.h"
#include "vcl/Platform.h"
#include "Xvfb.h"
// Last: Xlib's macros (None, Bool) would break the headers above.
#include "backends/x11/Display.h"
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef None

namespace {

// One Xvfb for the whole run: the backend opens its display only once.
class Server : public ::testing::Environment {
public:
    void SetUp() override {
        const std::string display = xvfb::Start(pid_);
        ASSERT_FALSE(display.empty()) << "Xvfb did not start";
        setenv("DISPLAY", display.c_str(), 1);
    }
    void TearDown() override {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

private:
    pid_t pid_ = -1;
};

const auto* const server = ::testing::AddGlobalTestEnvironment(new Server);

constexpr vcl::TColor kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000;
constexpr uint32_t kRedPixel = 0xFF0000, kGreenPixel = 0x00FF00, kBluePixel = 0x0000FF;

// A window of "another program": made on a connection of the test's own.
class ForeignWindow {
public:
    ForeignWindow(int x, int y, int w, int h) : display_(XOpenDisplay(nullptr)) {
        XSetWindowAttributes a;
        a.override_redirect = True;
        a.background_pixel = 0;
        window_ = XCreateWindow(display_, DefaultRootWindow(display_), x, y, unsigned(w), unsigned(h), 0,
                                CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
        XMapWindow(display_, window_);
        XSync(display_, False);
    }
    ~ForeignWindow() {
        if (window_) XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }
    vcl::HWND Handle() const { return vcl::HWND(window_); }
    void Unmap() {
        XUnmapWindow(display_, window_);
        XSync(display_, False);
    }
    void Destroy() {
        XDestroyWindow(display_, window_);
        XSync(display_, False);
        window_ = 0;
    }

private:
    Display* display_;
    Window window_ = 0;
};

class Surfaces : public ::testing::Test {
protected:
    void SetUp() override { vcl::SetPlatform(&services_, &backend_); }
    void TearDown() override { vcl::SetPlatform(nullptr, nullptr); }
    posix::PosixSystem services_{{"zarp"}, "zarp"};
    x11::X11Backend backend_{{"zarp"}};
};

// Pixels of a row (or column) of the raster that hold the colour.
std::string Marks(const vcl::Raster& r, int fixed, bool row, uint32_t pixel) {
    std::string s;
    const int n = row ? r.width : r.height;
    for (int i = 0; i < n; ++i) s += (row ? r.at(i, fixed) : r.at(fixed, i)) == pixel ? '#' : '.';
    return s;
}

TEST_F(Surfaces, LinesLeaveTheirEndPointUnpaintedAndClipFarEnds) {
    ForeignWindow window(10, 10, 12, 12);
    vcl::Surface* dc = backend_.GetDC(window.Handle());
    ASSERT_NE(dc, nullptr);
    ASSERT_EQ(dc->Width(), 12);
    dc->Line(2, 1, 6, 1, kRed);    // rightwards: 2..5
    dc->Line(9, 3, 5, 3, kRed);    // leftwards: 9..6
    dc->Line(1, 5, 1, 5, kRed);    // a point: nothing
    dc->Line(-100000, 7, 5, 7, kRed);  // from far outside: 0..4, without 16-bit wrap-around
    dc->Line(6, 9, 100000, 9, kRed);
    dc->Line(3, 11, 3, 8, kGreen);  // upwards: 11..9
    const vcl::Raster r = dc->GetRaster({0, 0, 12, 12});
    EXPECT_EQ(Marks(r, 1, true, kRedPixel), "..####......");
    EXPECT_EQ(Marks(r, 3, true, kRedPixel), "......####..");
    EXPECT_EQ(Marks(r, 5, true, kRedPixel), "............");
    EXPECT_EQ(Marks(r, 7, true, kRedPixel), "#####.......");
    EXPECT_EQ(Marks(r, 9, true, kRedPixel), "......######");
    EXPECT_EQ(Marks(r, 3, false, kGreenPixel), ".........###");
    // A diagonal stops one short of its end, too.
    dc->FillRect({0, 0, 12, 12}, 0);
    dc->Line(0, 0, 4, 4, kBlue);
    const vcl::Raster d = dc->GetRaster({0, 0, 12, 12});
    for (int i = 0; i < 6; ++i) EXPECT_EQ(d.at(i, i), i < 4 ? kBluePixel : 0u) << i;
    EXPECT_TRUE(backend_.ReleaseDC(window.Handle(), dc));
    EXPECT_FALSE(backend_.ReleaseDC(window.Handle(), dc));
}

TEST_F(Surfaces, EveryLineOfARunLandsInItsOwnColour) {
    // The surface sets the pen's colour only when it changes: runs of one
    // colour, changes between them, and a fill of another colour between
    // two lines of the same one.
    ForeignWindow window(60, 200, 12, 8);
    vcl::Surface* dc = backend_.GetDC(window.Handle());
    ASSERT_NE(dc, nullptr);
    const struct {
        vcl::TColor color;
        uint32_t pixel;
    } rows[] = {{kRed, kRedPixel},   {kRed, kRedPixel},   {kGreen, kGreenPixel}, {kGreen, kGreenPixel},
                {kRed, kRedPixel},   {kBlue, kBluePixel}, {kBlue, kBluePixel},   {kRed, kRedPixel}};
    for (int y = 0; y < 8; ++y) {
        if (y == 6) dc->FillRect({0, 7, 12, 8}, kGreen);
        dc->Line(0, y, 12, y, rows[y].color);
    }
    const vcl::Raster r = dc->GetRaster({0, 0, 12, 8});
    for (int y = 0; y < 8; ++y) EXPECT_EQ(Marks(r, y, true, rows[y].pixel), "############") << "row " << y;
}

// A wipe is an animation because each pause shows what was drawn before it:
// another client of the server sees the lines while the program sleeps.
TEST_F(Surfaces, WhatWasDrawnBeforeAPauseIsOnTheScreenDuringIt) {
    ForeignWindow window(400, 10, 64, 4);
    vcl::Surface* dc = backend_.GetDC(window.Handle());
    ASSERT_NE(dc, nullptr);
    for (int x = 0; x < 64; ++x) dc->Line(x, 0, x, 4, kRed);  // few enough to stay in the client's buffer
    std::atomic<bool> pauseOver{false}, readInPause{false};
    unsigned long seen = 0;
    std::thread observer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Display* other = XOpenDisplay(nullptr);
        XImage* image = XGetImage(other, Window(window.Handle()), 63, 3, 1, 1, AllPlanes, ZPixmap);
        readInPause = !pauseOver;
        if (image) {
            seen = XGetPixel(image, 0, 0) & 0xFFFFFF;
            XDestroyImage(image);
        }
        XCloseDisplay(other);
    });
    backend_.Sleep(600);
    pauseOver = true;
    observer.join();
    EXPECT_TRUE(readInPause) << "the observer came too late to tell";
    EXPECT_EQ(seen, kRedPixel);
}

TEST_F(Surfaces, PicturesGoOnAndComeBackClipped) {
    ForeignWindow window(40, 40, 8, 6);
    vcl::Surface* dc = backend_.GetDC(window.Handle());
    ASSERT_NE(dc, nullptr);
    dc->FillRect({-5, -5, 100, 100}, kGreen);
    vcl::Raster picture(3, 3);
    for (int i = 0; i < 9; ++i) picture.pixels[size_t(i)] = 0x010203u * uint32_t(i + 1);
    dc->PutRaster(-1, -1, picture);  // only its lower right 2 x 2 lands
    dc->PutRaster(7, 5, picture);    // only its top-left pixel
    const vcl::Raster r = dc->GetRaster({-1, -1, 9, 7});  // one pixel of black all round
    ASSERT_EQ(r.width, 10);
    ASSERT_EQ(r.height, 8);
    EXPECT_EQ(r.at(0, 0), 0u);
    EXPECT_EQ(r.at(9, 7), 0u);
    EXPECT_EQ(r.at(1, 1), picture.at(1, 1));
    EXPECT_EQ(r.at(2, 2), picture.at(2, 2));
    EXPECT_EQ(r.at(3, 3), kGreenPixel);
    EXPECT_EQ(r.at(8, 6), picture.at(0, 0));
    EXPECT_EQ(r.at(7, 6), kGreenPixel);
    EXPECT_TRUE(dc->GetRaster({5, 5, 5, 9}).empty());
    EXPECT_TRUE(dc->GetRaster({0, 0, 100000, 100000}).empty());  // refused, not allocated
}

TEST_F(Surfaces, TheScreenShowsWhatWindowsShow) {
    ForeignWindow window(100, 50, 20, 10);
    vcl::Surface* dc = backend_.GetDC(window.Handle());
    ASSERT_NE(dc, nullptr);
    dc->FillRect({0, 0, 20, 10}, kBlue);
    vcl::Surface* screen = backend_.GetWindowDC(backend_.GetDesktopWindow());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->Width(), 800);
    EXPECT_EQ(screen->Height(), 600);
    const vcl::Raster r = screen->GetRaster({99, 49, 121, 61});
    EXPECT_EQ(r.at(0, 0), 0u);
    EXPECT_EQ(r.at(1, 1), kBluePixel);
    EXPECT_EQ(r.at(20, 10), kBluePixel);
    EXPECT_EQ(r.at(21, 11), 0u);
}

// With the screen's origin at the primary monitor's corner, a monitor
// left of or above it lies at negative coordinates: drawn on and read there
// as anywhere, up to the edge of the X screen.
TEST_F(Surfaces, TheScreenReachesLeftOfAndAboveItsOrigin) {
    ForeignWindow window(20, 10, 30, 20);
    ASSERT_NE(backend_.GetWindowDC(backend_.GetDesktopWindow()), nullptr);  // the display opened
    x11::XSurface screen([] { return x11::ScreenTarget(100, 50); });
    EXPECT_EQ(screen.Width(), 700);
    EXPECT_EQ(screen.Height(), 550);
    screen.FillRect({-80, -40, -70, -35}, kRed);
    screen.Line(-200, -32, -74, -32, kGreen);  // from beyond the screen's edge
    const vcl::Raster r = screen.GetRaster({-101, -51, -60, -30});  // one column and row beyond the edge
    EXPECT_EQ(Marks(r, 11, true, kRedPixel), std::string(21, '.') + std::string(10, '#') + std::string(10, '.'));
    EXPECT_EQ(Marks(r, 25, false, kRedPixel), std::string(11, '.') + std::string(5, '#') + std::string(5, '.'));
    EXPECT_EQ(Marks(r, 19, true, kGreenPixel), "." + std::string(26, '#') + std::string(14, '.'));
    EXPECT_EQ(r.at(0, 0), 0u);
}

TEST_F(Surfaces, AnotherProgramsWindowIsFollowedUntilItGoes) {
    ForeignWindow window(30, 40, 152, 112);
    vcl::TRect rect;
    ASSERT_TRUE(backend_.GetWindowRect(window.Handle(), rect));
    EXPECT_EQ(rect, vcl::Rect(30, 40, 182, 152));
    EXPECT_TRUE(backend_.IsWindow(window.Handle()));
    EXPECT_TRUE(backend_.IsWindowVisible(window.Handle()));
    vcl::Surface* dc = backend_.GetDC(window.Handle());
    ASSERT_NE(dc, nullptr);
    window.Unmap();
    EXPECT_TRUE(backend_.IsWindow(window.Handle()));
    EXPECT_FALSE(backend_.IsWindowVisible(window.Handle()));
    window.Destroy();
    EXPECT_FALSE(backend_.IsWindow(window.Handle()));
    EXPECT_FALSE(backend_.IsWindowVisible(window.Handle()));
    EXPECT_FALSE(backend_.GetWindowRect(window.Handle(), rect));
    // Drawing on a window that is gone does nothing and reads black.
    dc->FillRect({0, 0, 10, 10}, kRed);
    EXPECT_EQ(dc->GetRaster({0, 0, 2, 2}).pixels, std::vector<uint32_t>(4, 0));
    EXPECT_EQ(backend_.GetDC(window.Handle()), nullptr);
    EXPECT_EQ(backend_.GetDC(12345), nullptr);
}

TEST_F(Surfaces, TextFillsItsCellAndInksInTheFontColour) {
    ForeignWindow window(200, 200, 120, 40);
    vcl::Surface* dc = backend_.GetDC(window.Handle());
    ASSERT_NE(dc, nullptr);
    dc->TextOut(4, 4, "Interval:", vcl::TFont{"MS Sans Serif", 24, kRed}, kGreen);
    const vcl::Raster r = dc->GetRaster({0, 0, 120, 40});
    int ink = 0, background = 0;
    for (uint32_t p : r.pixels) {
        if (p == kRedPixel) ++ink;
        if (p == kGreenPixel) ++background;
    }
    EXPECT_GT(ink, 50);
    EXPECT_GT(background, 500);
    EXPECT_EQ(r.at(2, 2), 0u);  // above and left of the cell: untouched
}

TEST_F(Surfaces, AFormWindowDrawsAndReadsItsOwnClientArea) {
    struct Client : vcl::WindowClient {
        void Paint(vcl::Surface& s) override { s.FillRect({0, 0, s.Width(), s.Height()}, kGreen); }
        void Activate() override { ++activations; }
        void MouseMove(int, int, vcl::TShiftState) override {}
        void MouseDown(int, int, vcl::TShiftState) override {}
        void MouseUp(int, int, vcl::TShiftState) override {}
        void KeyDown(uint16_t, vcl::TShiftState) override {}
        bool SysCommand(uint32_t, intptr_t&) override { return false; }
        void CloseRequest() override {}
        int activations = 0;
    } client;
    vcl::WindowLayout layout;
    layout.border = vcl::Border::None;
    layout.left = 300;
    layout.top = 300;
    layout.clientWidth = 50;
    layout.clientHeight = 40;
    vcl::HWND form = backend_.CreateFormWindow(layout, &client);
    vcl::TRect rect;
    ASSERT_TRUE(backend_.GetWindowRect(form, rect));
    EXPECT_EQ(rect, vcl::Rect(300, 300, 350, 340));
    vcl::Surface* dc = backend_.GetDC(form);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(dc->Width(), 0);  // not on screen yet
    backend_.ShowWindow(form, true);
    backend_.ShowWindow(form, true);
    EXPECT_EQ(client.activations, 1);
    while (backend_.HandleMessage(false) != vcl::MessageResult::None) {
    }
    EXPECT_EQ(dc->GetRaster({0, 0, 1, 1}).pixels[0], kGreenPixel);
    dc->Line(0, 0, 10, 0, kRed);
    vcl::Surface* screen = backend_.GetWindowDC(backend_.GetDesktopWindow());
    const vcl::Raster r = screen->GetRaster({300, 300, 312, 301});
    EXPECT_EQ(Marks(r, 0, true, kRedPixel), "##########..");
    backend_.SetWindowSize(form, 80, 20);
    while (backend_.HandleMessage(false) != vcl::MessageResult::None) {
    }
    EXPECT_EQ(dc->Width(), 80);
    EXPECT_EQ(dc->Height(), 20);
    backend_.ReleaseDC(form, dc);
    backend_.DestroyWindow(form);
    EXPECT_FALSE(backend_.IsWindow(form));
}

// ---------------------------------------------------------------- X errors

// A request that fails outside a trap (on a window that is gone, most often
// the host's) is written to stderr and counted, and the program goes on; a
// trap still keeps its own errors to itself.
TEST(XErrors, AnUntrappedErrorIsWrittenAndTheProgramGoesOn) {
    Display* d = x11::OpenDisplay();
    ASSERT_NE(d, nullptr);
    const Window gone = 0x1FFFFFFF;  // no client's resource
    const unsigned long before = x11::UntrappedErrors();
    XMapWindow(d, gone);
    XSync(d, False);
    EXPECT_EQ(x11::UntrappedErrors(), before + 1);
    {
        x11::ErrorTrap trap;
        XMapWindow(d, gone);
        EXPECT_TRUE(trap.Failed());
    }
    EXPECT_EQ(x11::UntrappedErrors(), before + 1);
    XMapWindow(d, gone);
    XSync(d, False);
    EXPECT_EQ(x11::UntrappedErrors(), before + 2);
}

}  // namespace
