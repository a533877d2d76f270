// The slide show as a user sees it, on the headless machine: what lands on
// the screen, the wipes' segments and pauses, the rotation past bad files,
// and the input that ends the show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "TestPictures.h"

#include <jerror.h>
#include "backends/headless/Machine.h"
#include "vcl/JpegCodec.h"
#include "vcl/System.h"
#include "zarp/CatalogueSource.h"
#include "zarp/Wipes.h"
#include "zarp/program.h"
#include "zarp/saver.h"
#include "tools/JpegWriter.h"

namespace {

using headless::Machine;
using headless::TraceEntry;
using testpics::Near;
using testpics::SolidJpeg;

const std::string Folder = "C:\\WINDOWS\\zarp\\";
const std::string Key = "Software\\zarp";
constexpr uint32_t Red = 0xC81E1E;

struct Box {
    int left, top, width, height;
};

Box ImageBox() {
    auto* image = saver::Form1->Image1;
    return {image->Left(), image->Top(), image->Width(), image->Height()};
}

// The position of the installed catalogue that the next tick shows.
int SlideIndex() {
    const auto* catalogue = dynamic_cast<const saver::CatalogueSource*>(saver::SlideShow->Source());
    return catalogue ? catalogue->SlideIndex : -1;
}

// Runs look when the process ends through Halt, before the saver unit's
// finalization frees the show.
void AtShowEnd(Machine& m, std::function<void()> look) {
    m.At(0, [look = std::move(look)] { vcl::AddFinalization(look); });
}

// Slide p is 100 + 4p pixels wide, so its width tells which one is shown.
int WidthOfSlide(int p) { return 100 + 4 * p; }

void InstallDistinctSlides(Machine& m) {
    for (int p = 0; p < 30; ++p)
        m.WriteFile(Folder + zarp::SlideCatalogue[size_t(p)], SolidJpeg(WidthOfSlide(p), 60, 0x204080 + 4 * p));
}

void Settings(Machine& m, int delay, int scaling) {
    m.SetDword(Key, "delay", delay);
    m.SetDword(Key, "scaling", scaling);
}

// ---- placement on activation

// Where activation placed the first slide, and the screen then.
std::pair<Box, vcl::Raster> ShowFirstSlide(Machine& m) {
    m.recordLines = false;
    std::pair<Box, vcl::Raster> shown;
    m.At(1, [&] { shown = {ImageBox(), m.Screen()}; });
    m.StopAt(2);
    m.Run("/s", program::ProcessMain);
    return shown;
}

struct PlacementCase {
    int screenW, screenH, pictureW, pictureH, scaling;
    Box expected;
};

class Placement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, SlideLandsOnItsRectangleOnBlack) {
    const PlacementCase& c = GetParam();
    Machine m(c.screenW, c.screenH);
    m.WriteFile(Folder + "a.jpg", SolidJpeg(c.pictureW, c.pictureH, Red));
    Settings(m, 10, c.scaling);
    const auto [seen, shown] = ShowFirstSlide(m);

    EXPECT_EQ(seen.left, c.expected.left);
    EXPECT_EQ(seen.top, c.expected.top);
    EXPECT_EQ(seen.width, c.expected.width);
    EXPECT_EQ(seen.height, c.expected.height);
    ASSERT_EQ(shown.width, c.screenW);
    const Box& e = c.expected;
    if (e.width == 0 || e.height == 0) {
        EXPECT_EQ(shown.at(e.left, e.top), 0u);
        EXPECT_TRUE(m.boxes.empty()) << m.boxes.front().text;
        return;
    }
    auto pixel = [&shown = shown](int x, int y) { return shown.at(x, y); };
    const int firstX = std::max(e.left, 0), firstY = std::max(e.top, 0);
    const int lastX = std::min(e.left + e.width, c.screenW) - 1, lastY = std::min(e.top + e.height, c.screenH) - 1;
    EXPECT_TRUE(Near(pixel(firstX, firstY), Red)) << std::hex << pixel(firstX, firstY);
    EXPECT_TRUE(Near(pixel(lastX, lastY), Red)) << std::hex << pixel(lastX, lastY);
    if (e.left > 0) {
        EXPECT_EQ(pixel(e.left - 1, e.top), 0u);
    }
    if (e.top > 0) {
        EXPECT_EQ(pixel(e.left, e.top - 1), 0u);
    }
    if (e.left + e.width < c.screenW) {
        EXPECT_EQ(pixel(e.left + e.width, e.top + e.height - 1), 0u);
    }
    if (e.top + e.height < c.screenH) {
        EXPECT_EQ(pixel(e.left + e.width - 1, e.top + e.height), 0u);
    }
    EXPECT_TRUE(m.boxes.empty()) << m.boxes.front().text;
}

INSTANTIATE_TEST_SUITE_P(
    Screens, Placement,
    ::testing::Values(PlacementCase{800, 600, 640, 480, 100, {0, 0, 800, 600}},
                      PlacementCase{800, 600, 640, 480, 50, {200, 120, 400, 300}},
                      PlacementCase{800, 600, 640, 480, 70, {120, 72, 560, 420}},
                      PlacementCase{1024, 768, 400, 300, 100, {192, 115, 640, 480}},
                      PlacementCase{1280, 720, 640, 480, 100, {0, 0, 1280, 720}},
                      PlacementCase{640, 480, 640, 480, 100, {0, 0, 640, 480}},
                      // A scaling of nothing places an empty picture where its centre would be.
                      PlacementCase{800, 600, 640, 480, 0, {400, 240, 0, 0}},
                      // 641 at 50 % is 320.5, which rounds to even: 320, then 400 on screen.
                      PlacementCase{800, 600, 641, 480, 50, {200, 120, 400, 300}},
                      // Larger than the screen: nothing clips the placement.
                      PlacementCase{640, 480, 800, 600, 100, {-80, -48, 800, 600}},
                      PlacementCase{320, 240, 2000, 1500, 100, {-340, -204, 1000, 750}}));

// A photo on a large screen is stretched to many times the screen's size;
// the screen still shows its middle, whatever the whole would cost.
TEST(Activation, SlideFarLargerThanTheScreenCoversIt) {
    struct Case {
        int screenW, screenH, pictureW, pictureH;
    };
    const Case cases[] = {{1280, 960, 4000, 3000},    // 8000 x 6000 stretched
                          {1920, 1080, 6000, 4000}};  // 18000 x 9000
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.pictureW << "x" << c.pictureH);
        Machine m(c.screenW, c.screenH);
        m.WriteFile(Folder + "a.jpg", SolidJpeg(c.pictureW, c.pictureH, Red));
        Settings(m, 10, 100);
        m.recordLines = false;
        vcl::Raster shown;
        m.At(1, [&] { shown = m.Screen(); });
        m.StopAt(2);
        m.Run("/s", program::ProcessMain);
        ASSERT_EQ(shown.width, c.screenW);
        ASSERT_EQ(shown.height, c.screenH);
        EXPECT_TRUE(std::all_of(shown.pixels.begin(), shown.pixels.end(), [](uint32_t p) { return Near(p, Red); }));
        EXPECT_TRUE(m.boxes.empty()) << m.boxes.front().text;
    }
}

// A camera's portrait photo lies on its side in the file, with an Exif tag
// that says so: it is placed by its upright size and drawn upright.
TEST(Activation, PortraitPhotoStandsUpright) {
    constexpr uint32_t Blue = 0x1E1EC8;
    // Stored 640 x 480, red on the left and blue on the right; to be turned a
    // quarter clockwise (tag 6): upright 480 x 640, red above and blue below.
    vcl::Raster stored(640, 480, Red);
    for (int y = 0; y < 480; ++y)
        for (int x = 320; x < 640; ++x) stored.at(x, y) = Blue;
    Machine m(800, 600);
    m.WriteFile(Folder + "a.jpg", testpics::WithOrientation(tools::EncodeJpeg(stored, 100, false), 6));
    Settings(m, 10, 50);
    const auto [seen, shown] = ShowFirstSlide(m);

    // 480 x 640 at 50 % on 800 x 600: 300 x 400 at (250, 80).
    EXPECT_EQ(seen.left, 250);
    EXPECT_EQ(seen.top, 80);
    EXPECT_EQ(seen.width, 300);
    EXPECT_EQ(seen.height, 400);
    ASSERT_EQ(shown.width, 800);
    EXPECT_TRUE(Near(shown.at(260, 90), Red)) << std::hex << shown.at(260, 90);
    EXPECT_TRUE(Near(shown.at(540, 270), Red)) << std::hex << shown.at(540, 270);
    EXPECT_TRUE(Near(shown.at(260, 290), Blue)) << std::hex << shown.at(260, 290);
    EXPECT_TRUE(Near(shown.at(540, 470), Blue)) << std::hex << shown.at(540, 470);
    EXPECT_EQ(shown.at(249, 200), 0u);
    EXPECT_EQ(shown.at(550, 200), 0u);
    EXPECT_EQ(shown.at(400, 79), 0u);
    EXPECT_EQ(shown.at(400, 480), 0u);
    EXPECT_TRUE(m.boxes.empty()) << m.boxes.front().text;
}

TEST(Activation, HidesCursorAndUsesStoredDelay) {
    Machine m;
    m.WriteFile(Folder + "a.jpg", SolidJpeg(64, 48, Red));
    Settings(m, 5, 70);
    uint32_t interval = 0;
    int cursor = 0, quarterWidth = 0, cellSize = 0;
    m.At(1, [&] {
        interval = saver::Form1->Timer1->Interval();
        cursor = m.cursorCount;
        quarterWidth = saver::SlideShow->Wiping().QuarterWidth;
        cellSize = saver::SlideShow->Wiping().CellSize;
    });
    m.StopAt(2);
    m.Run("/s", program::ProcessMain);
    EXPECT_EQ(interval, 5000u);
    EXPECT_LT(cursor, 0);
    EXPECT_EQ(quarterWidth, 200);
    EXPECT_EQ(cellSize, 67);
}

TEST(Activation, WithoutSettingsKeyUsesDefaultsAndCreatesNothing) {
    Machine m(640, 480);
    m.WriteFile(Folder + "a.jpg", SolidJpeg(640, 480, Red));
    uint32_t interval = 0;
    int scalePercent = 0, quarterWidth = 0, cellSize = 0;
    m.At(1, [&] {
        interval = saver::Form1->Timer1->Interval();
        scalePercent = saver::SlideShow->ScalePercent();
        quarterWidth = saver::SlideShow->Wiping().QuarterWidth;
        cellSize = saver::SlideShow->Wiping().CellSize;
    });
    m.StopAt(2);
    m.Run("/s", program::ProcessMain);
    EXPECT_EQ(interval, 10000u);
    EXPECT_EQ(scalePercent, 100);
    EXPECT_FALSE(m.KeyExists(Key));
    EXPECT_EQ(quarterWidth, 160);
    EXPECT_EQ(cellSize, 53);
}

// ---- bad settings and files are reported, and the show goes on

struct BadStart {
    const char* name;
    void (*prepare)(Machine&);
    std::string report;
    uint32_t interval;
};

class BadStartReports : public ::testing::TestWithParam<BadStart> {};

TEST_P(BadStartReports, ReportedAndWindowStaysBlack) {
    const BadStart& c = GetParam();
    Machine m;
    m.recordLines = false;
    c.prepare(m);
    uint32_t interval = 1;
    vcl::HWND applicationWindow = 0;
    const vcl::TCanvas* desktopCanvas = nullptr;
    m.At(1, [&] {
        interval = saver::Form1->Timer1->Interval();
        applicationWindow = m.ApplicationWindow();
        desktopCanvas = saver::SlideShow->DesktopCanvas();
    });
    m.StopAt(2);
    m.Run("/s", program::ProcessMain);
    ASSERT_EQ(m.boxes.size(), 1u);
    EXPECT_EQ(m.boxes[0].text, c.report);
    EXPECT_EQ(m.boxes[0].caption, "zarp");
    EXPECT_EQ(m.boxes[0].owner, applicationWindow);
    EXPECT_EQ(interval, c.interval);
    EXPECT_EQ(desktopCanvas, nullptr);
    EXPECT_EQ(m.Screen().at(400, 300), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadStartReports,
    ::testing::Values(
        BadStart{"MissingScaling",
                 [](Machine& m) {
                     m.WriteFile(Folder + "a.jpg", SolidJpeg(64, 48, Red));
                     m.SetDword(Key, "delay", 4);
                 },
                 "Failed to get data for 'scaling'.", 4000},
        BadStart{"DelayOfWrongType",
                 [](Machine& m) {
                     m.WriteFile(Folder + "a.jpg", SolidJpeg(64, 48, Red));
                     m.SetString(Key, "delay", "10");
                     m.SetDword(Key, "scaling", 100);
                 },
                 "Invalid data type for 'delay'.", 0},
        BadStart{"FirstSlideMissing", [](Machine& m) { Settings(m, 3, 100); },
                 "Cannot open file C:\\WINDOWS\\zarp\\a.jpg.", 3000},
        BadStart{"FirstSlideUnreadable",
                 [](Machine& m) {
                     Settings(m, 3, 100);
                     m.WriteFile(Folder + "a.jpg", SolidJpeg(64, 48, Red));
                     m.unreadable.insert(Folder + "a.jpg");
                 },
                 "Cannot open file C:\\WINDOWS\\zarp\\a.jpg.", 3000},
        BadStart{"FirstSlideNotAJpeg",
                 [](Machine& m) {
                     Settings(m, 3, 100);
                     m.WriteFile(Folder + "a.jpg", "this is no picture at all");
                 },
                 "JPEG error #" + std::to_string(JERR_NO_SOI) + ".", 3000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Activation, StoredDelayOfZeroKeepsFirstSlideForGood) {
    Machine m;
    m.recordLines = false;
    InstallDistinctSlides(m);
    Settings(m, 0, 100);
    int width = 0;
    m.At(59'000, [&] { width = saver::Form1->Image1->Picture.Width(); });
    m.StopAt(60'000);
    auto result = m.Run("/s", program::ProcessMain);
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(width, WidthOfSlide(0));
    EXPECT_TRUE(m.boxes.empty());
}

// ---- the wipes: segments and pauses

struct WipeFigures {
    size_t lines;
    size_t pauses;
    uint32_t pauseMs;
    uint32_t totalMs;
};

struct TickTrace {
    std::string wipe;  // as the tick named it
    std::vector<TraceEntry> lines;
    std::vector<TraceEntry> sleeps;
};

// The lines and pauses of each of the first `count` ticks (3 s apart), by
// default one round of the wipes.
std::vector<TickTrace> FirstTicks(int screenW, int screenH, size_t count = saver::Wipes().size()) {
    Machine m(screenW, screenH);
    InstallDistinctSlides(m);
    Settings(m, 3, 100);
    m.StopAt(int64_t(count + 1) * 3000 - 100);
    m.Run("/s", program::ProcessMain);
    std::vector<TickTrace> ticks(count);
    for (const TraceEntry& e : m.trace) {
        if (e.at < 3000) continue;
        size_t tick = size_t((e.at - 3000) / 3000);
        if (tick >= count) continue;
        if (e.kind == TraceEntry::Wipe) ticks[tick].wipe = e.text;
        if (e.kind == TraceEntry::Line) ticks[tick].lines.push_back(e);
        if (e.kind == TraceEntry::Sleep) ticks[tick].sleeps.push_back(e);
    }
    return ticks;
}

void ExpectFigures(const TickTrace& t, const WipeFigures& f) {
    EXPECT_EQ(t.lines.size(), f.lines);
    EXPECT_EQ(t.sleeps.size(), f.pauses);
    uint32_t total = 0;
    for (const auto& s : t.sleeps) {
        EXPECT_EQ(s.ms, f.pauseMs);
        total += s.ms;
    }
    EXPECT_EQ(total, f.totalMs);
}

struct Segment {
    int x0, y0, x1, y1;
    bool operator==(const Segment&) const = default;
};

Segment At(const std::vector<TraceEntry>& lines, size_t i) {
    return {lines.at(i).x0, lines.at(i).y0, lines.at(i).x1, lines.at(i).y1};
}

TEST(Wipes, On800x600) {
    auto ticks = FirstTicks(800, 600);
    EXPECT_EQ(ticks[0].wipe, "fan");
    EXPECT_EQ(ticks[1].wipe, "grid");
    EXPECT_EQ(ticks[2].wipe, "blinds");
    ExpectFigures(ticks[0], {2814, 40, 10, 400});
    ExpectFigures(ticks[1], {29376, 13, 30, 390});
    ExpectFigures(ticks[2], {881, 99, 7, 693});

    const auto& fan = ticks[0].lines;
    for (const auto& e : fan) {
        ASSERT_EQ(e.x0, 400);
        ASSERT_EQ(e.y0, 300);
    }
    const std::vector<Segment> firstStep = {
        {400, 300, -1, -1},  {400, 300, 200, -1}, {400, 300, 400, -1}, {400, 300, 600, -1}, {400, 300, 0, 600},
        {400, 300, 200, 600}, {400, 300, 400, 600}, {400, 300, 600, 600}, {400, 300, -1, 0},   {400, 300, -1, 200},
        {400, 300, -1, 400}, {400, 300, 800, 0},  {400, 300, 800, 200}, {400, 300, 800, 400}};
    const std::vector<Segment> lastStep = {
        {400, 300, 199, -1}, {400, 300, 400, -1}, {400, 300, 600, -1}, {400, 300, 800, -1}, {400, 300, 200, 600},
        {400, 300, 400, 600}, {400, 300, 600, 600}, {400, 300, 800, 600}, {400, 300, -1, 200}, {400, 300, -1, 400},
        {400, 300, -1, 600}, {400, 300, 800, 200}, {400, 300, 800, 400}, {400, 300, 800, 600}};
    for (size_t i = 0; i < 14; ++i) {
        EXPECT_EQ(At(fan, i), firstStep[i]) << i;
        EXPECT_EQ(At(fan, fan.size() - 14 + i), lastStep[i]) << i;
    }

    const auto& grid = ticks[1].lines;
    EXPECT_EQ(At(grid, 0), (Segment{34, 34, 1, 1}));
    EXPECT_EQ(At(grid, 1), (Segment{34, 34, 1, 68}));
    EXPECT_EQ(At(grid, 2), (Segment{100, 34, 68, 1}));
    EXPECT_EQ(At(grid, 3), (Segment{100, 34, 68, 68}));
    EXPECT_EQ(At(grid, 216), (Segment{34, 34, 1, 1}));
    EXPECT_EQ(At(grid, 217), (Segment{34, 34, 68, 1}));
    EXPECT_EQ(At(grid, 218), (Segment{34, 100, 1, 68}));
    EXPECT_EQ(At(grid, 219), (Segment{34, 100, 68, 68}));
    EXPECT_EQ(At(grid, 432), (Segment{34, 34, 2, 1}));
    std::vector<int> columnCentres;
    for (size_t i = 0; i < 24; i += 2) columnCentres.push_back(grid[i].x0);
    EXPECT_EQ(columnCentres, (std::vector<int>{34, 100, 168, 234, 302, 368, 436, 502, 570, 636, 704, 770}));

    const auto& blinds = ticks[2].lines;
    EXPECT_EQ(At(blinds, 0), (Segment{0, 0, 0, 600}));
    EXPECT_EQ(At(blinds, 80), (Segment{800, 0, 800, 600}));
    EXPECT_EQ(At(blinds, 81), (Segment{1, 0, 1, 600}));
    EXPECT_EQ(At(blinds, blinds.size() - 1), (Segment{800, 0, 800, 600}));
    EXPECT_EQ(At(blinds, blinds.size() - 2), (Segment{790, 0, 790, 600}));
}

std::vector<Segment> SegmentsOf(const TickTrace& t) {
    std::vector<Segment> segments;
    for (size_t i = 0; i < t.lines.size(); ++i) segments.push_back(At(t.lines, i));
    return segments;
}

// Nothing of one showing of a wipe carries over into the next: the second
// round of the wipes draws and pauses exactly as the first.
TEST(Wipes, EachDrawsTheSameEveryTimeItComesRound) {
    const size_t count = saver::Wipes().size();
    auto ticks = FirstTicks(800, 600, 2 * count);
    for (size_t wipe = 0; wipe < count; ++wipe) {
        SCOPED_TRACE(wipe);
        ASSERT_FALSE(ticks[wipe].lines.empty());
        EXPECT_EQ(ticks[wipe + count].wipe, ticks[wipe].wipe);
        EXPECT_EQ(SegmentsOf(ticks[wipe + count]), SegmentsOf(ticks[wipe]));
        ASSERT_EQ(ticks[wipe + count].sleeps.size(), ticks[wipe].sleeps.size());
        for (size_t i = 0; i < ticks[wipe].sleeps.size(); ++i)
            EXPECT_EQ(ticks[wipe + count].sleeps[i].ms, ticks[wipe].sleeps[i].ms);
    }
}

// The tick trace's readers split its line at spaces and each field at its
// "=": a wipe's name is one word of its own.
TEST(Wipes, NamesAreWordsThatTheTraceReadersKeepWhole) {
    std::vector<std::string> names;
    for (const saver::Wipe& wipe : saver::Wipes()) {
        const std::string name = wipe.name;
        EXPECT_FALSE(name.empty());
        EXPECT_EQ(name.find_first_of(" \t\r\n="), std::string::npos) << name;
        EXPECT_EQ(std::count(names.begin(), names.end(), name), 0) << name << " twice";
        names.push_back(name);
    }
}

TEST(Wipes, On640x480) {
    auto ticks = FirstTicks(640, 480);
    ExpectFigures(ticks[0], {2254, 32, 10, 320});
    ExpectFigures(ticks[1], {23328, 10, 30, 300});
    ExpectFigures(ticks[2], {705, 99, 7, 693});
    int rightmost = 0, lowest = 0;
    for (const auto& e : ticks[1].lines) {
        rightmost = std::max(rightmost, e.x1);
        lowest = std::max(lowest, e.y1);
    }
    EXPECT_EQ(rightmost, 637);
    EXPECT_EQ(lowest, 478);
}

TEST(Wipes, OddWidthPutsFanCentreOnEven) {
    auto ticks = FirstTicks(1025, 768);
    ASSERT_FALSE(ticks[0].lines.empty());
    EXPECT_EQ(ticks[0].lines[0].x0, 512);
    EXPECT_EQ(ticks[0].lines[0].y0, 384);
}

TEST(Wipes, LinesAreBlackOnScreenAndLeaveEndPointUnpainted) {
    Machine m;
    m.recordLines = false;
    for (int p = 0; p < 30; ++p) m.WriteFile(Folder + zarp::SlideCatalogue[size_t(p)], SolidJpeg(640, 480, Red));
    Settings(m, 3, 100);
    // Stopped in the middle of the fan: the slide is still there, crossed by
    // black rays from the centre; the vertical rays end one short of the edge.
    vcl::Raster during;
    m.atStop = [&] { during = m.Screen(); };
    m.StopAt(3200);
    m.Run("/s", program::ProcessMain);
    ASSERT_EQ(during.width, 800);
    EXPECT_EQ(during.at(400, 300), 0u);
    EXPECT_EQ(during.at(400, 0), 0u);
    EXPECT_EQ(during.at(400, 599), 0u);
    EXPECT_TRUE(Near(during.at(790, 350), Red));
}

// ---- the pace of the wipes on Windows' timer

// A Windows backend that never asks for a finer timer: its pauses end on
// the system's default tick of 15.625 ms.
struct MachineThatDoesNotAsk : Machine {
    MachineThatDoesNotAsk(int width, int height) : Machine(width, height) { asksForFinerTimer = false; }
};

struct PauseTotal {
    uint32_t askedMs = 0;
    int64_t lastedUs = 0;
};

// What each wipe of the first round, one a tick (3 s apart), asked for in
// pauses and how long its pauses lasted.
std::vector<PauseTotal> PauseTotals(Machine& m) {
    const size_t wipes = saver::Wipes().size();
    InstallDistinctSlides(m);
    Settings(m, 3, 100);
    m.recordLines = false;
    m.StopAt(int64_t(wipes + 1) * 3000 - 100);
    m.Run("/s", program::ProcessMain);
    std::vector<PauseTotal> totals(wipes);
    for (const TraceEntry& e : m.trace) {
        if (e.kind != TraceEntry::Sleep || e.at < 3000) continue;
        PauseTotal& total = totals.at(size_t((e.at - 3000) / 3000));
        total.askedMs += e.ms;
        total.lastedUs += e.lastedUs;
    }
    return totals;
}

struct PaceCase {
    const char* name;
    int width, height;
    bool backendAsks;
    std::vector<uint32_t> designedMs;  // in the order of Wipes()
};

class WipePace : public ::testing::TestWithParam<PaceCase> {};

// Each wipe's pauses last their designed total within 2 %, under Windows'
// rule that a pause ends on a tick of the process's timer; a backend that
// does not ask for a finer timer misses it (so the check can fail).
TEST_P(WipePace, PausesLastTheirDesignedTotalWithinTwoPercent) {
    const PaceCase& c = GetParam();
    std::unique_ptr<Machine> m = c.backendAsks ? std::make_unique<Machine>(c.width, c.height)
                                               : std::make_unique<MachineThatDoesNotAsk>(c.width, c.height);
    const std::vector<PauseTotal> totals = PauseTotals(*m);
    const auto wipes = saver::Wipes();
    ASSERT_EQ(c.designedMs.size(), wipes.size()) << "a designed total for every wipe";
    for (size_t w = 0; w < wipes.size(); ++w) {
        const char* name = wipes[w].name;
        const double designedMs = c.designedMs[w], lastedMs = double(totals[w].lastedUs) / 1000;
        EXPECT_EQ(totals[w].askedMs, c.designedMs[w]) << name;
        const bool withinTwoPercent = std::abs(lastedMs - designedMs) <= 0.02 * designedMs;
        EXPECT_EQ(withinTwoPercent, c.backendAsks)
            << name << ": pauses lasted " << lastedMs << " ms for " << designedMs << " ms designed";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, WipePace,
    ::testing::Values(PaceCase{"At800x600", 800, 600, true, {400, 390, 693}},
                      PaceCase{"At1920x1080", 1920, 1080, true, {960, 960, 693}},
                      PaceCase{"At800x600BackendDoesNotAsk", 800, 600, false, {400, 390, 693}},
                      PaceCase{"At1920x1080BackendDoesNotAsk", 1920, 1080, false, {960, 960, 693}}),
    [](const auto& info) { return std::string(info.param.name); });

struct TimerRequests {
    std::vector<TraceEntry> begins, ends;
    int64_t firstPause = -1, lastPause = -1;
};

TimerRequests TimerRequestsOf(const Machine& m) {
    TimerRequests r;
    for (const TraceEntry& e : m.trace) {
        if (e.kind == TraceEntry::TimerBegin) r.begins.push_back(e);
        if (e.kind == TraceEntry::TimerEnd) r.ends.push_back(e);
        if (e.kind == TraceEntry::Sleep && r.firstPause < 0) r.firstPause = e.at;
        if (e.kind == TraceEntry::Sleep) r.lastPause = e.at;
    }
    return r;
}

struct ShowEndingCase {
    const char* name;
    void (*script)(Machine&);
};

class ShowTimer : public ::testing::TestWithParam<ShowEndingCase> {};

// The show asks for its 1 ms timer once, as it starts, and gives it back
// once, after its last pause, however it ends.
TEST_P(ShowTimer, HeldFromTheStartToEveryEnding) {
    Machine m;
    m.recordLines = false;
    InstallDistinctSlides(m);
    Settings(m, 3, 100);
    GetParam().script(m);
    m.StopAt(60'000);
    auto result = m.Run("/s", program::ProcessMain);
    ASSERT_FALSE(result.stopped);
    const TimerRequests r = TimerRequestsOf(m);
    ASSERT_EQ(r.begins.size(), 1u);
    ASSERT_EQ(r.ends.size(), 1u);
    EXPECT_EQ(r.begins[0].ms, 1u);
    EXPECT_EQ(r.ends[0].ms, 1u);
    EXPECT_EQ(r.begins[0].at, 0);
    ASSERT_GE(r.firstPause, 0);
    EXPECT_GE(r.ends[0].at, r.lastPause);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, ShowTimer,
    ::testing::Values(ShowEndingCase{"Key", [](Machine& m) { m.KeyAt(3500, 'A'); }},
                      ShowEndingCase{"Click", [](Machine& m) { m.ClickAt(6500, 10, 10); }},
                      ShowEndingCase{"Move", [](Machine& m) {
                                         m.MoveAt(3600, 50, 500);
                                         m.MoveAt(3700, 70, 500);
                                     }},
                      ShowEndingCase{"AltF4", [](Machine& m) { m.AltF4At(3900); }},
                      ShowEndingCase{"Close", [](Machine& m) { m.CloseAt(9500); }},
                      ShowEndingCase{"KeyDuringTheBlinds", [](Machine& m) { m.KeyAt(9100, 'Q'); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The other modes, and a start refused by the guard, leave the system's
// timer alone.
TEST(ShowTimer, OtherModesNeverAskForIt) {
    struct Case {
        const char* name;
        const char* exePath;
        const char* arguments;  // the preview window's handle follows "/p "
        bool anotherInstance;
    };
    for (const Case& c : {Case{"dialog", "C:\\WINDOWS\\zarp.scr", "/c", false},
                          Case{"preview", "C:\\WINDOWS\\zarp.scr", "/p ", false},
                          Case{"installer", "C:\\TEMP\\Install.exe", "", false},
                          Case{"refused show", "C:\\WINDOWS\\zarp.scr", "/s", true}}) {
        SCOPED_TRACE(c.name);
        Machine m;
        m.recordLines = false;
        InstallDistinctSlides(m);
        m.exePath = c.exePath;
        std::string arguments = c.arguments;
        if (arguments == "/p ") arguments += std::to_string(m.AddForeignWindow(vcl::Rect(0, 0, 152, 112), true));
        if (c.anotherInstance) m.PlantSemaphore("LumivaneSemaphore");
        m.StopAt(5000);
        m.Run(arguments, program::ProcessMain);
        const TimerRequests r = TimerRequestsOf(m);
        EXPECT_TRUE(r.begins.empty());
        EXPECT_TRUE(r.ends.empty());
    }
}

// ---- the rotation of slides and wipes

struct Shown {
    int width;
    int wipeIndex;
    int slideIndex;
};

std::vector<Shown> RunTicks(Machine& m, int ticks) {
    std::vector<Shown> shown;
    for (int k = 1; k <= ticks; ++k)
        m.At(int64_t(k) * 3000 + 2500, [&] {
            shown.push_back({saver::Form1->Image1->Picture.Width(), saver::SlideShow->WipeIndex(), SlideIndex()});
        });
    m.StopAt(int64_t(ticks) * 3000 + 2600);
    m.Run("/s", program::ProcessMain);
    return shown;
}

TEST(Rotation, ThirtyOneTicksWrapThroughCatalogueAndWipes) {
    Machine m;
    m.recordLines = false;
    InstallDistinctSlides(m);
    Settings(m, 3, 100);
    auto shown = RunTicks(m, 31);
    ASSERT_EQ(shown.size(), 31u);
    const auto wipes = saver::Wipes();
    std::vector<std::string> named;
    for (const TraceEntry& e : m.trace)
        if (e.kind == TraceEntry::Wipe) named.push_back(e.text);
    ASSERT_EQ(named.size(), 31u);
    for (int k = 1; k <= 31; ++k) {
        EXPECT_EQ(shown[size_t(k - 1)].width, WidthOfSlide(k % 30)) << "tick " << k;
        EXPECT_EQ(shown[size_t(k - 1)].wipeIndex, k % int(wipes.size())) << "tick " << k;
        EXPECT_EQ(named[size_t(k - 1)], wipes[size_t(k - 1) % wipes.size()].name) << "tick " << k;
    }
    EXPECT_EQ(shown[28].slideIndex, 0);  // tick 29 showed zd.jpg
    EXPECT_TRUE(m.boxes.empty());
}

TEST(Rotation, MissingAndBrokenSlidesAreReportedAndSkipped) {
    Machine m;
    m.recordLines = false;
    InstallDistinctSlides(m);
    m.RemoveFile(Folder + "e.jpg");
    m.WriteFile(Folder + "g.jpg", "garbage, not a JPEG");
    m.RemoveFile(Folder + "zd.jpg");
    Settings(m, 3, 100);
    auto shown = RunTicks(m, 31);
    ASSERT_EQ(shown.size(), 31u);
    EXPECT_EQ(shown[3].width, WidthOfSlide(3));    // tick 4 failed: d.jpg stays
    EXPECT_EQ(shown[4].width, WidthOfSlide(5));    // tick 5 loads f.jpg
    EXPECT_EQ(shown[5].width, WidthOfSlide(5));    // tick 6: g.jpg is broken
    EXPECT_EQ(shown[6].width, WidthOfSlide(7));
    EXPECT_EQ(shown[28].width, WidthOfSlide(28));  // tick 29: zd.jpg missing
    EXPECT_EQ(shown[28].slideIndex, 0);
    EXPECT_EQ(shown[29].width, WidthOfSlide(0));   // tick 30: a.jpg again
    ASSERT_EQ(m.boxes.size(), 3u);
    EXPECT_EQ(m.boxes[0].text, "Cannot open file C:\\WINDOWS\\zarp\\e.jpg.");
    EXPECT_EQ(m.boxes[1].text, "JPEG error #" + std::to_string(JERR_NO_SOI) + ".");
    EXPECT_EQ(m.boxes[2].text, "Cannot open file C:\\WINDOWS\\zarp\\zd.jpg.");
    for (const auto& box : m.boxes) EXPECT_EQ(box.caption, "zarp");
    // Beside the text, for a log of the report: the file and the decoder's words.
    EXPECT_EQ(m.boxes[0].detail, "");
    EXPECT_EQ(m.boxes[1].detail, "C:\\WINDOWS\\zarp\\g.jpg: Not a JPEG file: starts with 0x67 0x61");
}

TEST(Rotation, TickWithoutScreenCanvasStillAdvances) {
    Machine m;
    m.recordLines = false;
    InstallDistinctSlides(m);
    m.RemoveFile(Folder + "a.jpg");
    Settings(m, 3, 100);
    auto shown = RunTicks(m, 2);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].width, WidthOfSlide(1));
    EXPECT_EQ(shown[1].width, WidthOfSlide(2));
}

TEST(Rotation, CopyAreaFollowsImageLeftAndHeight) {
    Machine m;
    m.recordLines = false;
    for (int p = 0; p < 30; ++p) m.WriteFile(Folder + zarp::SlideCatalogue[size_t(p)], SolidJpeg(640, 480, Red));
    Settings(m, 3, 50);
    vcl::TRect copyArea{};
    m.At(3450, [&] { copyArea = saver::SlideShow->CopyArea(); });
    m.StopAt(3500);
    m.Run("/s", program::ProcessMain);
    EXPECT_EQ(copyArea, vcl::Rect(200, 300, 800, 600));
}

// ---- the next slide, read and decoded while its wipe draws

// Four colours, one in each quarter: which part of a picture drawn beyond
// the screen lands on it shows in where they meet.
constexpr uint32_t Green = 0x1EC81E, Blue = 0x1E1EC8, Yellow = 0xC8C81E;

vcl::Raster Quadrants(int w, int h) {
    vcl::Raster picture(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) picture.at(x, y) = y < h / 2 ? (x < w / 2 ? Red : Green) : (x < w / 2 ? Blue : Yellow);
    return picture;
}

struct ShowRecord {
    std::vector<vcl::Raster> screens;  // after each tick
    std::vector<headless::MessageBoxRecord> boxes;
    int started = 0, run = 0;          // pieces of background work
};

// Six ticks past every kind of slide: one that cannot be opened, one that
// is no JPEG, one whose data breaks off (found at its first draw), and
// photos drawn far beyond the screen, one of them progressive and turned
// by its Exif tag.
ShowRecord SixTicks(Machine::Background background) {
    Machine m;
    m.recordLines = false;
    m.background = background;
    InstallDistinctSlides(m);
    const std::string photo = tools::EncodeJpeg(Quadrants(1600, 1200), 90, false);
    m.RemoveFile(Folder + "c.jpg");
    m.WriteFile(Folder + "d.jpg", "garbage, not a JPEG");
    m.WriteFile(Folder + "e.jpg", photo.substr(0, photo.size() / 2));
    m.WriteFile(Folder + "f.jpg", photo);
    m.WriteFile(Folder + "g.jpg", testpics::WithOrientation(tools::EncodeJpeg(Quadrants(1200, 1600), 90, true), 6));
    Settings(m, 3, 100);
    ShowRecord record;
    for (int k = 1; k <= 6; ++k) m.At(int64_t(k) * 3000 + 2500, [&] { record.screens.push_back(m.Screen()); });
    m.StopAt(6 * 3000 + 2600);
    m.Run("/s", program::ProcessMain);
    record.boxes = m.boxes;
    record.started = m.backgroundStarted;
    record.run = m.backgroundRun;
    return record;
}

// Whenever the next slide's file is read and decoded (at the tick's start,
// where the tick takes the slide, or on a thread of its own while the wipe
// draws), the show is the same: the same pictures, the same reports at the
// same moments, one file read in each tick and none besides.
TEST(ReadAhead, TheShowIsTheSameWheneverTheNextSlideIsRead) {
    const ShowRecord reference = SixTicks(Machine::Background::WhenWaited);
    ASSERT_EQ(reference.screens.size(), 6u);
    EXPECT_EQ(reference.started, 7);  // activation's reading, then one a tick
    EXPECT_EQ(reference.run, 7);
    // Each report after its wipe: the grid's 390 ms, the blinds' 693 ms, and
    // the damage at the draw that follows the fan's 400 ms.
    ASSERT_EQ(reference.boxes.size(), 3u);
    EXPECT_EQ(reference.boxes[0].text, "Cannot open file C:\\WINDOWS\\zarp\\c.jpg.");
    EXPECT_EQ(reference.boxes[0].at, 6390);
    EXPECT_EQ(reference.boxes[1].text, "JPEG error #" + std::to_string(JERR_NO_SOI) + ".");
    EXPECT_EQ(reference.boxes[1].at, 9693);
    EXPECT_EQ(reference.boxes[2].text, "JPEG error #" + std::to_string(JERR_INPUT_EOF) + ".");
    EXPECT_EQ(reference.boxes[2].at, 12400);
    // f.jpg, 2000 x 1500 at (-600, -360): its middle is at (400, 390).
    const vcl::Raster& photo = reference.screens[4];
    EXPECT_TRUE(Near(photo.at(380, 370), Red)) << std::hex << photo.at(380, 370);
    EXPECT_TRUE(Near(photo.at(420, 370), Green)) << std::hex << photo.at(420, 370);
    EXPECT_TRUE(Near(photo.at(380, 410), Blue)) << std::hex << photo.at(380, 410);
    EXPECT_TRUE(Near(photo.at(420, 410), Yellow)) << std::hex << photo.at(420, 410);
    EXPECT_TRUE(Near(photo.at(0, 0), Red) && Near(photo.at(799, 599), Yellow));

    for (Machine::Background background : {Machine::Background::AtOnce, Machine::Background::OnThread}) {
        SCOPED_TRACE(int(background));
        const ShowRecord record = SixTicks(background);
        EXPECT_EQ(record.started, 7);
        EXPECT_EQ(record.run, 7);
        ASSERT_EQ(record.screens.size(), reference.screens.size());
        for (size_t k = 0; k < record.screens.size(); ++k)
            EXPECT_TRUE(record.screens[k].pixels == reference.screens[k].pixels) << "after tick " << k + 1;
        ASSERT_EQ(record.boxes.size(), reference.boxes.size());
        for (size_t b = 0; b < record.boxes.size(); ++b) {
            EXPECT_EQ(record.boxes[b].text, reference.boxes[b].text);
            EXPECT_EQ(record.boxes[b].detail, reference.boxes[b].detail);
            EXPECT_EQ(record.boxes[b].at, reference.boxes[b].at);
        }
    }
}

// How often the picture shown has been decoded; -1 for no JPEG picture.
int DecodesOfTheShownSlide() {
    const auto* jpeg = dynamic_cast<const vcl::TJPEGImage*>(saver::Form1->Image1->Picture.Graphic());
    return jpeg ? jpeg->Decodes() : -1;
}

// A slide is decoded once, for the place where the show puts it, and its
// paint decodes nothing more: the place that the read-ahead worked out is
// the one placed and drawn. Slides within the screen, far beyond it and
// turned by their Exif tag, at full and at half size; the first one, read
// at activation, too.
TEST(ReadAhead, EachSlideIsDecodedOnceForItsPlace) {
    for (Machine::Background background :
         {Machine::Background::WhenWaited, Machine::Background::AtOnce, Machine::Background::OnThread})
        for (int scaling : {100, 50}) {
            SCOPED_TRACE(::testing::Message() << int(background) << " at " << scaling << " %");
            Machine m;
            m.recordLines = false;
            m.background = background;
            m.WriteFile(Folder + "a.jpg", SolidJpeg(640, 480, Red));
            m.WriteFile(Folder + "b.jpg", tools::EncodeJpeg(Quadrants(1600, 1200), 90, false));
            m.WriteFile(Folder + "c.jpg",
                        testpics::WithOrientation(tools::EncodeJpeg(Quadrants(1200, 1600), 90, true), 6));
            m.WriteFile(Folder + "d.jpg", SolidJpeg(400, 300, Green));
            Settings(m, 3, scaling);
            std::vector<int> decodes;
            for (int k = 0; k <= 3; ++k)
                m.At(int64_t(k) * 3000 + 2500, [&] { decodes.push_back(DecodesOfTheShownSlide()); });
            m.StopAt(3 * 3000 + 2600);
            m.Run("/s", program::ProcessMain);
            EXPECT_EQ(decodes, std::vector<int>(4, 1));
            EXPECT_TRUE(m.boxes.empty()) << m.boxes.front().text;
        }
}

// Under a host the show's window follows the host's. A window that grows
// between a tick's start and its paint leaves the slide prepared for a
// stale size: the paint decodes it afresh for the window as it is, and the
// slide, still in its place, covers the grown window.
TEST(ReadAhead, ASlidePreparedForAStaleSizeIsDecodedAfreshForTheWindowAsItIs) {
    Machine m;
    m.recordLines = false;
    m.WriteFile(Folder + "a.jpg", SolidJpeg(640, 480, Red));
    m.WriteFile(Folder + "b.jpg", tools::EncodeJpeg(Quadrants(1600, 1200), 90, false));
    Settings(m, 3, 100);
    // Due while tick 1 draws its fan, so done once the tick is over, before
    // its paint.
    m.At(3100, [&] {
        m.SetScreenSize(1024, 768);
        m.windowing().SetWindowSize(saver::Form1->Handle(), 1024, 768);
    });
    int decodes = 0;
    vcl::Raster shown;
    m.At(5500, [&] {
        decodes = DecodesOfTheShownSlide();
        shown = m.Screen();
    });
    m.StopAt(5600);
    m.Run("/s", program::ProcessMain);
    EXPECT_EQ(decodes, 2);
    // b.jpg as placed for 800 x 600: 2000 x 1500 at (-600, -360).
    ASSERT_EQ(shown.width, 1024);
    EXPECT_TRUE(Near(shown.at(380, 370), Red)) << std::hex << shown.at(380, 370);
    EXPECT_TRUE(Near(shown.at(420, 410), Yellow)) << std::hex << shown.at(420, 410);
    EXPECT_TRUE(Near(shown.at(1023, 767), Yellow)) << std::hex << shown.at(1023, 767);
    EXPECT_TRUE(m.boxes.empty()) << m.boxes.front().text;
}

// A show ended in the middle of a wipe waits for no work: work not yet
// begun is dropped unread, and a thread is left behind, here one whose
// file never comes back, for the machine to end.
TEST(ReadAhead, AShowEndedDuringAWipeWaitsForNoWork) {
    for (Machine::Background background : {Machine::Background::WhenWaited, Machine::Background::OnThread}) {
        SCOPED_TRACE(int(background));
        Machine m;
        m.recordLines = false;
        m.background = background;
        m.WriteFile(Folder + "a.jpg", SolidJpeg(640, 480, Red));
        m.WriteFile(Folder + "b.jpg", tools::EncodeJpeg(Quadrants(3000, 2000), 90, true));
        if (background == Machine::Background::OnThread) m.unanswering = {Folder + "b.jpg"};
        Settings(m, 3, 100);
        m.StopAt(3200);  // inside tick 1's fan wipe
        const auto result = m.Run("/s", program::ProcessMain);
        EXPECT_TRUE(result.stopped);
        EXPECT_EQ(m.backgroundStarted, 2) << "activation's reading and the tick's";
        EXPECT_EQ(m.backgroundRun, 1) << "the tick's never ran, or never came back";
    }
}

// ---- input

struct InputCase {
    const char* name;
    void (*script)(Machine&);
    bool ends;
};

class Input : public ::testing::TestWithParam<InputCase> {};

TEST_P(Input, EndsTheShowOrNot) {
    const InputCase& c = GetParam();
    Machine m;
    m.recordLines = false;
    // A 640 x 480 slide at 50 %: Image1 at (200, 120), 400 x 300.
    for (int p = 0; p < 30; ++p) m.WriteFile(Folder + zarp::SlideCatalogue[size_t(p)], SolidJpeg(640, 480, Red));
    Settings(m, 30, 50);
    c.script(m);
    m.StopAt(20'000);
    auto result = m.Run("/s", program::ProcessMain);
    EXPECT_EQ(result.stopped, !c.ends);
    EXPECT_EQ(result.exitCode, 0);
    if (c.ends) {
        EXPECT_LT(m.Now(), 20'000);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Input,
    ::testing::Values(
        InputCase{"FirstMoveOnlyAnchors", [](Machine& m) { m.MoveAt(100, 50, 500); }, false},
        InputCase{"FivePixelsEitherWayIgnored",
                  [](Machine& m) {
                      m.MoveAt(100, 50, 500);
                      m.MoveAt(200, 55, 500);
                      m.MoveAt(300, 45, 510);
                      m.MoveAt(400, 55, 590);
                  },
                  false},
        InputCase{"SixPixelsRightEnds",
                  [](Machine& m) {
                      m.MoveAt(100, 50, 500);
                      m.MoveAt(200, 56, 500);
                  },
                  true},
        InputCase{"SixPixelsLeftEnds",
                  [](Machine& m) {
                      m.MoveAt(100, 50, 500);
                      m.MoveAt(200, 44, 500);
                  },
                  true},
        InputCase{"VerticalOnlyNeverEnds",
                  [](Machine& m) {
                      m.MoveAt(100, 50, 0);
                      m.MoveAt(200, 50, 599);
                  },
                  false},
        // From the background onto the slide the reported X jumps by Image1.Left.
        InputCase{"BackgroundOntoSlideEnds",
                  [](Machine& m) {
                      m.MoveAt(100, 198, 200);
                      m.MoveAt(200, 201, 200);
                  },
                  true},
        InputCase{"ClickOnBackgroundEnds", [](Machine& m) { m.ClickAt(100, 10, 590); }, true},
        InputCase{"ClickOnSlideEnds", [](Machine& m) { m.ClickAt(100, 400, 300); }, true},
        InputCase{"ClickInsideImage2Ignored", [](Machine& m) { m.ClickAt(100, 130, 20); }, false},
        InputCase{"MovesInsideImage2Ignored",
                  [](Machine& m) {
                      m.MoveAt(100, 124, 20);
                      m.MoveAt(200, 180, 70);
                  },
                  false},
        InputCase{"LetterEnds", [](Machine& m) { m.KeyAt(100, 'A'); }, true},
        InputCase{"ShiftEnds", [](Machine& m) { m.KeyAt(100, vcl::VK_SHIFT, vcl::ssShift); }, true},
        InputCase{"FunctionKeyEnds", [](Machine& m) { m.KeyAt(100, 0x70); }, true},
        InputCase{"TabIgnored", [](Machine& m) { m.KeyAt(100, vcl::VK_TAB); }, false},
        InputCase{"ShiftTabIgnored", [](Machine& m) { m.KeyAt(100, vcl::VK_TAB, vcl::ssShift); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Input, KeyDuringWipeEndsOnlyAfterTheTick) {
    Machine m;
    m.recordLines = false;
    InstallDistinctSlides(m);
    Settings(m, 3, 100);
    m.KeyAt(3100, 'Q');  // while the fan wipe of tick 1 runs
    int slideIndex = -1;
    AtShowEnd(m, [&] { slideIndex = SlideIndex(); });
    m.StopAt(20'000);
    auto result = m.Run("/s", program::ProcessMain);
    EXPECT_FALSE(result.stopped);
    EXPECT_GE(m.Now(), 3400);  // the fan's 400 ms of pauses were spent first
    EXPECT_EQ(slideIndex, 2);  // and b.jpg was loaded and placed
}

TEST(Input, AltF4RestoresCursorOnceAndReleasesScreen) {
    Machine m;
    m.recordLines = false;
    InstallDistinctSlides(m);
    int openBefore = -1;
    m.At(50, [&] { openBefore = m.OpenDCs(); });
    m.AltF4At(100);
    m.StopAt(20'000);
    auto result = m.Run("/s", program::ProcessMain);
    EXPECT_FALSE(result.stopped);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(m.cursorCount, 0);
    EXPECT_GE(openBefore, 1);
}

TEST(Input, KeyEndDoesNotCloseTheWindow) {
    Machine m;
    m.recordLines = false;
    InstallDistinctSlides(m);
    m.KeyAt(100, 'K');
    m.StopAt(20'000);
    m.Run("/s", program::ProcessMain);
    EXPECT_EQ(m.cursorCount, -1);  // FormClose never ran
}

TEST(Input, SystemCommandScreenSaveIsRefusedOthersPassOn) {
    Machine m;
    m.recordLines = false;
    InstallDistinctSlides(m);
    m.SysCommandAt(100, 0xF140);
    m.SysCommandAt(200, 0xF141);
    m.StopAt(1000);
    auto result = m.Run("/s", program::ProcessMain);
    EXPECT_TRUE(result.stopped);
    ASSERT_EQ(m.sysCommandResults.size(), 2u);
    EXPECT_EQ(m.sysCommandResults[0], std::optional<intptr_t>(1));
    EXPECT_EQ(m.sysCommandResults[1], std::nullopt);
}

// ---- mode dispatch and the single-instance guard

struct DispatchCase {
    const char* arguments;
    bool saver;
};

class Dispatch : public ::testing::TestWithParam<DispatchCase> {};

TEST_P(Dispatch, ChoosesSaverOrNothing) {
    const DispatchCase& c = GetParam();
    Machine m;
    m.recordLines = false;
    InstallDistinctSlides(m);
    m.StopAt(1000);
    auto result = m.Run(c.arguments, program::ProcessMain);
    EXPECT_EQ(result.stopped, c.saver) << c.arguments;
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(saver::Form1 != nullptr, c.saver) << c.arguments;
    EXPECT_TRUE(m.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Arguments, Dispatch,
                         ::testing::Values(DispatchCase{"/s", true}, DispatchCase{"/S", true},
                                           DispatchCase{"/S extra", true}, DispatchCase{"\"/s\"", true},
                                           DispatchCase{"/sx", false}, DispatchCase{"/p:1234", false},
                                           DispatchCase{"/A", false}, DispatchCase{"", false}));

TEST(Guard, AnotherInstanceEndsTheStartAtOnce) {
    Machine m;
    InstallDistinctSlides(m);
    m.PlantSemaphore("LumivaneSemaphore");
    m.StopAt(1000);
    auto result = m.Run("/s", program::ProcessMain);
    EXPECT_FALSE(result.stopped);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(saver::Form1, nullptr);
    EXPECT_TRUE(m.Windows().empty());
}

TEST(Guard, HeldWhileRunningAndFreedAfterwards) {
    Machine m;
    m.recordLines = false;
    InstallDistinctSlides(m);
    bool heldWhileRunning = false;
    m.At(100, [&] { heldWhileRunning = m.SemaphoreHeld("LumivaneSemaphore"); });
    m.KeyAt(200, 'X');
    m.Run("/s", program::ProcessMain);
    EXPECT_TRUE(heldWhileRunning);
    EXPECT_FALSE(m.SemaphoreHeld("LumivaneSemaphore"));
}

}  // namespace
