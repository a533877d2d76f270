// The show on every monitor (the setting "monitors" 1), on the headless
// machine with several monitors: each monitor a screen of its own with its
// own slide, placed for its size, its wipe drawn in the same tick with the
// same pauses, the window following monitors added, removed and resized,
// and any input on any monitor ending the show. Without the setting the
// show is the primary monitor's alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "TestPictures.h"

#include "backends/headless/Machine.h"
#include "zarp/CatalogueSource.h"
#include "zarp/PortraitPreference.h"
#include "zarp/SlidePlace.h"
#include "zarp/Wipes.h"
#include "zarp/program.h"
#include "zarp/saver.h"

namespace {

using headless::Machine;
using headless::TraceEntry;
using testpics::SolidJpeg;

const std::string Installed = "C:\\WINDOWS\\zarp\\";
const std::string Pictures = "C:\\Users\\user\\Pictures";
const std::string Key = "Software\\zarp";

// Slide p is 100 + 4p pixels wide and 60 high: its width tells which one.
int WidthOfSlide(int p) { return 100 + 4 * p; }
constexpr int SlideHeight = 60;

void InstallDistinctSlides(Machine& m) {
    for (int p = 0; p < 30; ++p)
        m.WriteFile(Installed + zarp::SlideCatalogue[size_t(p)], SolidJpeg(WidthOfSlide(p), SlideHeight, 0x204080));
}

void Settings(Machine& m, int delay, int scaling, bool everyMonitor = true) {
    m.SetDword(Key, "delay", delay);
    m.SetDword(Key, "scaling", scaling);
    if (everyMonitor) m.SetDword(Key, "monitors", 1);
}

vcl::TRect Enclosing(const std::vector<vcl::TRect>& rects) {
    vcl::TRect b = rects.front();
    for (const vcl::TRect& r : rects) {
        b.Left = std::min(b.Left, r.Left), b.Top = std::min(b.Top, r.Top);
        b.Right = std::max(b.Right, r.Right), b.Bottom = std::max(b.Bottom, r.Bottom);
    }
    return b;
}

// What a monitor's slide is, as the test reads it.
struct MonitorSlide {
    vcl::TRect bounds;  // in the window's client area
    int pictureWidth = 0;
    std::optional<vcl::TRect> area;
};

std::vector<MonitorSlide> Slides(size_t monitors) {
    std::vector<MonitorSlide> slides;
    for (size_t k = 0; k < monitors; ++k) {
        const vcl::TImage& image = saver::Form1->SlideImage(k);
        slides.push_back({vcl::Rect(image.Left(), image.Top(), image.Left() + image.Width(),
                                    image.Top() + image.Height()),
                          image.Picture.Width(), image.Area});
    }
    return slides;
}

vcl::TRect ShowWindowRect(const Machine& m) {
    for (const headless::WindowInfo& w : m.Windows())
        if (!w.foreign && w.handle == saver::Form1->Handle()) return w.rect;
    return {};
}

// Where PlaceOf puts a slide of that width on a monitor, in the window.
vcl::TRect Expected(int pictureWidth, const vcl::TRect& monitor, const vcl::TRect& window, int scaling) {
    const saver::SlidePlace place =
        saver::PlaceOf(pictureWidth, SlideHeight, {monitor.Width(), monitor.Height(), scaling});
    const int left = monitor.Left - window.Left + place.left, top = monitor.Top - window.Top + place.top;
    return vcl::Rect(left, top, left + place.width, top + place.height);
}

// ---- each monitor's slide, placed for its size

struct LayoutCase {
    const char* name;
    std::vector<vcl::TRect> monitors;
};

class EveryMonitor : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(EveryMonitor, EachMonitorShowsItsOwnSlidePlacedForItsSize) {
    const std::vector<vcl::TRect>& monitors = GetParam().monitors;
    const size_t n = monitors.size();
    Machine m;
    m.recordLines = false;
    m.SetMonitors(monitors);
    InstallDistinctSlides(m);
    Settings(m, 3, 50);
    std::vector<MonitorSlide> atStart, afterTick;
    vcl::TRect window{};
    std::vector<vcl::Raster> screens;
    m.At(1, [&] {
        atStart = Slides(n);
        window = ShowWindowRect(m);
    });
    m.At(5500, [&] {
        afterTick = Slides(n);
        for (const vcl::TRect& monitor : monitors) screens.push_back(m.ScreenAt(monitor));
    });
    m.StopAt(5600);
    m.Run("/s", program::ProcessMain);

    EXPECT_EQ(window, Enclosing(monitors));
    ASSERT_EQ(atStart.size(), n);
    ASSERT_EQ(afterTick.size(), n);
    for (size_t k = 0; k < n; ++k) {
        SCOPED_TRACE(::testing::Message() << "monitor " << k);
        const vcl::TRect area = vcl::Rect(monitors[k].Left - window.Left, monitors[k].Top - window.Top,
                                          monitors[k].Right - window.Left, monitors[k].Bottom - window.Top);
        // Activation: slide k; the first tick: every monitor the next one.
        EXPECT_EQ(atStart[k].pictureWidth, WidthOfSlide(int(k)));
        EXPECT_EQ(atStart[k].bounds, Expected(WidthOfSlide(int(k)), monitors[k], window, 50));
        EXPECT_EQ(afterTick[k].pictureWidth, WidthOfSlide(int(n + k)));
        EXPECT_EQ(afterTick[k].bounds, Expected(WidthOfSlide(int(n + k)), monitors[k], window, 50));
        EXPECT_EQ(afterTick[k].area, std::optional<vcl::TRect>(area));
        // On the screen: the slide's middle in its colour, black beside it.
        const vcl::TRect& b = afterTick[k].bounds;
        const int midX = (b.Left + b.Right) / 2 - area.Left, midY = (b.Top + b.Bottom) / 2 - area.Top;
        EXPECT_TRUE(testpics::Near(screens[k].at(midX, midY), 0x204080)) << std::hex << screens[k].at(midX, midY);
        EXPECT_EQ(screens[k].at(b.Left - area.Left - 1, midY), 0u);
    }
    EXPECT_TRUE(m.boxes.empty()) << m.boxes.front().text;
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, EveryMonitor,
    ::testing::Values(
        LayoutCase{"TwoEqualSideBySide", {vcl::Rect(0, 0, 1920, 1080), vcl::Rect(1920, 0, 3840, 1080)}},
        LayoutCase{"SmallerLeftOfThePrimary", {vcl::Rect(0, 0, 1920, 1080), vcl::Rect(-1280, 56, 0, 1080)}},
        LayoutCase{"PortraitAbove", {vcl::Rect(0, 0, 1920, 1080), vcl::Rect(420, -1920, 1500, 0)}},
        LayoutCase{"Three",
                   {vcl::Rect(0, 0, 1600, 900), vcl::Rect(1600, -300, 2680, 1620), vcl::Rect(-1024, 0, 0, 768)}}),
    [](const auto& info) { return std::string(info.param.name); });

// A slide larger than its monitor is cut at the monitor's edge: the
// neighbour's half of the window stays its own.
TEST(EveryMonitorSlides, ASlideLargerThanItsMonitorStaysOnIt) {
    Machine m;
    m.recordLines = false;
    m.SetMonitors({vcl::Rect(0, 0, 800, 600), vcl::Rect(800, 0, 1600, 600)});
    m.WriteFile(Installed + "a.jpg", SolidJpeg(1280, 960, 0xC81E1E));  // 1600 x 1200 on 800 x 600
    m.WriteFile(Installed + "b.jpg", SolidJpeg(64, 48, 0x1EC81E));
    Settings(m, 60, 100);
    vcl::Raster second;
    m.At(100, [&] { second = m.ScreenAt(vcl::Rect(800, 0, 1600, 600)); });
    m.StopAt(200);
    m.Run("/s", program::ProcessMain);
    ASSERT_EQ(second.width, 800);
    EXPECT_EQ(second.at(0, 300), 0u) << std::hex << second.at(0, 300);
    EXPECT_EQ(second.at(10, 10), 0u);
    // b.jpg, 80 x 60 at (360, 216) on its monitor.
    EXPECT_TRUE(testpics::Near(second.at(400, 240), 0x1EC81E)) << std::hex << second.at(400, 240);
}

// The user's folder: each monitor its own source, all dealing from the
// folder's one deck, so no picture shows twice while the deck holds others.
TEST(EveryMonitorSlides, TheFoldersPicturesAreDealtToTheMonitorsWithoutRepeats) {
    Machine m;
    m.recordLines = false;
    m.background = Machine::Background::OnThread;
    m.SetMonitors({vcl::Rect(0, 0, 800, 600), vcl::Rect(800, 0, 1600, 600)});
    InstallDistinctSlides(m);
    for (int i = 0; i < 6; ++i)
        m.WriteFile(Pictures + "\\photo" + std::to_string(i) + ".jpg", SolidJpeg(WidthOfSlide(100 + i), 60, 0xC81E1E));
    Settings(m, 3, 100);
    m.SetString(Key, "folder", Pictures);
    std::vector<int> shown;
    for (int k = 0; k <= 2; ++k)
        m.At(int64_t(k) * 3000 + 2500, [&] {
            for (const MonitorSlide& slide : Slides(2)) shown.push_back(slide.pictureWidth);
        });
    m.StopAt(2 * 3000 + 2600);
    m.Run("/s", program::ProcessMain);
    ASSERT_EQ(shown.size(), 6u);
    EXPECT_EQ(std::set<int>(shown.begin(), shown.end()).size(), 6u) << "every picture once";
    for (int width : shown) EXPECT_GE(width, WidthOfSlide(100));
    EXPECT_TRUE(m.boxes.empty());
    EXPECT_TRUE(m.notes.empty()) << m.notes.front();
}

// The folder's deck log, and the cards in it after its head.
std::vector<std::string> CardsInLog(const Machine& m) {
    std::string log;
    EXPECT_TRUE(m.ReadHostFile("C:\\Users\\user\\AppData\\Local\\zarp\\deck-c38b3015c9f4720e.txt", log));
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = log.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(log.substr(at, end - at));
    return lines.size() < 4 ? std::vector<std::string>{} : std::vector<std::string>(lines.begin() + 4, lines.end());
}

// Each monitor's card read ahead and never shown is put back, whichever
// way the show ends. Activation deals a card each; the first tick deals
// the next, and once its slides are on, the one after (a monitor's next
// picture is read as soon as the one before is on it). The process
// stopped inside the first tick's wipe, or a key once the readings of that
// tick have stopped answering, puts back the cards the tick took; a key
// inside its wipe is handled once the tick has put both slides on, and
// puts back the cards dealt after them.
TEST(EveryMonitorSlides, EachMonitorsCardNeverShownIsPutBack) {
    constexpr int kPhotos = 6;  // more than the cards dealt: no second round
    struct Case {
        const char* name;
        std::function<void(Machine&)> end;
        size_t dealt;    // cards dealt before the end, each put back unless it came on a monitor
        bool tickShowed;  // the first tick put its slides on: the cards it took came on
    };
    const Case cases[] = {
        {"the process stopped inside a wipe", [](Machine& m) { m.StopAt(3200); }, 4, false},
        {"a key inside a wipe",
         [](Machine& m) {
             m.KeyAt(3200, 'A');
             m.StopAt(20'000);
         },
         6, true},
        {"a key while both readings are stuck",
         [](Machine& m) {
             // The pictures not dealt yet are the ones the first tick reads.
             m.At(2600, [&m] {
                 const std::vector<std::string> dealt = CardsInLog(m);
                 for (int i = 0; i < kPhotos; ++i) {
                     const std::string name = "photo" + std::to_string(i) + ".jpg";
                     if (std::find(dealt.begin(), dealt.end(), name) == dealt.end())
                         m.unanswering.insert(Pictures + "\\" + name);
                 }
             });
             m.KeyAt(5000, 'A');
             m.StopAt(20'000);
         },
         4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Machine m;
        m.recordLines = false;
        m.background = Machine::Background::OnThread;
        m.SetMonitors({vcl::Rect(0, 0, 800, 600), vcl::Rect(800, 0, 1600, 600)});
        InstallDistinctSlides(m);
        for (int i = 0; i < kPhotos; ++i)
            m.WriteFile(Pictures + "\\photo" + std::to_string(i) + ".jpg",
                        SolidJpeg(WidthOfSlide(100 + i), 60, 0xC81E1E));
        Settings(m, 3, 100);
        m.SetString(Key, "folder", Pictures);
        std::set<std::string> shownFirst;
        m.At(2600, [&] {
            for (size_t k = 0; k < 2; ++k)
                for (int i = 0; i < kPhotos; ++i)
                    if (saver::Form1->SlideImage(k).Picture.Width() == WidthOfSlide(100 + i))
                        shownFirst.insert("photo" + std::to_string(i) + ".jpg");
        });
        c.end(m);
        m.Run("/s", program::ProcessMain);
        const std::vector<std::string> cards = CardsInLog(m);
        ASSERT_GE(cards.size(), c.dealt) << ::testing::PrintToString(cards);
        std::set<std::string> again(cards.begin() + std::ptrdiff_t(c.dealt), cards.end());
        std::set<std::string> neverShown;
        for (size_t i = 0; i < c.dealt; ++i)
            if (!shownFirst.count(cards[i]) && (i >= 4 || !c.tickShowed)) neverShown.insert("/again " + cards[i]);
        EXPECT_EQ(neverShown.size(), 2u) << ::testing::PrintToString(cards);
        EXPECT_EQ(again, neverShown) << ::testing::PrintToString(cards);
        EXPECT_EQ(cards.size(), c.dealt + neverShown.size()) << ::testing::PrintToString(cards);
        EXPECT_EQ(std::set<std::string>(cards.begin(), cards.begin() + std::ptrdiff_t(c.dealt)).size(), c.dealt)
            << "each card once";
    }
}

// ---- the wipes: every monitor's in the same tick, paced as one

struct MonitorTick {
    std::string wipe;
    std::vector<std::vector<TraceEntry>> lines;  // by monitor, as its area tells
    std::vector<TraceEntry> sleeps;
    bool bothBeforeFirstPause = false;
};

// The first round of ticks on two 800 x 600 monitors side by side.
std::vector<MonitorTick> TwoMonitorTicks() {
    const size_t count = saver::Wipes().size();
    Machine m;
    m.SetMonitors({vcl::Rect(0, 0, 800, 600), vcl::Rect(800, 0, 1600, 600)});
    InstallDistinctSlides(m);
    Settings(m, 3, 100);
    m.StopAt(int64_t(count + 1) * 3000 - 100);
    m.Run("/s", program::ProcessMain);
    std::vector<MonitorTick> ticks(count, MonitorTick{"", {{}, {}}, {}, false});
    for (const TraceEntry& e : m.trace) {
        if (e.at < 3000) continue;
        const size_t tick = size_t((e.at - 3000) / 3000);
        if (tick >= count) continue;
        MonitorTick& t = ticks[tick];
        if (e.kind == TraceEntry::Wipe) t.wipe = e.text;
        if (e.kind == TraceEntry::Sleep) t.sleeps.push_back(e);
        if (e.kind != TraceEntry::Line) continue;
        t.lines[e.x0 < 800 ? 0 : 1].push_back(e);
        if (t.sleeps.empty()) t.bothBeforeFirstPause = !t.lines[0].empty() && !t.lines[1].empty();
    }
    return ticks;
}

TEST(EveryMonitorWipes, BothMonitorsWipeInOneTickWithOneMonitorsPauses) {
    struct Figures {
        size_t pauses;
        uint32_t pauseMs, totalMs;
    };
    // As one 800 x 600 screen's: the fan, the grid, the blinds.
    const Figures single[] = {{40, 10, 400}, {13, 30, 390}, {99, 7, 693}};
    const std::vector<MonitorTick> ticks = TwoMonitorTicks();
    ASSERT_EQ(ticks.size(), 3u);
    for (size_t w = 0; w < ticks.size(); ++w) {
        SCOPED_TRACE(ticks[w].wipe);
        EXPECT_EQ(ticks[w].wipe, saver::Wipes()[w].name);
        EXPECT_TRUE(ticks[w].bothBeforeFirstPause) << "each monitor's first step before the first pause";
        ASSERT_EQ(ticks[w].sleeps.size(), single[w].pauses);
        uint32_t total = 0;
        for (const TraceEntry& s : ticks[w].sleeps) {
            EXPECT_EQ(s.ms, single[w].pauseMs);
            total += s.ms;
        }
        EXPECT_EQ(total, single[w].totalMs);
        // The second monitor's lines are the first's, moved onto it.
        const auto& first = ticks[w].lines[0];
        const auto& second = ticks[w].lines[1];
        ASSERT_EQ(first.size(), second.size());
        ASSERT_FALSE(first.empty());
        for (size_t i = 0; i < first.size(); ++i) {
            ASSERT_EQ(second[i].x0, first[i].x0 + 800) << i;
            ASSERT_EQ(second[i].x1, first[i].x1 + 800) << i;
            ASSERT_EQ(second[i].y0, first[i].y0) << i;
            ASSERT_EQ(second[i].y1, first[i].y1) << i;
        }
        // And none of them reaches the other monitor: a line's last pixel
        // is one short of its end.
        for (const TraceEntry& e : first) {
            ASSERT_LE(std::max(e.x0, e.x1), 800) << e.x0 << "," << e.y0 << " " << e.x1 << "," << e.y1;
            ASSERT_LE(std::max(e.y0, e.y1), 600) << e.x0 << "," << e.y0 << " " << e.x1 << "," << e.y1;
        }
    }
    // The fan reaches no edge beyond its screen: its lines are one screen's.
    EXPECT_EQ(ticks[0].lines[0].size(), 2814u);
}

// Monitors of other sizes: each wipe is its own monitor's, and a round of
// steps pauses once, the longest of them.
TEST(EveryMonitorWipes, UnequalMonitorsPauseOnceARound) {
    Machine m;
    m.recordLines = false;
    m.SetMonitors({vcl::Rect(0, 0, 800, 600), vcl::Rect(-1080, -600, 0, 1320)});
    InstallDistinctSlides(m);
    Settings(m, 3, 100);
    int quarterPrimary = 0, quarterPortrait = 0;
    m.At(1, [&] {
        quarterPrimary = saver::SlideShow->MonitorWiping(0).QuarterWidth;
        quarterPortrait = saver::SlideShow->MonitorWiping(1).QuarterWidth;
    });
    m.StopAt(3000 + 2900);
    m.Run("/s", program::ProcessMain);
    EXPECT_EQ(quarterPrimary, 200);
    EXPECT_EQ(quarterPortrait, 270);
    // The fan: 200 steps on the primary, 270 on the other, a pause every
    // fifth step: the longer one's 54 pauses of 10 ms.
    uint32_t total = 0;
    size_t pauses = 0;
    for (const TraceEntry& e : m.trace)
        if (e.kind == TraceEntry::Sleep && e.at >= 3000) total += e.ms, ++pauses;
    EXPECT_EQ(pauses, 54u);
    EXPECT_EQ(total, 540u);
}

// ---- monitors added, removed and resized during the show

TEST(EveryMonitorLayout, TheWindowFollowsTheMonitorsAtTheNextTick) {
    const std::vector<vcl::TRect> two = {vcl::Rect(0, 0, 800, 600), vcl::Rect(800, 0, 1600, 600)};
    const std::vector<vcl::TRect> one = {vcl::Rect(0, 0, 1024, 768)};
    const std::vector<vcl::TRect> three = {vcl::Rect(0, 0, 800, 600), vcl::Rect(-640, 0, 0, 480),
                                           vcl::Rect(0, -1024, 1280, 0)};
    Machine m;
    m.recordLines = false;
    m.SetMonitors(two);
    InstallDistinctSlides(m);
    Settings(m, 3, 50);
    struct Seen {
        vcl::TRect window;
        std::vector<MonitorSlide> slides;
        std::vector<vcl::TRect> layout;
    };
    std::vector<Seen> seen;
    auto look = [&](size_t monitors) {
        seen.push_back({ShowWindowRect(m), Slides(monitors), saver::SlideShow->MonitorLayout()});
    };
    m.At(1000, [&] { m.SetMonitors(one); });  // removed, and the primary resized
    m.At(2900, [&] { look(1); });              // not yet followed
    m.At(5500, [&] { look(2); });
    m.At(5800, [&] { m.SetMonitors(three); });
    m.At(8500, [&] { look(3); });
    m.StopAt(8600);
    const auto result = m.Run("/s", program::ProcessMain);
    EXPECT_TRUE(result.stopped);
    ASSERT_EQ(seen.size(), 3u);

    EXPECT_EQ(seen[0].window, vcl::Rect(0, 0, 1600, 600));
    EXPECT_EQ(seen[1].window, vcl::Rect(0, 0, 1024, 768));
    EXPECT_EQ(seen[1].layout, one);
    EXPECT_EQ(seen[1].slides[0].bounds, Expected(seen[1].slides[0].pictureWidth, one[0], one[0], 50));
    EXPECT_EQ(seen[1].slides[1].bounds.Width(), 0) << "the removed monitor's slide is gone";
    EXPECT_EQ(seen[1].slides[1].pictureWidth, 0);

    const vcl::TRect window = Enclosing(three);
    EXPECT_EQ(seen[2].window, window);
    EXPECT_EQ(seen[2].layout, three);
    std::set<int> pictures;
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const MonitorSlide& slide = seen[2].slides[k];
        EXPECT_GT(slide.pictureWidth, 0) << "every monitor covered";
        pictures.insert(slide.pictureWidth);
        EXPECT_EQ(slide.bounds, Expected(slide.pictureWidth, three[k], window, 50));
    }
    EXPECT_EQ(pictures.size(), 3u);
    EXPECT_TRUE(m.boxes.empty()) << m.boxes.front().text;
}

// ---- portrait pictures prefer portrait monitors

TEST(PortraitPreference, SwapsOnlyWhereBothKindsMeetTheOtherKind) {
    struct Case {
        std::vector<bool> portraitMonitor, portraitPicture;
        std::vector<size_t> order;
    };
    const Case cases[] = {
        {{false, true}, {true, false}, {1, 0}},               // crossed: swapped
        {{false, true}, {false, true}, {0, 1}},               // already fitting
        {{false, true}, {false, false}, {0, 1}},              // one kind of picture
        {{false, true}, {true, true}, {0, 1}},
        {{false, false}, {true, false}, {0, 1}},              // one kind of monitor
        {{true, false, true}, {false, true, true}, {1, 0, 2}},
        {{true, true, false, false}, {false, false, true, true}, {2, 3, 0, 1}},
        {{true, false, false}, {false, true, true}, {1, 0, 2}},  // one portrait monitor, two pictures for it
        {{}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.portraitPicture));
        EXPECT_EQ(saver::PreferPortrait(c.portraitMonitor, c.portraitPicture), c.order);
    }
}

// A landscape primary and a portrait monitor: each tick's two pictures go
// portrait to portrait where the tick took one of each kind.
TEST(PortraitPreference, TheShowPutsAPortraitPictureOnThePortraitMonitor) {
    Machine m;
    m.recordLines = false;
    m.SetMonitors({vcl::Rect(0, 0, 800, 600), vcl::Rect(800, 0, 1400, 800)});
    // In the catalogue's order, two a tick: portrait, landscape; landscape,
    // landscape; landscape, portrait; portrait, portrait.
    const bool portrait[] = {true, false, false, false, false, true, true, true};
    for (int p = 0; p < 30; ++p) {
        const bool tall = p < 8 && portrait[p];
        m.WriteFile(Installed + zarp::SlideCatalogue[size_t(p)],
                    tall ? SolidJpeg(60, WidthOfSlide(p), 0x204080) : SolidJpeg(WidthOfSlide(p), 60, 0x204080));
    }
    Settings(m, 3, 100);
    std::vector<std::vector<vcl::TRect>> sizes;  // each monitor's picture, as 0,0,width,height
    for (int k = 0; k <= 3; ++k)
        m.At(int64_t(k) * 3000 + 2500, [&] {
            std::vector<vcl::TRect> tick;
            for (size_t monitor = 0; monitor < 2; ++monitor) {
                const vcl::TPicture& picture = saver::Form1->SlideImage(monitor).Picture;
                tick.push_back(vcl::Rect(0, 0, picture.Width(), picture.Height()));
            }
            sizes.push_back(tick);
        });
    m.StopAt(3 * 3000 + 2600);
    m.Run("/s", program::ProcessMain);
    auto landscape = [](int p) { return vcl::Rect(0, 0, WidthOfSlide(p), 60); };
    auto tall = [](int p) { return vcl::Rect(0, 0, 60, WidthOfSlide(p)); };
    const std::vector<std::vector<vcl::TRect>> expected = {
        {landscape(1), tall(0)},  // swapped
        {landscape(2), landscape(3)},
        {landscape(4), tall(5)},
        {tall(6), tall(7)},
    };
    EXPECT_EQ(sizes, expected);
    EXPECT_TRUE(m.boxes.empty()) << m.boxes.front().text;
}

// ---- input on any monitor ends the show

struct InputCase {
    const char* name;
    bool folder;
    std::function<void(Machine&)> script;
};

class EveryMonitorInput : public ::testing::TestWithParam<InputCase> {};

TEST_P(EveryMonitorInput, OnTheSecondMonitorEndsTheShow) {
    const InputCase& c = GetParam();
    Machine m;
    m.recordLines = false;
    m.background = Machine::Background::OnThread;
    m.SetMonitors({vcl::Rect(0, 0, 800, 600), vcl::Rect(-1024, 0, 0, 768)});
    InstallDistinctSlides(m);
    for (int i = 0; i < 4; ++i)
        m.WriteFile(Pictures + "\\photo" + std::to_string(i) + ".jpg", SolidJpeg(640, 480, 0xC81E1E));
    Settings(m, 30, 50);
    if (c.folder) m.SetString(Key, "folder", Pictures);
    c.script(m);
    m.StopAt(20'000);
    const auto result = m.Run("/s", program::ProcessMain);
    EXPECT_FALSE(result.stopped);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_LT(m.Now(), 20'000);
}

// The second monitor's slide, 640 x 480 at 50 % on 1024 x 768: at
// (-768, 154) to (-256, 538) on the screen.
const std::function<void(Machine&)> ClickOnTheSlide = [](Machine& m) { m.ClickAt(3000, -500, 300); };
const std::function<void(Machine&)> ClickBeside = [](Machine& m) { m.ClickAt(3000, -1000, 700); };
const std::function<void(Machine&)> PressKey = [](Machine& m) { m.KeyAt(3000, 'A'); };
const std::function<void(Machine&)> MoveAway = [](Machine& m) {
    m.MoveAt(3000, -500, 300);
    m.MoveAt(3100, -506, 300);
};

INSTANTIATE_TEST_SUITE_P(Cases, EveryMonitorInput,
                         ::testing::Values(InputCase{"ClickOnTheSlide", false, ClickOnTheSlide},
                                           InputCase{"ClickBeside", false, ClickBeside},
                                           InputCase{"Key", false, PressKey}, InputCase{"Move", false, MoveAway},
                                           InputCase{"FolderClickOnTheSlide", true, ClickOnTheSlide},
                                           InputCase{"FolderClickBeside", true, ClickBeside},
                                           InputCase{"FolderKey", true, PressKey},
                                           InputCase{"FolderMove", true, MoveAway}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the setting

struct SettingCase {
    const char* name;
    std::function<void(Machine&)> set;
    bool every;
    std::vector<std::string> notes;
};

class MonitorsSetting : public ::testing::TestWithParam<SettingCase> {};

// Missing, 0 or of another type: the primary monitor alone, the others
// left black, as the show has always been.
TEST_P(MonitorsSetting, PicksEveryMonitorOrThePrimaryAlone) {
    const SettingCase& c = GetParam();
    Machine m;
    m.recordLines = false;
    m.SetMonitors({vcl::Rect(0, 0, 800, 600), vcl::Rect(800, 0, 1600, 600)});
    InstallDistinctSlides(m);
    Settings(m, 3, 50, false);
    c.set(m);
    vcl::TRect window{};
    bool every = false;
    vcl::Raster second;
    m.At(3500, [&] {
        window = ShowWindowRect(m);
        every = saver::SlideShow->OnEveryMonitor();
        second = m.ScreenAt(vcl::Rect(800, 0, 1600, 600));
    });
    m.StopAt(3600);
    m.Run("/s", program::ProcessMain);
    EXPECT_EQ(every, c.every);
    EXPECT_EQ(window, c.every ? vcl::Rect(0, 0, 1600, 600) : vcl::Rect(0, 0, 800, 600));
    const bool black = std::all_of(second.pixels.begin(), second.pixels.end(), [](uint32_t p) { return p == 0; });
    EXPECT_EQ(black, !c.every);
    EXPECT_EQ(m.notes, c.notes);
    EXPECT_TRUE(m.boxes.empty()) << m.boxes.front().text;
}

INSTANTIATE_TEST_SUITE_P(
    Values, MonitorsSetting,
    ::testing::Values(SettingCase{"Missing", [](Machine&) {}, false, {}},
                      SettingCase{"Zero", [](Machine& m) { m.SetDword(Key, "monitors", 0); }, false, {}},
                      SettingCase{"One", [](Machine& m) { m.SetDword(Key, "monitors", 1); }, true, {}},
                      SettingCase{"AText",
                                  [](Machine& m) { m.SetString(Key, "monitors", "1"); },
                                  false,
                                  {"the setting \"monitors\" is not a number: showing the primary monitor only"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
