// Two monitors: the show on the primary one, black on the other, and the
// dialog and a report in the middle of the primary one.
#include "EndToEnd.h"

namespace e2e {
namespace {

// ---------------------------------------------------------------- monitors

#ifdef ZARP_XORG
// Two monitors side by side on one X screen of 2560 x 1024: Xorg with the
// dummy driver (Xvfb has no monitors to speak of), and RandR monitors laid
// out by the test: the left one 1280 x 1024, the right one 1024 x 768.
class TwoMonitors : public EndToEnd {
protected:
    static constexpr Box kLeft{0, 0, 1280, 1024}, kRight{1280, 0, 2304, 768};

    void StartServer() override {
        // The dummy driver's configuration with the screen's size in place,
        // as the scripts' helper fills it in.
        const fs::path config = root_ / "xorg.conf";
        Process filler({"/bin/bash", "-c", ". \"$0\" && xorg_dummy_config 2560 1024", ZARP_SCRIPTS_LIB},
                       {"PATH=/usr/bin:/bin"}, config);
        ASSERT_EQ(filler.WaitExit(kPatience), 0) << Slurp(config);
        displayName_ = xvfb::StartServer(server_, {ZARP_XORG, "-config", config.string(), "-layout", "one", "-noreset",
                                                   "-nolisten", "tcp", "-logfile", (root_ / "xorg.log").string(),
                                                   "-novtswitch", "-sharevts", "+extension", "RANDR"});
        ASSERT_FALSE(displayName_.empty()) << "Xorg did not start:\n" << Slurp(root_ / "xorg.log");
        display_ = XOpenDisplay(displayName_.c_str());
        ASSERT_NE(display_, nullptr);
    }

    // The right monitor is RandR's primary one, or none is.
    void LayOutMonitors(bool rightIsPrimary) {
        const Window root = DefaultRootWindow(display_);
        XRRScreenResources* resources = XRRGetScreenResources(display_, root);
        ASSERT_TRUE(resources && resources->noutput > 0);
        XRRSetOutputPrimary(display_, root, 0);
        int count = 0;
        XRRMonitorInfo* existing = XRRGetMonitors(display_, root, False, &count);
        for (int i = 0; i < count; ++i)
            if (!existing[i].automatic) XRRDeleteMonitor(display_, root, existing[i].name);
        XRRFreeMonitors(existing);
        for (const Box& box : {kLeft, kRight}) {
            const bool left = box.left == 0;
            // The left monitor takes the dummy output, whose own monitor it replaces.
            XRRMonitorInfo* monitor = XRRAllocateMonitor(display_, left ? 1 : 0);
            monitor->name = XInternAtom(display_, left ? "LEFT" : "RIGHT", False);
            if (left) monitor->outputs[0] = resources->outputs[0];
            monitor->x = box.left;
            monitor->y = box.top;
            monitor->width = box.right - box.left;
            monitor->height = box.bottom - box.top;
            monitor->mwidth = monitor->width / 4;
            monitor->mheight = monitor->height / 4;
            monitor->primary = !left && rightIsPrimary;
            XRRSetMonitor(display_, root, monitor);
            XFree(monitor);
        }
        XRRFreeScreenResources(resources);
        XSync(display_, False);
    }

    // The rectangles of the viewable top-level windows.
    std::vector<std::tuple<int, int, int, int>> TopLevelRectangles() {
        std::vector<std::tuple<int, int, int, int>> found;
        for (Window w : Children(DefaultRootWindow(display_))) {
            XWindowAttributes a;
            if (XGetWindowAttributes(display_, w, &a) && a.map_state == IsViewable)
                found.emplace_back(a.x, a.y, a.x + a.width, a.y + a.height);
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    // The part of the screen inside the area, as a picture of its own.
    Picture Part(const Box& area) {
        const Picture screen = Screen();
        Picture part;
        if (screen.pixels.empty()) return part;
        part.width = area.right - area.left;
        part.height = area.bottom - area.top;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x) part.pixels.push_back(screen.at(x, y));
        return part;
    }
};

// The show's screen is RandR's primary monitor, else Xinerama's first head
// (the left one here): the show window covers it exactly, the slide is
// placed for its size, and a black window covers the other monitor, where
// a click, a sideways move or a key ends the show as on the show window.
TEST_F(TwoMonitors, TheShowCoversThePrimaryMonitorAndBlackCoversTheOther) {
    WriteSettings(60, 50);
    struct Case {
        bool rightIsPrimary;
        Box show, cover;
        Box slide;  // 50 % of a 640 x 480 slide placed for the show's monitor, within it
    };
    const Case cases[] = {
        {true, kRight, kLeft, {256, 154, 768, 538}},
        {false, kLeft, kRight, {320, 205, 960, 717}},
    };
    for (const Case& c : cases) {
        LayOutMonitors(c.rightIsPrimary);
        const int coverX = (c.cover.left + c.cover.right) / 2, coverY = (c.cover.top + c.cover.bottom) / 2;
        for (const std::string ending : {"click", "sideways", "key"}) {
            SCOPED_TRACE(std::string(c.rightIsPrimary ? "right" : "no") + " primary, ending by " + ending);
            auto saver = Start("/s");
            ASSERT_TRUE(WaitUntil([&] { return Mismatch(Part(c.show), c.slide, kFirstSlide).empty(); }))
                << Mismatch(Part(c.show), c.slide, kFirstSlide);
            using Rect = std::tuple<int, int, int, int>;
            std::vector<Rect> expected = {Rect{c.show.left, c.show.top, c.show.right, c.show.bottom},
                                          Rect{c.cover.left, c.cover.top, c.cover.right, c.cover.bottom}};
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(TopLevelRectangles(), expected);
            EXPECT_TRUE(WaitUntil([&] {
                const Picture cover = Part(c.cover);
                return std::all_of(cover.pixels.begin(), cover.pixels.end(), [](uint32_t p) { return p == 0; });
            }));
            MoveTo(coverX, coverY);
            if (ending == "click") {
                Xdotool({"click", "1"});
            } else if (ending == "key") {
                Xdotool({"key", "x"});
            } else {
                MoveTo(coverX + 5, coverY + 100);
                std::this_thread::sleep_for(300ms);
                EXPECT_TRUE(saver->Running()) << "5 pixels sideways end nothing";
                MoveTo(coverX + 6, coverY + 100);
            }
            EXPECT_EQ(saver->WaitExit(kPatience), 0);
        }
    }
}

// The dialog and a report stand in the middle of the primary monitor, as
// they do on Windows.
TEST_F(TwoMonitors, TheDialogAndAReportStandInTheMiddleOfThePrimaryMonitor) {
    WriteSettings(60, 50);
    LayOutMonitors(true);
    fs::remove(root_ / "data" / "zarp" / "a.jpg");  // the show reports it
    struct Case {
        std::string argument, title;
    };
    for (const Case& c : {Case{"/c", "Settings"}, Case{"/s", "zarp"}}) {
        SCOPED_TRACE(c.argument);
        auto process = Start(c.argument);
        const Window window = WaitForFocusedWindow(c.title);
        ASSERT_NE(window, 0u);
        XWindowAttributes a;
        ASSERT_TRUE(XGetWindowAttributes(display_, window, &a));
        EXPECT_GE(a.x, kRight.left);
        EXPECT_LE(a.x + a.width, kRight.right);
        EXPECT_LE(a.y + a.height, kRight.bottom);
        EXPECT_NEAR(a.x + a.width / 2, (kRight.left + kRight.right) / 2, 16);
        EXPECT_NEAR(a.y + a.height / 2, (kRight.top + kRight.bottom) / 2, 16);
        Xdotool({"key", "Return"});
        if (c.argument == "/s") Xdotool({"key", "x"});
        EXPECT_EQ(process->WaitExit(kPatience), 0);
    }
}
#endif

}  // namespace
}  // namespace e2e
