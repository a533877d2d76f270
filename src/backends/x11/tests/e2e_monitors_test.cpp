// Two monitors: the show on the primary one, black on the other, and the
// dialog and a report in the middle of the primary one.
#include "TwoMonitors.h"

namespace e2e {
namespace {

// ---------------------------------------------------------------- monitors

#ifdef ZARP_XORG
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
