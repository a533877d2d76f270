// The parts of the X11 windowing that need no display: which start asks
// for a host window, the DPI of the resources, timers and the message loop,
// a path shortened to fit its label.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "backends/x11/Monitors.h"
#include "backends/x11/PathText.h"
#include "backends/x11/X11Backend.h"

namespace {

std::string Joined(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& a : arguments) text += (text.empty() ? "" : " ") + ("[" + a + "]");
    return text;
}

}  // namespace

// ---------------------------------------------------------------- XScreenSaver

TEST(HostWindow, IsAskedForOnlyByAShowStart) {
    struct Case {
        std::vector<std::string> arguments;
        const char* variable;
        std::optional<std::string> request;
    };
    const std::vector<Case> cases = {
        {{"zarp", "/s"}, "0x3c00007", "0x3c00007"},
        {{"zarp", "/S"}, "123", "123"},
        {{"zarp", "/s"}, "", std::nullopt},
        {{"zarp", "/s"}, nullptr, std::nullopt},
        {{"zarp", "/s", "-window-id", "0x400001"}, "77", "0x400001"},  // the argument comes first
        {{"zarp", "/s", "extra", "-window-id", "99"}, nullptr, "99"},
        {{"zarp", "/s", "-window-id"}, nullptr, ""},                // asked for, but no id: refused later
        {{"zarp", "/c"}, "0x3c00007", std::nullopt},
        {{"zarp", "/p", "1234"}, "0x3c00007", std::nullopt},
        {{"zarp", "/sx"}, "0x3c00007", std::nullopt},
        {{"zarp", "-window-id", "5", "/s"}, nullptr, std::nullopt},
        {{"zarp"}, "0x3c00007", std::nullopt},
        {{"zarp", "/s", "--window-id", "0x400001"}, "77", "0x400001"},  // as xscreensaver-settings adds it
        {{"zarp", "/s", "-root"}, nullptr, "-root"},
        {{"zarp", "/s", "--root"}, "", "-root"},
        {{"zarp", "/s", "-root"}, "0x3c00007", "0x3c00007"},  // the host's window is the root of hacks
        {{"zarp", "/s", "-root", "-window-id", "5"}, nullptr, "5"},
        {{"zarp", "/c", "-root"}, nullptr, std::nullopt},
        {{"zarp", "/s", "---root"}, nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Joined(c.arguments) + " with " + (c.variable ? c.variable : "(unset)"));
        EXPECT_EQ(x11::HostWindowRequest(c.arguments, c.variable), c.request);
    }
}

// Hosts that start hacks their own way (xsecurelock's "PROGRAM -root",
// a programs line without "/s") start the show; every other start keeps
// its mode, and a start with no argument and no host window stays none.
TEST(HostWindow, AHacksStartIsTheShowAndNoOtherIs) {
    struct Case {
        std::vector<std::string> arguments;
        const char* variable;
        std::vector<std::string> start;  // the arguments as the program sees them
    };
    const std::vector<Case> cases = {
        {{"-root"}, "0x3c00007", {"zarp", "/s", "-root"}},
        {{"-root"}, nullptr, {"zarp", "/s", "-root"}},
        {{"--root"}, "", {"zarp", "/s", "--root"}},
        {{"-window-id", "0x400001"}, nullptr, {"zarp", "/s", "-window-id", "0x400001"}},
        {{"--window-id", "77"}, "5", {"zarp", "/s", "--window-id", "77"}},
        {{}, "0x3c00007", {"zarp", "/s"}},
        {{}, "", {"zarp"}},
        {{}, nullptr, {"zarp"}},
        {{"/c"}, "0x3c00007", {"zarp", "/c"}},
        {{"/s"}, "0x3c00007", {"zarp", "/s"}},
        {{"/p", "12"}, "0x3c00007", {"zarp", "/p", "12"}},
        {{"-ROOT"}, nullptr, {"zarp", "-ROOT"}},
        {{"---root"}, nullptr, {"zarp", "---root"}},
        {{"-window"}, nullptr, {"zarp", "-window"}},
        {{"/s", "-root"}, nullptr, {"zarp", "/s", "-root"}},
        {{"x", "-root"}, nullptr, {"zarp", "x", "-root"}},
        {{""}, "0x3c00007", {"zarp", ""}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"zarp"};
        args.insert(args.end(), c.arguments.begin(), c.arguments.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        SCOPED_TRACE(Joined(c.start) + " with " + (c.variable ? c.variable : "(unset)"));
        const std::vector<std::string> start = x11::StartArguments(int(argv.size()), argv.data(), c.variable);
        EXPECT_EQ(start, c.start);
        // What a start made the show then asks for: the host's window, or the root.
        const bool madeTheShow = start.size() > 1 && start[1] == "/s" && (c.arguments.empty() || c.arguments[0] != "/s");
        if (madeTheShow) {
            EXPECT_TRUE(x11::HostWindowRequest(start, c.variable).has_value());
        }
    }
}

TEST(HostWindow, IdsAreDecimalOrHexAndFitAnXResource) {
    const std::vector<std::pair<std::string, std::optional<unsigned long>>> cases = {
        {"62914567", 62914567},  {"0x3c00007", 0x3c00007}, {"0X3C00007", 0x3c00007}, {"1", 1},
        {"0x1fffffff", 0x1fffffff}, {"0x20000000", std::nullopt}, {"536870912", std::nullopt},
        {"0", std::nullopt},     {"0x0", std::nullopt},    {"", std::nullopt},        {"0x", std::nullopt},
        {"12x", std::nullopt},   {"-5", std::nullopt},     {" 12", std::nullopt},     {"$4D2", std::nullopt},
        {"0x3g", std::nullopt},  {"99999999999999999999", std::nullopt},
    };
    for (const auto& [text, id] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(x11::ParseWindowId(text), id);
    }
}

// ---------------------------------------------------------------- DPI

// The DPI that desktops publish as Xft.dpi (xrdb's text), else 96.
TEST(ScreenDpi, IsXftDpiOfTheResourcesElse96) {
    const std::vector<std::pair<const char*, int>> cases = {
        {"Xft.dpi:\t192\n", 192},
        {"Xft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", 144},
        {"Xft.dpi: 120.4\n", 120},
        {"Xft.dpi: 143.6\n", 144},
        {"*dpi: 110\n", 110},  // as a wildcard names it
        {"Xft.dpi: 0\n", 96},
        {"Xft.dpi: -96\n", 96},
        {"Xft.dpi: 100000\n", 96},
        {"Xft.dpi: big\n", 96},
        {"Xft.dpi: 96x\n", 96},
        {"Xft.dpi:\n", 96},
        {"XTerm*faceName: Mono\n", 96},
        {"", 96},
        {nullptr, 96},
    };
    for (const auto& [resources, dpi] : cases) {
        SCOPED_TRACE(resources ? resources : "(none)");
        EXPECT_EQ(x11::DpiFromResources(resources), dpi);
    }
}

// ---------------------------------------------------------------- timers

TEST(Timers, ATickThatOverrunsIsFollowedByOneTickNotByAllItMissed) {
    using Clock = std::chrono::steady_clock;
    x11::X11Backend backend({"zarp"});
    struct Ticker : vcl::TimerClient {
        void Tick() override {
            starts.push_back(Clock::now());
            if (starts.size() == 1) std::this_thread::sleep_for(std::chrono::milliseconds(350));
        }
        std::vector<Clock::time_point> starts;
    } ticker;
    const auto origin = Clock::now();
    backend.SetTimer(&ticker, 100);
    while (ticker.starts.size() < 4) backend.HandleMessage(true);
    backend.KillTimer(&ticker);
    // Expiries at 200, 300 and 400 ms fell into the long first tick; at most
    // one of them is owed, so only two ticks can start well before 500 ms.
    int early = 0;
    for (auto start : ticker.starts)
        if (start - origin < std::chrono::milliseconds(480)) ++early;
    EXPECT_LE(early, 2);
}

TEST(Timers, AKilledTimerTicksNoMore) {
    x11::X11Backend backend({"zarp"});
    struct Once : vcl::TimerClient {
        void Tick() override {
            ++ticks;
            backend->KillTimer(this);
        }
        x11::X11Backend* backend = nullptr;
        int ticks = 0;
    } once;
    once.backend = &backend;
    struct Counter : vcl::TimerClient {
        void Tick() override { ++ticks; }
        int ticks = 0;
    } counter;
    backend.SetTimer(&once, 10);
    backend.SetTimer(&counter, 10);
    while (counter.ticks < 5) backend.HandleMessage(true);
    backend.KillTimer(&counter);
    EXPECT_EQ(once.ticks, 1);
}

TEST(Messages, AQuitIsTakenOnce) {
    x11::X11Backend backend({"zarp"});
    EXPECT_EQ(backend.HandleMessage(false), vcl::MessageResult::None);
    backend.PostQuit();
    backend.PostQuit();
    EXPECT_EQ(backend.HandleMessage(false), vcl::MessageResult::Quit);
    EXPECT_EQ(backend.HandleMessage(false), vcl::MessageResult::None);
}

// ---------------------------------------------------------------- path labels

// Every character one unit wide, a UTF-8 character as one.
double Characters(const std::string& text) {
    double count = 0;
    for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

TEST(PathLabel, ShortensAPathInTheMiddleKeepingItsEnds) {
    struct Case {
        std::string path;
        double width;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"/home/u/Pictures", 16, "/home/u/Pictures"},                // fits: as it is
        {"/home/u/Pictures/Holiday", 20, "/home/u/P.../Holiday"},      // the last part whole
        {"/home/u/Pictures/Holiday", 12, "/.../Holiday"},
        {"/home/u/Pictures/Holiday", 11, ".../Holiday"},
        {"/home/u/Pictures/Holiday", 10, "...Holiday"},                // the last part's end
        {"/home/u/Pictures/Holiday", 6, "...day"},
        {"/home/u/Pictures/Holiday", 2, "..."},
        {"/\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE\xD1\x84/a", 7, "/\xD1\x84.../a"},  // no character cut
        {"/\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE\xD1\x84\xD0\xBE", 5, "...\xD1\x84\xD0\xBE"},
    };
    for (const Case& c : cases) {
        const std::string shown = x11::ShortenPath(c.path, c.width, Characters);
        EXPECT_EQ(shown, c.shown) << c.path << " in " << c.width;
        EXPECT_LE(Characters(shown), std::max(c.width, 3.0)) << c.path;
    }
}
