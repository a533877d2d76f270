// The show on every monitor (the setting "monitors" 1): one window over all
// of them, a slide of its own on each, their wipes in the same tick; and
// the windows of either mode following monitors that change during the show.
#include "TwoMonitors.h"

namespace e2e {
namespace {

#ifdef ZARP_XORG
// 50 % of a 640 x 480 slide placed for a monitor of the size of the box,
// within it (as the show places it on the primary monitor alone).
Box SlideOn(const Box& monitor) {
    const int width = monitor.right - monitor.left, height = monitor.bottom - monitor.top;
    if (width == 1280 && height == 1024) return {320, 205, 960, 717};
    if (width == 1024 && height == 768) return {256, 154, 768, 538};
    ADD_FAILURE() << "no slide's place known for " << monitor;
    return {};
}

bool AllBlack(const Picture& picture) {
    return !picture.pixels.empty() &&
           std::all_of(picture.pixels.begin(), picture.pixels.end(), [](uint32_t p) { return p == 0; });
}

// The primary monitor shows the first slide and the other the second,
// each placed for its own size, in one window that bounds both; a click,
// a key or a sideways move on either ends the show.
TEST_F(TwoMonitors, EveryMonitorShowsASlideOfItsOwnPlacedForItsSize) {
    WriteSettings(60, 50, 1);
    struct Case {
        bool rightIsPrimary;
        std::string ending;
        Box where;  // the monitor where the input comes
    };
    const Case cases[] = {
        {true, "click", kLeft},
        {true, "click", kRight},
        {false, "key", kRight},
        {false, "sideways", kRight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rightIsPrimary ? "right" : "no") + " primary, ending by " + c.ending + " on " +
                     (c.where == kLeft ? "the left" : "the right"));
        LayOutMonitors(c.rightIsPrimary);
        const Box primary = c.rightIsPrimary ? kRight : kLeft, other = c.rightIsPrimary ? kLeft : kRight;
        auto saver = Start("/s");
        auto mismatch = [&] {
            const std::string first = Mismatch(Part(primary), SlideOn(primary), kFirstSlide);
            const std::string second = Mismatch(Part(other), SlideOn(other), kSecondSlide);
            return first.empty() && second.empty() ? "" : "primary: " + first + "; other: " + second;
        };
        ASSERT_TRUE(WaitUntil([&] { return mismatch().empty(); })) << mismatch();
        EXPECT_EQ(TopLevelRectangles(), Rectangles({Bounds({kLeft, kRight})}));
        const auto [x, y] = Middle(c.where);
        MoveTo(x, y);
        if (c.ending == "click") {
            Xdotool({"click", "1"});
        } else if (c.ending == "key") {
            Xdotool({"key", "x"});
        } else {
            MoveTo(x + 5, y + 100);
            std::this_thread::sleep_for(300ms);
            EXPECT_TRUE(saver->Running()) << "5 pixels sideways end nothing";
            MoveTo(x + 6, y + 100);
        }
        EXPECT_EQ(saver->WaitExit(kPatience), 0);
    }
}

// The value of a field of a tick trace's line ("name=value").
std::string Field(const std::string& line, const std::string& name) {
    std::istringstream words(line);
    for (std::string word; words >> word;)
        if (word.rfind(name + "=", 0) == 0) return word.substr(name.size() + 1);
    return "";
}

// Two monitors of one size: the first tick wipes both, and once its line
// is written (its paint on the screen) both show their next slides; it
// asks for the very pauses that the same wipe asks on one monitor alone,
// the other one black.
TEST_F(TwoMonitors, EveryMonitorIsWipedInTheSameTickWithTheOneMonitorsPauses) {
    const Box left{0, 0, 1280, 1024}, right{1280, 0, 2560, 1024};
    SetMonitors({left, right}, 0);
    const Box slide = SlideOn(left);
    std::map<int, std::string> pausesOfFirstTick;
    for (int monitors : {0, 1}) {
        SCOPED_TRACE("monitors " + std::to_string(monitors));
        WriteSettings(5, 50, monitors);
        fs::remove(root_ / "zarp.log");
        auto saver = Run({kProgram, "/s"}, {"ZARP_TRACE_TICKS=1"});
        ASSERT_TRUE(WaitUntil([&] {
            return Mismatch(Part(left), slide, kFirstSlide).empty() &&
                   (monitors ? Mismatch(Part(right), slide, kSecondSlide).empty() : AllBlack(Part(right)));
        }));
        std::string line;
        ASSERT_TRUE(WaitUntil(
            [&] {
                std::istringstream log(Log());
                for (std::string l; std::getline(log, l);)
                    if (l.rfind("zarp-tick ", 0) == 0) return !(line = l).empty();
                return false;
            },
            30s));
        ASSERT_NE(Field(line, "shown"), "-") << line;
        // The next of the installed slides: the second on one monitor, the third and fourth on two.
        EXPECT_EQ(Mismatch(Part(left), slide, monitors ? kOtherSlides : kSecondSlide), "");
        if (monitors)
            EXPECT_EQ(Mismatch(Part(right), slide, kOtherSlides), "");
        else
            EXPECT_TRUE(AllBlack(Part(right)));
        pausesOfFirstTick[monitors] =
            Field(line, "wipe") + " " + Field(line, "pauses") + " pauses, " + Field(line, "paused-ms") + " ms";
        saver->Signal(SIGTERM);
        EXPECT_EQ(saver->WaitExit(kPatience), 0);
    }
    EXPECT_EQ(pausesOfFirstTick[1], pausesOfFirstTick[0]);
}

// A monitor removed, added or resized during the show, in either mode:
// the windows cover the monitors as they are now (the one window their
// bounds, or the show on the primary one and black on each other), the
// show goes on, and input on the last monitor ends it.
TEST_F(TwoMonitors, TheWindowsFollowAMonitorRemovedAddedOrResizedDuringTheShow) {
    struct Case {
        std::string change;
        std::vector<Box> before, after;
    };
    const Case cases[] = {
        {"removed", {kLeft, kRight}, {kLeft}},
        {"added", {kLeft}, {kLeft, kRight}},
        {"resized", {kLeft, kRight}, {kLeft, {1280, 0, 2560, 1024}}},
        {"resized (the primary one)", {kLeft, kRight}, {{0, 0, 1024, 768}, kRight}},
    };
    for (int every : {0, 1}) {
        WriteSettings(60, 50, every);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(every ? "every monitor" : "the primary monitor") + ", a monitor " + c.change);
            auto covering = [&](const std::vector<Box>& monitors) {
                return every ? Rectangles({Bounds(monitors)}) : Rectangles(monitors);
            };
            SetMonitors(c.before, 0);
            auto saver = Start("/s");
            ASSERT_TRUE(WaitUntil([&] { return Mismatch(Part(kLeft), SlideOn(kLeft), kFirstSlide).empty(); }));
            EXPECT_TRUE(WaitUntil([&] { return TopLevelRectangles() == covering(c.before); }));
            SetMonitors(c.after, 0);
            EXPECT_TRUE(WaitUntil([&] { return TopLevelRectangles() == covering(c.after); }))
                << ::testing::PrintToString(TopLevelRectangles());
            if (!every)
                for (size_t i = 1; i < c.after.size(); ++i)
                    EXPECT_TRUE(WaitUntil([&] { return AllBlack(Part(c.after[i])); })) << c.after[i];
            ASSERT_TRUE(saver->Running());
            const auto [x, y] = Middle(c.after.back());
            MoveTo(x, y);
            Xdotool({"click", "1"});
            EXPECT_EQ(saver->WaitExit(kPatience), 0);
        }
    }
}

// Two monitors of one rectangle (a mirror) are one: in either mode the
// windows are those of the monitors without it.
TEST_F(TwoMonitors, AMirroredMonitorIsCoveredOnce) {
    SetMonitors({kLeft, kRight, kRight}, 0);
    for (int every : {0, 1}) {
        SCOPED_TRACE(every ? "every monitor" : "the primary monitor");
        WriteSettings(60, 50, every);
        auto saver = Start("/s");
        ASSERT_TRUE(WaitUntil([&] { return Mismatch(Part(kLeft), SlideOn(kLeft), kFirstSlide).empty(); }));
        const auto expected = every ? Rectangles({Bounds({kLeft, kRight})}) : Rectangles({kLeft, kRight});
        EXPECT_TRUE(WaitUntil([&] { return TopLevelRectangles() == expected; }))
            << ::testing::PrintToString(TopLevelRectangles());
        if (every) EXPECT_TRUE(WaitUntil([&] { return Mismatch(Part(kRight), SlideOn(kRight), kSecondSlide).empty(); }));
        Xdotool({"key", "x"});
        EXPECT_EQ(saver->WaitExit(kPatience), 0);
    }
}
#endif

}  // namespace
}  // namespace e2e
