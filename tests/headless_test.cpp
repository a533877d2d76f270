// The headless machine on its own, driven through the backend interface
// with small window, timer and control clients: the clock and the queue,
// files and paths, profile files, the settings store, semaphores, dialog
// keyboard handling, mouse routing, drawing and the composed screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "backends/headless/Machine.h"
#include "vcl/Platform.h"
#include "vcl/Registry.h"
#include "vcl/System.h"

namespace {

using headless::Machine;
using headless::Stopped;
using headless::TraceEntry;
using vcl::MessageResult;

using Journal = std::vector<std::string>;

constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00;  // pixels, 0xRRGGBB
// A TColor keeps red in its low byte while a raster pixel keeps it in the high one, so red and
// blue trade numbers between the two sets and green reads the same in both. Tests draw with these
// and compare the pixels they read back with the set above.
constexpr vcl::TColor kRedColor = 0x0000FF, kBlueColor = 0xFF0000, kGreenColor = 0x00FF00;
// Windows leaves the low four bits of a system command for its own use, which is why one closing
// case sends this value plus one and still expects a screen saver request.
constexpr uint32_t SC_SCREENSAVE = 0xF140;

// Writes its callbacks into a journal it only refers to, so the journal must outlive the window.
// Several clients can share one journal, and the name in front of an entry then shows who was
// called and in which order.
struct FakeWindow : vcl::WindowClient {
    explicit FakeWindow(Journal& journal, std::string name = "w") : log(journal), name(std::move(name)) {}
    Journal& log;
    std::string name;
    vcl::TColor paintColor = vcl::clBlack;
    bool handlesSysCommand = false;
    std::function<void(uint16_t)> onKey;

    void Paint(vcl::Surface& s) override {
        log.push_back(name + " paint");
        // The whole surface gets one colour, so a later pixel check can tell from the colour alone
        // which window was painted there.
        s.FillRect(vcl::Rect(0, 0, s.Width(), s.Height()), paintColor);
    }
    void Activate() override { log.push_back(name + " activate"); }
    void MouseMove(int x, int y, vcl::TShiftState) override { Add("move", x, y); }
    void MouseDown(int x, int y, vcl::TShiftState) override { Add("down", x, y); }
    void MouseUp(int x, int y, vcl::TShiftState) override { Add("up", x, y); }
    void KeyDown(uint16_t key, vcl::TShiftState shift) override {
        log.push_back(name + " key " + std::to_string(key) + "/" + std::to_string(shift));
        if (onKey) onKey(key);
    }
    // The result is written only when the command is handled. That lets the closing cases tell a
    // handled command, recorded as 1, from one that went on to the default handling, recorded as
    // no value.
    bool SysCommand(uint32_t command, intptr_t& result) override {
        log.push_back(name + " sys " + std::to_string(command));
        if (handlesSysCommand) result = 1;
        return handlesSysCommand;
    }
    void CloseRequest() override { log.push_back(name + " close"); }

private:
    void Add(const char* what, int x, int y) {
        log.push_back(name + " " + what + " " + std::to_string(x) + "," + std::to_string(y));
    }
};

// Notes the machine's time for a tick before it calls onTick. A callback that sleeps therefore
// does not alter the time noted for its own tick, and one that looks at ticks.size() already
// counts the current one.
struct FakeTimer : vcl::TimerClient {
    FakeTimer(Machine& machine, Journal& journal) : m(machine), log(journal) {}
    Machine& m;
    Journal& log;
    std::vector<int64_t> ticks;
    std::function<void()> onTick;
    void Tick() override {
        ticks.push_back(m.Now());
        log.push_back("tick");
        if (onTick) onTick();
    }
};

struct FakeControl : vcl::ControlClient {
    FakeControl(Journal& journal, std::string name) : log(journal), name(std::move(name)) {}
    Journal& log;
    std::string name;
    void Clicked() override { log.push_back(name + " clicked"); }
};

vcl::WindowLayout Borderless(int left, int top, int width, int height) {
    vcl::WindowLayout layout;
    layout.border = vcl::Border::None;
    layout.left = left;
    layout.top = top;
    layout.clientWidth = width;
    layout.clientHeight = height;
    return layout;
}

// Handles every message that is due now, without letting time pass.
void Drain(Machine& m) {
    // The poll that ends the loop finds nothing, and such a poll normally costs time. With the
    // cost at zero the clock stands still, so nothing scheduled for later falls due while
    // draining; the old cost is put back afterwards. Only None ends the loop, so a Quit result
    // does not cut it short.
    const int64_t cost = m.pollCostMs;
    m.pollCostMs = 0;
    while (m.windowing().HandleMessage(false) != MessageResult::None) {
    }
    m.pollCostMs = cost;
}

// ---- clock, timers and the queue

class Clock : public ::testing::Test {
protected:
    Machine m;
    Journal log;
    // Declared after the machine and the journal because it refers to both, and so it is also
    // destroyed before them.
    FakeTimer timer{m, log};

    // Pauses to the millisecond, as the show asks for them.
    void SetUp() override {
        // Without this request pauses would end on the default 15.625 ms tick and the round times
        // in these tests would not hold. The request itself is traced, so the trace is emptied to
        // let a test count only its own entries.
        m.windowing().BeginTimerPeriod(1);
        m.trace.clear();
    }

    // Pumps with waiting until the machine throws Stopped, which is the only way out of the loop.
    // That happens at the stop time, or earlier when nothing more is scheduled. What comes back is
    // a copy of the tick times so far.
    std::vector<int64_t> TicksUntil(int64_t stop) {
        m.StopAt(stop);
        try {
            for (;;) m.windowing().HandleMessage(true);
        } catch (const Stopped&) {
        }
        return timer.ticks;
    }
};

// The tick at 100 sleeps until 450, so the expiries at 200, 300 and 400 pass undelivered. They
// arrive as a single tick at 450, and the next ones stay on the original 100 ms grid at 500 and
// 600; 700 lies past the stop time.
TEST_F(Clock, TicksThatFallDueDuringATickCollapseIntoOne) {
    bool first = true;
    timer.onTick = [&] {
        if (first) m.windowing().Sleep(350);  // three more expiries pass meanwhile
        first = false;
    };
    m.windowing().SetTimer(&timer, 100);
    EXPECT_EQ(TicksUntil(650), (std::vector<int64_t>{100, 450, 500, 600}));
}

// Setting a running timer again replaces its period and counts from the moment of the call. The
// restart happens in the tick at 100, so the next ticks come at 1100 and 2100, and the one at 3100
// is beyond the stop.
TEST_F(Clock, RestartingInsideTheTickMovesTheGrid) {
    timer.onTick = [&] {
        if (timer.ticks.size() == 1) m.windowing().SetTimer(&timer, 1000);
    };
    m.windowing().SetTimer(&timer, 100);
    EXPECT_EQ(TicksUntil(2500), (std::vector<int64_t>{100, 1100, 2100}));
}

// A waiting call throws when nothing is scheduled, so the exception itself shows that the timer is
// gone. An interval of 0 sets no timer at all, and the clock does not move in either wait.
TEST_F(Clock, KilledOrZeroTimerNeverTicks) {
    m.windowing().SetTimer(&timer, 100);
    m.windowing().KillTimer(&timer);
    EXPECT_THROW(m.windowing().HandleMessage(true), Stopped);
    m.windowing().SetTimer(&timer, 0);
    EXPECT_THROW(m.windowing().HandleMessage(true), Stopped);
    EXPECT_TRUE(timer.ticks.empty());
    EXPECT_EQ(m.Now(), 0);
}

TEST_F(Clock, WaitingStopsAtTheStopTimeOrWhenNothingWillCome) {
    // Caught by hand instead of with EXPECT_THROW because the time carried by the exception is
    // checked too. The failure line is reached only if the call returns normally.
    try {
        m.windowing().HandleMessage(true);
        ADD_FAILURE() << "an idle machine must stop";
    } catch (const Stopped& s) {
        EXPECT_EQ(s.at, 0);
    }
    m.windowing().SetTimer(&timer, 100);
    // The timer is due at 100, but the clock may only run to 60. The wait moves time up to the
    // stop and throws there, without delivering the tick early.
    m.StopAt(60);
    try {
        m.windowing().HandleMessage(true);
        ADD_FAILURE() << "the stop time comes before the timer";
    } catch (const Stopped& s) {
        EXPECT_EQ(s.at, 60);
    }
    EXPECT_EQ(m.Now(), 60);
    EXPECT_TRUE(timer.ticks.empty());
}

// WaitMessage only lets time pass and leaves the due message in the queue. The second wait could
// last until 130 but ends at 50 when the timer falls due, and the third returns at once because
// that tick has not been taken yet.
TEST_F(Clock, WaitMessageWakesAtTheFirstOfTimeoutAndDueEvent) {
    m.windowing().WaitMessage(30);
    EXPECT_EQ(m.Now(), 30);
    m.windowing().SetTimer(&timer, 20);  // due at 50
    m.windowing().WaitMessage(100);
    EXPECT_EQ(m.Now(), 50);
    m.windowing().WaitMessage(100);  // the tick is waiting: no time passes
    EXPECT_EQ(m.Now(), 50);
}

// The default cost is 1 ms, so the clock goes from 0 to 1, and then by 5 to 6. Without a cost, a
// program that polls in a loop would hold the clock still and wait for ever for something
// scheduled later.
TEST_F(Clock, APollThatFindsNothingCostsTime) {
    EXPECT_EQ(m.windowing().HandleMessage(false), MessageResult::None);
    EXPECT_EQ(m.Now(), 1);
    m.pollCostMs = 5;
    EXPECT_EQ(m.windowing().HandleMessage(false), MessageResult::None);
    EXPECT_EQ(m.Now(), 6);
}

// Two pauses run from 0 to 10 and from 10 to 20. The third would end at 30, so it is cut off at 25
// by the exception and leaves no trace entry. An entry's time is the start of its pause, hence 10
// for the second.
TEST_F(Clock, SleepAdvancesAndIsTracedUntilTheStopTime) {
    m.StopAt(25);
    m.windowing().Sleep(10);
    m.windowing().Sleep(10);
    EXPECT_THROW(m.windowing().Sleep(10), Stopped);
    EXPECT_EQ(m.Now(), 25);
    ASSERT_EQ(m.trace.size(), 2u);
    EXPECT_EQ(m.trace[1].kind, TraceEntry::Sleep);
    EXPECT_EQ(m.trace[1].at, 10);
    EXPECT_EQ(m.trace[1].ms, 10u);
}

// As on Windows, a pause ends on the first tick of the process's timer at
// or after its due time: 64 ticks a second unless the process asks for a
// finer timer; the finest period asked for holds until its request ends.
TEST(TimerTicks, PausesEndOnTheTickOfTheFinestPeriodAskedFor) {
    Machine m;
    // The pause just made is the last trace entry, and its real length is kept there in
    // microseconds. Each call starts where the one before ended, so the expected values below
    // depend on the order of the calls.
    auto lasted = [&](uint32_t ms) {
        m.windowing().Sleep(ms);
        return m.trace.back().lastedUs;
    };
    // The default ticks lie at multiples of 15.625 ms. From 0, 7 ms is due at 7 and ends at
    // 15.625; 10 ms more is due at 25.625 and ends at 31.25; 30 ms more is due at 61.25 and ends
    // at 62.5.
    EXPECT_EQ(lasted(7), 15'625);
    EXPECT_EQ(lasted(10), 15'625);
    EXPECT_EQ(lasted(30), 31'250);
    EXPECT_EQ(lasted(0), 0);
    EXPECT_EQ(m.Now(), 62);  // 62.5 ms, on the tick

    // A period of 0 is refused. One of 20 ms is accepted and counted as a request, yet the default
    // tick is finer and still decides: from 62.5 the pause is due at 72.5 and ends at 78.125.
    EXPECT_FALSE(m.windowing().BeginTimerPeriod(0));
    EXPECT_TRUE(m.windowing().BeginTimerPeriod(20));  // coarser than the default: no change
    EXPECT_EQ(lasted(10), 15'625);

    // Both requests stay open at once and the smaller one decides. The first pause has to reach a
    // whole millisecond, and from there on the pauses last exactly as long as asked.
    EXPECT_TRUE(m.windowing().BeginTimerPeriod(5));
    EXPECT_TRUE(m.windowing().BeginTimerPeriod(1));
    EXPECT_EQ(lasted(7), 7'875);  // from 78.125 ms to 86, the first whole millisecond after 85.125
    EXPECT_EQ(lasted(7), 7'000);
    EXPECT_EQ(lasted(10), 10'000);
    // Ending the 1 ms request leaves those of 5 and 20 open, so 5 ms decides: from 103 the pause
    // is due at 111 and ends at 115.
    m.windowing().EndTimerPeriod(1);
    EXPECT_EQ(lasted(8), 12'000);  // from 103 ms to 115, on the 5 ms tick
    m.windowing().EndTimerPeriod(5);
    m.windowing().EndTimerPeriod(20);
    m.windowing().EndTimerPeriod(1);  // none left: nothing changes
    EXPECT_EQ(lasted(7), 10'000);  // from 115 ms to 125, the 8th tick of 15.625 ms
    EXPECT_EQ(lasted(10), 15'625);

    // Only requests that took effect are in the trace. The refused period of 0 and the last end,
    // which had no matching begin, are missing, while the 20 ms request is listed although it
    // never changed the tick.
    std::vector<std::pair<TraceEntry::Kind, uint32_t>> requests;
    for (const TraceEntry& e : m.trace)
        if (e.kind == TraceEntry::TimerBegin || e.kind == TraceEntry::TimerEnd) requests.emplace_back(e.kind, e.ms);
    EXPECT_EQ(requests, (std::vector<std::pair<TraceEntry::Kind, uint32_t>>{{TraceEntry::TimerBegin, 20},
                                                                           {TraceEntry::TimerBegin, 5},
                                                                           {TraceEntry::TimerBegin, 1},
                                                                           {TraceEntry::TimerEnd, 1},
                                                                           {TraceEntry::TimerEnd, 5},
                                                                           {TraceEntry::TimerEnd, 20}}));
}

// The order of delivery does not follow the order of posting: the quit is posted last and comes
// out first. After it come the scripted input in its own order, the paint and finally the timer.
TEST_F(Clock, QuitThenInputThenPaintThenTimer) {
    FakeWindow window(log);
    const vcl::HWND handle = m.windowing().CreateFormWindow(Borderless(0, 0, 10, 10), &window);
    m.windowing().SetTimer(&timer, 10);
    m.KeyAt(10, 'A');
    m.At(10, [&] { log.push_back("action"); });
    // Brings the clock to 10 so that the key, the action and the timer are all due before the
    // first message is taken. Sleep delivers none of them; they wait in the queue.
    m.windowing().Sleep(10);
    m.windowing().ShowWindow(handle, true);
    m.windowing().PostQuit();
    // Showing the window activated it inside the call, and that entry is not part of the order
    // under test.
    log.clear();

    EXPECT_EQ(m.windowing().HandleMessage(false), MessageResult::Quit);
    Drain(m);
    EXPECT_EQ(log, (Journal{"w key 65/0", "action", "w paint", "tick"}));
}

// Scripted actions run by their time, and those with equal times in the order they were added. The
// first poll finds nothing because 20 has not come, and then the waiting calls run one action each
// and move the clock to 20 and 40.
TEST_F(Clock, InputWaitsForItsTime) {
    m.At(40, [&] { log.push_back("at 40"); });
    m.At(20, [&] { log.push_back("at 20"); });
    m.At(20, [&] { log.push_back("at 20 again"); });
    EXPECT_EQ(m.windowing().HandleMessage(false), MessageResult::None);
    EXPECT_TRUE(log.empty());
    for (int i = 0; i < 3; ++i) m.windowing().HandleMessage(true);
    EXPECT_EQ(log, (Journal{"at 20", "at 20 again", "at 40"}));
    EXPECT_EQ(m.Now(), 40);
}

TEST_F(Clock, SelfInvalidatingPaintIsStoppedInsteadOfSpinning) {
    // Asks for a new paint during its own paint, so there is always a message due and the clock
    // has no reason to advance. The handle is filled in after creation, since it is not known
    // before.
    struct Restless : FakeWindow {
        using FakeWindow::FakeWindow;
        Machine* machine = nullptr;
        vcl::HWND self = 0;
        void Paint(vcl::Surface&) override { machine->windowing().Invalidate(self); }
    } window(log);
    window.machine = &m;
    window.self = m.windowing().CreateFormWindow(Borderless(0, 0, 4, 4), &window);
    m.windowing().ShowWindow(window.self, true);
    const auto pumpForEver = [&] {
        for (;;) m.windowing().HandleMessage(true);
    };
    // A stop time cannot end this loop because time stands still at 0. The machine has to notice
    // the endless painting itself and throw.
    EXPECT_THROW(pumpForEver(), Stopped);
    EXPECT_EQ(m.Now(), 0);
}

// ---- running a process

Machine* running = nullptr;

// Leaves one thing of each kind behind for the test to look for. The clients are static so that
// they outlive this function's end; they are built on the first call and stay bound to the machine
// that was running then, so the function serves one machine only.
void ProcessThatLeavesThings() {
    Machine& b = *running;
    static Journal log;
    static FakeWindow window(log);
    static FakeTimer timer(*running, log);
    bool exists = false;
    b.services().CreateSemaphore("Marker", exists);
    b.windowing().ShowWindow(b.windowing().CreateFormWindow(Borderless(0, 0, 5, 5), &window), true);
    b.windowing().SetTimer(&timer, 10);
    b.windowing().ShowCursor(false);
    vcl::HANDLE key = 0;
    b.services().RegOpenKey("Software\\zarp", true, key);
    b.services().ExitProcess(3);
}

// Reaches the machine through the global platform functions, as a program does, so it works only
// while a machine is in place. The loop has no exit of its own and ends when the machine throws.
void ProcessThatWaitsForEver() {
    for (;;) vcl::windowing().HandleMessage(true);
}

// The process has no return value for a text, so it shows the command line in a message box, and
// the machine keeps the text of the box for the test.
void ProcessThatReadsItsCommandLine() { vcl::windowing().MessageBox(0, running->CommandLine(), "line", 0); }

// What the process made for itself goes with it: window, semaphore and timer. The semaphore
// planted from outside, the store's key and the lowered cursor count remain to be examined after
// the run.
TEST(Process, EndsWithItsExitCodeAndTakesItsThingsAlong) {
    Machine m;
    running = &m;
    m.PlantSemaphore("Other");
    const auto result = m.Run("/s", ProcessThatLeavesThings);
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_FALSE(result.stopped);
    EXPECT_TRUE(m.Windows().empty());
    EXPECT_FALSE(m.SemaphoreHeld("Marker"));
    EXPECT_TRUE(m.SemaphoreHeld("Other"));
    EXPECT_EQ(m.cursorCount, -1);
    EXPECT_TRUE(m.KeyExists("Software\\zarp"));  // the store outlives the process
    // Nothing of the process is left to tick.
    EXPECT_THROW(m.windowing().HandleMessage(true), Stopped);
}

// The functions registered below capture nothing and reach the test's journal through this
// pointer, so it must be set before the process runs.
Journal* endings = nullptr;

// Registered as a program registers them: the units at their start, the
// application's shutdown when its loop first runs.
void ProcessThatHalts() {
    vcl::AddFinalization([] { endings->push_back("first unit"); });
    vcl::AddFinalization([] { endings->push_back("second unit"); });
    vcl::AddExitProc([] { endings->push_back("application shutdown"); });
    vcl::Halt(5);
}

// Exit procedures run before the finalizations, although they are registered after them here. The
// finalizations then run in reverse order of registration, so that a later unit is ended before
// the earlier ones it may rely on, and the code given to Halt becomes the exit code.
TEST(Process, HaltRunsTheShutdownThenTheUnitsLastFirstThenEnds) {
    Machine m;
    Journal log;
    endings = &log;
    const auto result = m.Run("", ProcessThatHalts);
    EXPECT_EQ(result.exitCode, 5);
    EXPECT_EQ(log, (Journal{"application shutdown", "second unit", "first unit"}));
}

TEST(Process, StopTimeEndsAProcessThatWaitsForEver) {
    Machine m;
    m.StopAt(500);
    // The empty action only gives the waiting loop something to wait for, which carries the clock
    // to 100. The next wait then finds nothing scheduled and stops there, well short of 500, and
    // this too counts as stopped.
    m.At(100, [] {});
    const auto result = m.Run("", ProcessThatWaitsForEver);
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(m.Now(), 100);  // nothing came after 100, so it stopped there
}

// The command line is the program path in double quotes, a space and the parameters given to Run.
// The path is set before the run because the line is made from it.
TEST(Process, CommandLineQuotesTheProgramPath) {
    Machine m;
    running = &m;
    m.exePath = "C:\\TEMP\\Install.exe";
    m.Run("/c 1234", ProcessThatReadsItsCommandLine);
    ASSERT_EQ(m.boxes.size(), 1u);
    EXPECT_EQ(m.boxes[0].text, "\"C:\\TEMP\\Install.exe\" /c 1234");
    EXPECT_EQ(m.trace.back().kind, TraceEntry::Box);
}

// ---- semaphores

TEST(Semaphores, AlreadyExistsWhenAnotherHolderHasTheName) {
    Machine m;
    m.PlantSemaphore("Planted");
    bool exists = false;
    EXPECT_NE(m.services().CreateSemaphore("Planted", exists), 0);
    EXPECT_TRUE(exists);

    const vcl::HANDLE mine = m.services().CreateSemaphore("Mine", exists);
    EXPECT_FALSE(exists);
    const vcl::HANDLE second = m.services().CreateSemaphore("Mine", exists);
    EXPECT_TRUE(exists);
    EXPECT_NE(second, mine);
    // The comma makes the call finish before the flag is read, so the check sees the flag this
    // call has set. Its result is a separate semaphore and does not add a holder to "Mine".
    EXPECT_FALSE((m.services().CreateSemaphore("mine", exists), exists)) << "names are case-sensitive";

    m.services().CloseHandle(mine);
    EXPECT_TRUE(m.SemaphoreHeld("Mine"));  // the second handle still holds it
    m.services().CloseHandle(second);
    EXPECT_FALSE(m.SemaphoreHeld("Mine"));
    // With the last handle closed the name is free again, so this call creates it anew.
    m.services().CreateSemaphore("Mine", exists);
    EXPECT_FALSE(exists);
    EXPECT_FALSE((m.services().CreateSemaphore("", exists), exists)) << "unnamed ones never exist already";
}

// ---- files

struct PathCase {
    const char* windowsPath;
    const char* host;  // below the host root; "" when refused
};

// Long paths, counted in UTF-16 units as Windows counts them: a relative one
// within MAX_PATH once resolved against C:\TEMP\sub\ (12 units), an
// absolute one of any length, as the backend's long-path form takes it.
std::string Repeated(const std::string& text, int n) {
    std::string repeated;
    for (int i = 0; i < n; ++i) repeated += text;
    return repeated;
}
// One hundred characters of two UTF-8 bytes each, thus 200 bytes but only 100 UTF-16 units.
const std::string Cyrillic100 = Repeated("\xD0\xA4", 100);
// 2 + 30 * 10 = 302 units, well over MAX_PATH, and still accepted because the path is absolute.
const std::string LongAbsolute = "C:" + Repeated("\\abcdefghi", 30);
const std::string LongAbsoluteHost = "C" + Repeated("/abcdefghi", 30);
// 24 * 10 + 7 = 247 units. With the 12 units of the current directory that makes 259, and the
// closing NUL fills the 260 of MAX_PATH exactly. One unit more, as in Relative248, no longer fits.
const std::string Relative247 = Repeated("abcdefghi\\", 24) + "1234567";
const std::string Relative247Host = "C/TEMP/sub/" + Repeated("abcdefghi/", 24) + "1234567";
const std::string Relative248 = Relative247 + "8";
// 100 + 1 + 100 + 1 + 45 = 247 units again, but 492 bytes, so a limit counted in bytes would
// wrongly refuse it. The path is split into folders because many host file systems allow at most
// 255 bytes in a single name.
const std::string Cyrillic247 = Cyrillic100 + "\\" + Cyrillic100 + "\\" + Repeated("\xD0\xA4", 45);
const std::string Cyrillic247Host = "C/TEMP/sub/" + Cyrillic100 + "/" + Cyrillic100 + "/" + Repeated("\xD0\xA4", 45);

class Paths : public ::testing::TestWithParam<PathCase> {};

// The expected host path is written below the root, since the root differs from machine to
// machine. The folder is made first so that the current directory exists when relative names are
// resolved against it.
TEST_P(Paths, MapUnderTheHostRoot) {
    Machine m;
    m.currentDirectory = "C:\\TEMP\\sub";
    m.CreateFolder("C:\\TEMP\\sub");
    const std::string host = m.HostPath(GetParam().windowsPath);
    if (*GetParam().host == 0) {
        EXPECT_EQ(host, "");
    } else {
        EXPECT_EQ(host, m.HostRoot() + "/" + GetParam().host);
    }
}

// A path that starts with one backslash takes the current drive, and ".." at the top of a drive
// stays there, so C:\..\..\z is C/z. Forward slashes and other case are accepted, and a known
// folder comes out in its own spelling. Network paths and names with forbidden characters are
// refused.
INSTANTIATE_TEST_SUITE_P(Machine, Paths,
                         ::testing::Values(PathCase{"C:\\WINDOWS\\zarp\\a.jpg", "C/WINDOWS/zarp/a.jpg"},
                                           PathCase{"a.jpg", "C/TEMP/sub/a.jpg"},
                                           PathCase{"more\\b.txt", "C/TEMP/sub/more/b.txt"},
                                           PathCase{"..\\c.txt", "C/TEMP/c.txt"},
                                           PathCase{"\\root.txt", "C/root.txt"},
                                           PathCase{"c:/temp/../windows/x.ini", "C/WINDOWS/x.ini"},
                                           PathCase{"D:\\data\\y", "D/data/y"},
                                           PathCase{"C:\\..\\..\\z", "C/z"},
                                           PathCase{"\\\\server\\share\\f", ""},
                                           PathCase{"C:\\bad<name", ""},
                                           PathCase{LongAbsolute.c_str(), LongAbsoluteHost.c_str()},
                                           PathCase{Relative247.c_str(), Relative247Host.c_str()},
                                           PathCase{Relative248.c_str(), ""},
                                           PathCase{Cyrillic247.c_str(), Cyrillic247Host.c_str()},
                                           PathCase{"", ""}));

class Files : public ::testing::Test {
protected:
    Machine m;
    std::string bytes;
};

TEST_F(Files, BareNamesComeFromTheCurrentDirectoryWhateverTheCase) {
    m.WriteFile("C:\\TEMP\\Install.exe", "program");
    ASSERT_TRUE(m.services().CreateDirectory("C:\\WINDOWS\\zarp"));
    // The source is found in the current directory, which is C:\TEMP until a test changes it. The
    // target steps into the zarp folder and out again, so the file lands directly in C:\WINDOWS.
    EXPECT_TRUE(m.services().CopyFile("install.EXE", "C:\\windows\\ZARP\\..\\zarp.scr", false));
    ASSERT_TRUE(m.ReadHostFile("C:\\WINDOWS\\zarp.scr", bytes));
    EXPECT_EQ(bytes, "program");
    // After the change the same bare name no longer finds the program: only the current directory
    // is searched, not the folder the program lies in.
    m.currentDirectory = "C:\\WINDOWS";
    EXPECT_TRUE(m.services().ReadFile("ZARP.SCR", bytes));
    EXPECT_FALSE(m.services().ReadFile("Install.exe", bytes));
}

// One call makes one folder, so the parent must exist already. A folder of the same name in other
// case counts as present, and so does a plain file.
TEST_F(Files, CreateDirectoryFailsWhenPresentOrParentMissing) {
    EXPECT_TRUE(m.services().CreateDirectory("C:\\WINDOWS\\zarp"));
    EXPECT_FALSE(m.services().CreateDirectory("C:\\WINDOWS\\zarp"));
    EXPECT_FALSE(m.services().CreateDirectory("C:\\windows\\ZARP"));
    EXPECT_FALSE(m.services().CreateDirectory("C:\\NONE\\zarp"));
    m.WriteFile("C:\\TEMP\\file", "x");
    EXPECT_FALSE(m.services().CreateDirectory("C:\\TEMP\\file"));
}

TEST_F(Files, CopyRefusesMissingSourceExistingTargetOrMissingFolder) {
    m.WriteFile("C:\\TEMP\\a.jpg", "new");
    m.WriteFile("C:\\WINDOWS\\a.jpg", "old");
    EXPECT_FALSE(m.services().CopyFile("missing.jpg", "C:\\WINDOWS\\m.jpg", false));
    // The last argument forbids replacing an existing target. With true the call fails and the old
    // bytes must remain; with false, further down, the same copy goes through.
    EXPECT_FALSE(m.services().CopyFile("a.jpg", "C:\\WINDOWS\\a.jpg", true));
    ASSERT_TRUE(m.ReadHostFile("C:\\WINDOWS\\a.jpg", bytes));
    EXPECT_EQ(bytes, "old");
    EXPECT_TRUE(m.services().CopyFile("a.jpg", "C:\\WINDOWS\\a.jpg", false));
    ASSERT_TRUE(m.ReadHostFile("C:\\WINDOWS\\a.jpg", bytes));
    EXPECT_EQ(bytes, "new");
    EXPECT_FALSE(m.services().CopyFile("a.jpg", "C:\\WINDOWS\\nofolder\\a.jpg", false));
    EXPECT_FALSE(m.services().CopyFile("C:\\TEMP", "C:\\WINDOWS\\dir", false)) << "a folder is no file";
}

TEST_F(Files, AccessRulesOfTheTest) {
    m.WriteFile("C:\\TEMP\\a.jpg", "a");
    m.WriteFile("C:\\TEMP\\locked\\b.jpg", "b");
    // Entries match in any case, and a folder in the list covers the files inside it. An
    // unreadable file still exists for FileExists, but it can be neither read nor copied.
    m.unreadable = {"C:\\TEMP\\A.JPG", "C:\\TEMP\\locked"};
    m.unwritableFolders = {"C:\\WINDOWS"};

    EXPECT_FALSE(m.services().ReadFile("a.jpg", bytes));
    EXPECT_FALSE(m.services().ReadFile("locked\\b.jpg", bytes));
    EXPECT_TRUE(m.services().FileExists("a.jpg"));
    EXPECT_FALSE(m.services().CopyFile("a.jpg", "C:\\TEMP\\copy.jpg", false));

    // The reading rule is lifted first, so the failures that follow can only come from the folder
    // that refuses writing. The profile call is among them because a bare ini name lands in
    // C:\WINDOWS, while C:\TEMP still takes files and folders.
    m.unreadable.clear();
    EXPECT_FALSE(m.services().CreateDirectory("C:\\WINDOWS\\zarp"));
    EXPECT_FALSE(m.services().CopyFile("a.jpg", "C:\\WINDOWS\\a.jpg", false));
    EXPECT_FALSE(m.services().WriteProfileString("boot", "SCRNSAVE.EXE", "zarp.scr", "system.ini"));
    EXPECT_TRUE(m.services().CopyFile("a.jpg", "C:\\TEMP\\copy.jpg", false));
    EXPECT_TRUE(m.services().CreateDirectory("C:\\TEMP\\new"));
}

TEST_F(Files, ReadingFailsForFoldersAndMissingFiles) {
    EXPECT_FALSE(m.services().ReadFile("C:\\WINDOWS", bytes));
    EXPECT_FALSE(m.services().FileExists("C:\\WINDOWS"));
    EXPECT_FALSE(m.services().ReadFile("C:\\WINDOWS\\none.txt", bytes));
    m.WriteFile("C:\\WINDOWS\\empty.txt", "");
    // Reading an empty file succeeds, so the buffer must be emptied; if old contents stayed there,
    // a caller could not tell them from the file's own.
    bytes = "stale";
    EXPECT_TRUE(m.services().ReadFile("C:\\WINDOWS\\empty.txt", bytes));
    EXPECT_EQ(bytes, "");
    m.RemoveFile("C:\\WINDOWS\\empty.txt");
    EXPECT_FALSE(m.services().FileExists("C:\\WINDOWS\\empty.txt"));
}

// Each machine keeps its files in a folder of its own on the host, and that folder is deleted when
// the machine is destroyed. Machines alive at the same time therefore do not see each other's
// files.
TEST_F(Files, HostFolderGoesWithTheMachine) {
    std::string root;
    {
        Machine other;
        root = other.HostRoot();
        other.WriteFile("C:\\x.txt", "x");
        EXPECT_TRUE(std::filesystem::exists(root));
    }
    EXPECT_FALSE(std::filesystem::exists(root));
    EXPECT_NE(root, m.HostRoot());
}

// Another show appends to the file while this one reads a part of it (the
// deck's log): a part is at most what was asked for and holds the file's
// own bytes, however the file grows between its size and its read.
TEST_F(Files, APartOfAFileThatGrowsWhileItIsReadHoldsOnlyItsBytes) {
    // The host path is worked out before the thread starts, so the writer uses plain streams and
    // does not touch the machine while the main thread reads through it.
    const std::string path = "C:\\TEMP\\deck.txt", host = m.HostPath(path);
    // Both pieces consist of the same letter. Whatever moment a read hits, the file holds nothing
    // but x, so a different byte in the result can only be left over from the reading buffer.
    const std::string start(64, 'x'), growth(65536, 'x');
    m.WriteFile(path, start);
    std::atomic<bool> reading{true};
    std::thread writer([&] {
        // Each round cuts the file back to 64 bytes and then appends 65536, so its size keeps
        // changing under the reader. The flag is atomic because both threads use it.
        while (reading) {
            std::ofstream(host, std::ios::binary | std::ios::trunc) << start;
            std::ofstream(host, std::ios::binary | std::ios::app) << growth;
        }
    });
    size_t wrong = 0;
    for (int read = 0; read < 2000; ++read) {
        // Asks for 1048576 bytes, more than the 65600 the file reaches, so its size at that moment
        // sets the length of the part and not the request.
        ASSERT_TRUE(m.services().ReadFilePart(path, 0, 1 << 20, bytes));
        if (bytes.find_first_not_of('x') != std::string::npos) ++wrong;
    }
    reading = false;
    writer.join();
    EXPECT_EQ(wrong, 0u) << "parts with bytes the file never held";
}

// ---- profile files

TEST(ProfileFiles, ABareNameLivesInTheWindowsDirectory) {
    Machine m;
    ASSERT_TRUE(m.services().WriteProfileString("boot", "SCRNSAVE.EXE", "zarp.scr", "system.ini"));
    std::string text;
    ASSERT_TRUE(m.ReadHostFile("C:\\WINDOWS\\system.ini", text));
    EXPECT_EQ(text, "[boot]\r\nSCRNSAVE.EXE=zarp.scr\r\n");
    // Section and key are matched in any case. A key that is not there gives no value at all,
    // which differs from a key with an empty text.
    EXPECT_EQ(m.ReadProfileString("BOOT", "scrnsave.exe", "system.ini"), "zarp.scr");
    EXPECT_EQ(m.ReadProfileString("boot", "shell", "system.ini"), std::nullopt);
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores only.
struct IniCase {
    const char* name;
    const char* before;
    const char* after;
};

class IniWriting : public ::testing::TestWithParam<IniCase> {};

// Compares the whole file and not just the key, so a change to a neighbouring line or section
// shows up too. The file is written under a different case from the one it was made with and must
// still be the same file.
TEST_P(IniWriting, KeepsEverythingElse) {
    Machine m;
    m.WriteFile("C:\\WINDOWS\\system.ini", GetParam().before);
    ASSERT_TRUE(m.services().WriteProfileString("boot", "SCRNSAVE.EXE", "zarp.scr", "C:\\WINDOWS\\SYSTEM.INI"));
    std::string text;
    ASSERT_TRUE(m.ReadHostFile("C:\\WINDOWS\\system.ini", text));
    EXPECT_EQ(text, GetParam().after);
}

// An existing key is replaced on its own line. A new one goes after the last filled line of its
// section, before the blank line, and a missing section is added at the end of the file. Bare line
// feeds become CR LF, and a last line without an ending gets one.
INSTANTIATE_TEST_SUITE_P(
    Machine, IniWriting,
    ::testing::Values(
        IniCase{"ReplacesTheKeyOnly",
                "[boot]\r\nshell=Explorer.exe\r\n scrnsave.exe = old.scr\r\nmouse=x\r\n\r\n[drivers]\r\nwave=mm\r\n",
                "[boot]\r\nshell=Explorer.exe\r\nSCRNSAVE.EXE=zarp.scr\r\nmouse=x\r\n\r\n[drivers]\r\nwave=mm\r\n"},
        IniCase{"AddsTheKeyAtTheEndOfItsSection", "[Boot]\nshell=Explorer.exe\n\n[drivers]\nwave=mm",
                "[Boot]\r\nshell=Explorer.exe\r\nSCRNSAVE.EXE=zarp.scr\r\n\r\n[drivers]\r\nwave=mm\r\n"},
        IniCase{"SameKeyInAnotherSectionStays", "[other]\r\nSCRNSAVE.EXE=keep\r\n",
                "[other]\r\nSCRNSAVE.EXE=keep\r\n[boot]\r\nSCRNSAVE.EXE=zarp.scr\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- settings store

class Store : public ::testing::Test {
protected:
    Machine m;
    vcl::HANDLE key = 0;
    uint32_t type = 0;
    std::string data;
};

// Creating a key also creates the keys above it. One backslash at the start or the end is ignored,
// but two in a row leave an empty part, and that is refused even when creating is allowed.
TEST_F(Store, OpeningCreatesOnlyWhenAllowed) {
    EXPECT_FALSE(m.services().RegOpenKey("Software\\zarp", false, key));
    EXPECT_EQ(key, 0);
    EXPECT_FALSE(m.KeyExists("Software\\zarp"));
    EXPECT_TRUE(m.services().RegOpenKey("Software\\zarp", true, key));
    EXPECT_NE(key, 0);
    EXPECT_TRUE(m.KeyExists("SOFTWARE\\Zarp"));
    EXPECT_TRUE(m.KeyExists("Software"));
    EXPECT_TRUE(m.services().RegOpenKey("\\software\\ZARP\\", false, key));
    EXPECT_FALSE(m.services().RegOpenKey("Software\\\\zarp", true, key)) << "an empty part names no key";
}

// A denied key shuts out everything below it and is matched in any case. The match goes by whole
// parts of the path, so zarpx is not caught although its name begins with the same letters.
TEST_F(Store, DeniedKeysCannotBeOpenedOrCreated) {
    m.SetDword("Software\\zarp", "delay", 5);
    m.deniedKeys = {"software\\ZARP"};
    EXPECT_FALSE(m.services().RegOpenKey("Software\\zarp", false, key));
    EXPECT_FALSE(m.services().RegOpenKey("Software\\zarp", true, key));
    EXPECT_FALSE(m.services().RegOpenKey("Software\\zarp\\inner", true, key));
    EXPECT_FALSE(m.KeyExists("Software\\zarp\\inner"));
    EXPECT_TRUE(m.services().RegOpenKey("Software\\zarpx", true, key)) << "only the key and below are denied";
}

TEST_F(Store, ValuesKeepTheirTypeAndBytes) {
    m.SetDword("Software\\zarp", "delay", -7);
    m.SetString("Software\\zarp", "name", "abc");
    // Marked as a number but only two bytes long. GetDword must give no value for it, just as for
    // the text above, instead of making up the bytes that are not there.
    m.SetValue("Software\\zarp", "short", vcl::REG_DWORD, std::string("\x01\x02", 2));
    ASSERT_TRUE(m.services().RegOpenKey("Software\\zarp", false, key));

    ASSERT_TRUE(m.services().RegQueryValue(key, "DELAY", type, data));
    EXPECT_EQ(type, vcl::REG_DWORD);
    // -7 is FFFFFFF9 as 32 bits and is stored with the lowest byte first. The length is given with
    // the literals here because a text such as "abc\0" would otherwise end at its NUL.
    EXPECT_EQ(data, std::string("\xF9\xFF\xFF\xFF", 4));
    ASSERT_TRUE(m.services().RegQueryValue(key, "name", type, data));
    EXPECT_EQ(type, vcl::REG_SZ);
    EXPECT_EQ(data, std::string("abc\0", 4));
    EXPECT_FALSE(m.services().RegQueryValue(key, "scaling", type, data));

    EXPECT_EQ(m.GetDword("Software\\zarp", "delay"), -7);
    EXPECT_EQ(m.GetDword("Software\\zarp", "name"), std::nullopt);
    EXPECT_EQ(m.GetDword("Software\\zarp", "short"), std::nullopt);
}

// The bytes 64 00 00 00 are 100, lowest byte first. Once the handle is closed it can neither write
// nor read, handle 0 is refused as well, and the stored value stays at 100.
TEST_F(Store, WritesGoThroughAnOpenHandleOnly) {
    ASSERT_TRUE(m.services().RegOpenKey("Software\\zarp", true, key));
    EXPECT_TRUE(m.services().RegSetValue(key, "scaling", vcl::REG_DWORD, std::string("\x64\0\0\0", 4)));
    EXPECT_EQ(m.GetDword("Software\\zarp", "scaling"), 100);
    m.services().RegCloseKey(key);
    EXPECT_FALSE(m.services().RegSetValue(key, "scaling", vcl::REG_DWORD, std::string(4, '\0')));
    EXPECT_FALSE(m.services().RegSetValue(0, "scaling", vcl::REG_DWORD, std::string(4, '\0')));
    EXPECT_FALSE(m.services().RegQueryValue(key, "scaling", type, data));
    EXPECT_EQ(m.GetDword("Software\\zarp", "scaling"), 100);
}

// The registry object's texts over the machine's store: a REG_SZ holds its
// text and a NUL, and comes back exactly; what cannot be stored or read
// raises the usual texts.
TEST_F(Store, TextsGoInAndComeBackOutThroughTheRegistryObject) {
    // The registry object finds its store through the global platform, not through the test's
    // machine, so the machine has to be installed first. The last line of the test takes it out
    // again.
    m.PutInPlace();
    m.SetDword("Software\\zarp", "delay", 10);
    {
        vcl::TRegistry registry;
        ASSERT_TRUE(registry.OpenKey("Software\\zarp", false));
        // The texts cover the borders of an exact round trip: an empty one, one with quotes and a
        // trailing space, and a long one of 100007 bytes that ends in characters of three and four
        // UTF-8 bytes. Each is written over the one before.
        for (const std::string& text : {std::string(), std::string("C:\\\"quoted\" 'too' "),
                                        std::string(100000, 'p') + "\xE5\x86\x99\xF0\x9F\x98\x80"}) {
            registry.WriteString("folder", text);
            EXPECT_EQ(registry.ReadString("FOLDER"), text);
            ASSERT_TRUE(m.GetValue("Software\\zarp", "folder", type, data));
            EXPECT_EQ(type, vcl::REG_SZ);
            EXPECT_EQ(data, text + '\0');
        }
        EXPECT_TRUE(registry.ValueExists("folder"));
        EXPECT_TRUE(registry.DeleteValue("folder"));
        EXPECT_FALSE(registry.ValueExists("folder"));
        EXPECT_FALSE(registry.DeleteValue("folder")) << "nothing left to delete";
        EXPECT_TRUE(m.GetDword("Software\\zarp", "delay")) << "the other values stay";

        struct Failure {
            std::function<void(vcl::TRegistry&)> act;
            std::string message;
        };
        // The order matters: "folder" was deleted above, so reading it finds no data, and "delay"
        // exists but holds a number. The two writes are refused for a NUL inside the text and for
        // a length of 2097152 bytes.
        const std::vector<Failure> failures = {
            {[](vcl::TRegistry& r) { r.ReadString("folder"); }, "Failed to get data for 'folder'"},
            {[](vcl::TRegistry& r) { r.ReadString("delay"); }, "Invalid data type for 'delay'"},
            {[](vcl::TRegistry& r) { r.WriteString("folder", std::string("a\0b", 3)); },
             "Failed to set data for 'folder'"},
            {[](vcl::TRegistry& r) { r.WriteString("folder", std::string(2 << 20, 'x')); },
             "Failed to set data for 'folder'"},
        };
        for (const Failure& f : failures) {
            try {
                f.act(registry);
                ADD_FAILURE() << "no exception; wanted " << f.message;
            } catch (const rtl::ERegistryException& e) {
                EXPECT_EQ(e.Message(), f.message);
            }
        }
        EXPECT_FALSE(registry.ValueExists("folder")) << "a refused text leaves nothing behind";
    }
    // Without an open key the two questions simply answer false, while reading and writing raise.
    vcl::TRegistry closed;  // no key open
    EXPECT_FALSE(closed.ValueExists("delay"));
    EXPECT_FALSE(closed.DeleteValue("delay"));
    EXPECT_THROW(closed.WriteString("folder", "x"), rtl::ERegistryException);
    EXPECT_THROW(closed.ReadString("folder"), rtl::ERegistryException);
    vcl::SetPlatform(nullptr, nullptr);
}

// ---- windows

class Windows : public ::testing::Test {
protected:
    Machine m;
    Journal log;
};

// Checks three ways to place a window: an outer size that is centred, a client size to which the
// frame is added, and a maximised window that ignores its own position and size.
TEST_F(Windows, LayoutOfFramesCentringAndMaximising) {
    FakeWindow w(log);
    vcl::WindowLayout dialog;  // sizeable frame, outer size given
    dialog.outerWidth = 287;
    dialog.outerHeight = 211;
    dialog.centered = true;
    vcl::WindowLayout single;
    single.border = vcl::Border::Single;
    single.left = 10;
    single.top = 20;
    single.clientWidth = 317;
    single.clientHeight = 89;
    vcl::WindowLayout full = Borderless(5, 5, 318, 104);
    full.maximized = true;

    vcl::TRect rect;
    ASSERT_TRUE(m.windowing().GetWindowRect(m.windowing().CreateFormWindow(dialog, &w), rect));
    // (800 - 287) / 2 and (600 - 211) / 2 are 256.5 and 194.5, and both are rounded down. The
    // right and bottom edges follow from the size: 256 + 287 = 543 and 194 + 211 = 405.
    EXPECT_EQ(rect, vcl::Rect(256, 194, 543, 405));
    ASSERT_TRUE(m.windowing().GetWindowRect(m.windowing().CreateFormWindow(single, &w), rect));
    EXPECT_EQ(rect, vcl::Rect(10, 20, 10 + 317 + 8, 20 + 89 + 31));
    const vcl::HWND maximised = m.windowing().CreateFormWindow(full, &w);
    ASSERT_TRUE(m.windowing().GetWindowRect(maximised, rect));
    EXPECT_EQ(rect, vcl::Rect(0, 0, 800, 600));

    const auto windows = m.Windows();
    ASSERT_EQ(windows.size(), 3u);
    // The frame takes 4 pixels at the left, right and bottom and 27 at the top with the caption.
    // That is the 8 and 31 added to the client size of the single-border window.
    EXPECT_EQ(windows[0].clientRect, vcl::Rect(260, 221, 539, 401));
    EXPECT_EQ(windows[2].clientRect, windows[2].rect);
    EXPECT_FALSE(windows[0].visible);
    EXPECT_EQ(m.WindowPixels(maximised).width, 800);

    // Sets the outer size, so the client area is what the frame leaves: 100 - 8 = 92 wide and 50 -
    // 31 = 19 high.
    m.windowing().SetWindowSize(windows[1].handle, 100, 50);
    ASSERT_TRUE(m.windowing().GetWindowRect(windows[1].handle, rect));
    EXPECT_EQ(rect, vcl::Rect(10, 20, 110, 70));
    EXPECT_EQ(m.WindowPixels(windows[1].handle).width, 92);
    EXPECT_EQ(m.WindowPixels(windows[1].handle).height, 19);
}

// Monitors as Windows lays them out: the primary at 0, 0 with the screen's
// size, the others around it; a window over every monitor takes the
// virtual screen that bounds them, and follows a change only when asked.
TEST_F(Windows, MonitorsAndAWindowOverEveryOne) {
    FakeWindow w(log);
    vcl::WindowLayout full = Borderless(0, 0, 318, 104);
    full.maximized = true;
    EXPECT_EQ(m.windowing().Monitors(), std::vector<vcl::TRect>{vcl::Rect(0, 0, 800, 600)});

    // The first rectangle is the primary monitor. It is moved to 0, 0 and only its size counts,
    // 1024 by 768; the others keep the places they are given, which may be negative.
    m.SetMonitors({vcl::Rect(50, 50, 1074, 818), vcl::Rect(-1280, -200, 0, 824), vcl::Rect(1024, 0, 1624, 800)});
    const std::vector<vcl::TRect> monitors = {vcl::Rect(0, 0, 1024, 768), vcl::Rect(-1280, -200, 0, 824),
                                              vcl::Rect(1024, 0, 1624, 800)};
    EXPECT_EQ(m.windowing().Monitors(), monitors);
    EXPECT_EQ(m.windowing().ScreenWidth(), 1024);
    EXPECT_EQ(m.windowing().ScreenHeight(), 768);
    vcl::TRect rect;
    ASSERT_TRUE(m.windowing().GetWindowRect(m.windowing().GetDesktopWindow(), rect));
    EXPECT_EQ(rect, vcl::Rect(0, 0, 1024, 768));

    const vcl::HWND show = m.windowing().CreateFormWindow(full, &w);
    ASSERT_TRUE(m.windowing().GetWindowRect(show, rect));
    // Maximising alone covers only the primary monitor. Asking for every monitor afterwards widens
    // the window to the bounds of them all, from -1280 to 1624, which is 2904 pixels.
    EXPECT_EQ(rect, vcl::Rect(0, 0, 1024, 768));
    m.windowing().ShowOnEveryMonitor(show, true);
    ASSERT_TRUE(m.windowing().GetWindowRect(show, rect));
    EXPECT_EQ(rect, vcl::Rect(-1280, -200, 1624, 824));
    EXPECT_EQ(m.Windows().at(0).clientRect, rect);
    EXPECT_EQ(m.WindowPixels(show).width, 2904);

    m.SetMonitors({vcl::Rect(0, 0, 800, 600), vcl::Rect(0, 600, 800, 1200)});
    ASSERT_TRUE(m.windowing().GetWindowRect(show, rect));
    EXPECT_EQ(rect, vcl::Rect(-1280, -200, 1624, 824)) << "until the program asks again";
    m.windowing().ShowOnEveryMonitor(show, true);
    ASSERT_TRUE(m.windowing().GetWindowRect(show, rect));
    EXPECT_EQ(rect, vcl::Rect(0, 0, 800, 1200));
    m.windowing().ShowOnEveryMonitor(show, false);
    ASSERT_TRUE(m.windowing().GetWindowRect(show, rect));
    EXPECT_EQ(rect, vcl::Rect(0, 0, 800, 600));

    // What the second monitor shows: the window's pixels there.
    m.windowing().ShowOnEveryMonitor(show, true);
    m.windowing().ShowWindow(show, true);
    vcl::Surface* dc = m.windowing().GetDC(show);
    // The window starts at 0, 0 here, so its own coordinates equal those of the screen. The raster
    // taken of the second monitor counts from that monitor's corner, and its point 10, 10 is 10,
    // 610 on the screen.
    dc->FillRect(vcl::Rect(0, 600, 800, 1200), 0x0000FF);
    EXPECT_EQ(m.ScreenAt(vcl::Rect(0, 600, 800, 1200)).at(10, 10), 0xFF0000u);
    // The queue has not been drained, so no Paint has run, and the part on the first monitor still
    // shows the colour from the window's layout.
    EXPECT_EQ(m.Screen().at(10, 10), vcl::ColorToPixel(full.color));
    m.windowing().ReleaseDC(show, dc);
}

TEST_F(Windows, SizeSetWhileHiddenSurvivesTheFirstShowAndIsCentred) {
    FakeWindow w(log);
    vcl::WindowLayout layout;
    layout.border = vcl::Border::Single;
    layout.clientWidth = 317;
    layout.clientHeight = 89;
    layout.centered = true;
    const vcl::HWND centred = m.windowing().CreateFormWindow(layout, &w);
    const vcl::HWND placed = m.windowing().CreateFormWindow(Borderless(7, 9, 20, 20), &w);
    // Both sizes change before the first show. The centred window must be placed by its new size,
    // (800 - 400) / 2 = 200 and (600 - 300) / 2 = 150, while the other keeps its corner at 7, 9
    // and only grows.
    m.windowing().SetWindowSize(centred, 400, 300);
    m.windowing().SetWindowSize(placed, 30, 40);
    m.windowing().ShowWindow(centred, true);
    m.windowing().ShowWindow(placed, true);

    vcl::TRect rect;
    ASSERT_TRUE(m.windowing().GetWindowRect(centred, rect));
    EXPECT_EQ(rect, vcl::Rect(200, 150, 600, 450));
    EXPECT_EQ(m.Windows()[0].clientRect, vcl::Rect(204, 177, 596, 446));
    ASSERT_TRUE(m.windowing().GetWindowRect(placed, rect));
    EXPECT_EQ(rect, vcl::Rect(7, 9, 37, 49));
}

// Activation happens inside ShowWindow, painting later from the queue. Showing a visible window
// again activates nothing, and several reasons to repaint merge into one paint. Hiding the active
// window leaves none active, so the next show brings both calls again.
TEST_F(Windows, ShowingActivatesOncePerActivationAndPaintsOnce) {
    FakeWindow w(log);
    const vcl::HWND handle = m.windowing().CreateFormWindow(Borderless(0, 0, 10, 10), &w);
    m.windowing().Invalidate(handle);
    Drain(m);
    EXPECT_TRUE(log.empty()) << "a hidden window is not painted";

    m.windowing().ShowWindow(handle, true);
    EXPECT_EQ(log, (Journal{"w activate"}));  // at once, not from the queue
    m.windowing().ShowWindow(handle, true);
    m.windowing().Invalidate(handle);
    m.windowing().SetWindowColor(handle, vcl::clWhite);
    Drain(m);
    EXPECT_EQ(log, (Journal{"w activate", "w paint"}));
    EXPECT_EQ(m.ActiveWindow(), handle);

    m.windowing().ShowWindow(handle, false);
    EXPECT_EQ(m.ActiveWindow(), 0);
    m.windowing().ShowWindow(handle, true);
    Drain(m);
    EXPECT_EQ(log, (Journal{"w activate", "w paint", "w activate", "w paint"}));
    const auto paints = std::count_if(m.trace.begin(), m.trace.end(), [&](const TraceEntry& e) {
        return e.kind == TraceEntry::Paint && e.window == handle;
    });
    EXPECT_EQ(paints, 2);
}

// The application's window is a real handle that stays invisible, and the desktop is a visible
// window of the screen's size. For an unknown handle the calls answer false or null.
TEST_F(Windows, SpecialHandles) {
    const vcl::HWND app = m.windowing().ApplicationWindow();
    EXPECT_NE(app, 0);
    EXPECT_TRUE(m.windowing().IsWindow(app));
    EXPECT_FALSE(m.windowing().IsWindowVisible(app));
    EXPECT_TRUE(m.windowing().IsWindowVisible(m.windowing().GetDesktopWindow()));
    vcl::TRect rect;
    ASSERT_TRUE(m.windowing().GetWindowRect(m.windowing().GetDesktopWindow(), rect));
    EXPECT_EQ(rect, vcl::Rect(0, 0, 800, 600));
    EXPECT_FALSE(m.windowing().IsWindow(1234));
    EXPECT_FALSE(m.windowing().IsWindowVisible(1234));
    EXPECT_FALSE(m.windowing().GetWindowRect(1234, rect));
    EXPECT_EQ(m.windowing().GetDC(1234), nullptr);
}

TEST_F(Windows, ForeignWindowAsAPreviewTarget) {
    const vcl::HWND preview = m.AddForeignWindow(vcl::Rect(100, 200, 252, 312), false);
    EXPECT_TRUE(m.windowing().IsWindow(preview));
    EXPECT_FALSE(m.windowing().IsWindowVisible(preview));
    m.At(50, [&] { m.SetForeignVisible(preview, true); });
    int polls = 0;
    // Each empty poll costs 1 ms, so the loop itself carries the clock to the scripted moment at
    // 50. The limit of 1000 polls keeps the test from hanging if it never comes.
    while (!m.windowing().IsWindowVisible(preview) && polls < 1000) {
        m.windowing().HandleMessage(false);
        ++polls;
    }
    EXPECT_TRUE(m.windowing().IsWindowVisible(preview)) << "a polling loop must reach the scripted moment";
    EXPECT_EQ(m.Now(), 50);

    vcl::TRect rect;
    ASSERT_TRUE(m.windowing().GetWindowRect(preview, rect));
    EXPECT_EQ(rect, vcl::Rect(100, 200, 252, 312));
    vcl::Surface* dc = m.windowing().GetDC(preview);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(dc->Width(), 152);
    dc->FillRect(vcl::Rect(0, 0, 2, 2), kRedColor);
    EXPECT_EQ(m.WindowPixels(preview).at(1, 1), kRed);
    // The window's corner is at 100, 200 on the screen, so its pixel 1, 1 appears at 101, 201.
    EXPECT_EQ(m.Screen().at(101, 201), kRed);

    // The surface may outlive its window: it then has no width and drawing on it does nothing, but
    // it still has to be released, and that succeeds.
    m.DestroyForeignWindow(preview);
    EXPECT_FALSE(m.windowing().IsWindow(preview));
    dc->FillRect(vcl::Rect(0, 0, 2, 2), kRedColor);  // harmless after the window went
    EXPECT_EQ(dc->Width(), 0);
    EXPECT_TRUE(m.windowing().ReleaseDC(preview, dc));
}

// ---- dialog keyboard

class Dialog : public ::testing::Test {
protected:
    Machine m;
    Journal log;
    // Form and controls write into the same journal, so a test can see whether a key or click went
    // to a control, to the form or to neither.
    FakeWindow form{log, "form"};
    FakeControl okClient{log, "ok"}, delayClient{log, "delay"}, scaleClient{log, "scale"};
    vcl::HWND window = 0, ok = 0, delay = 0, scale = 0;

    void SetUp() override {
        window = m.windowing().CreateFormWindow(Borderless(100, 100, 279, 180), &form);
        // Created out of tab order on purpose.
        scale = m.windowing().CreateControl(window, Control(vcl::ControlKind::Edit, 109, 80, "100", 2), &scaleClient);
        ok = m.windowing().CreateControl(window, Control(vcl::ControlKind::Button, 104, 152, "OK", 0), &okClient);
        delay = m.windowing().CreateControl(window, Control(vcl::ControlKind::Edit, 109, 8, "10", 1), &delayClient);
        // Activation and the first paint are over and cleared from the journal before a test
        // begins.
        m.windowing().ShowWindow(window, true);
        Drain(m);
        log.clear();
    }

    static vcl::ControlLayout Control(vcl::ControlKind kind, int left, int top, const char* text, int tabOrder) {
        vcl::ControlLayout layout;
        layout.kind = kind;
        layout.left = left;
        layout.top = top;
        layout.width = 36;
        layout.height = 25;
        layout.text = text;
        layout.tabOrder = tabOrder;
        return layout;
    }

    // Schedules the key for the present moment and drains at once, so its effects are complete on
    // return and the clock has not moved.
    void Key(uint16_t key, vcl::TShiftState shift = 0) {
        m.KeyAt(m.Now(), key, shift);
        Drain(m);
    }
    void Type(const std::string& text) {
        m.TypeAt(m.Now(), text);
        Drain(m);
    }
};

// The focus begins at the lowest tab order and not at the control created first, which would be
// the scale edit.
TEST_F(Dialog, FocusStartsOnTheFirstInTabOrderAndButtonsTakeSpaceAndEnter) {
    EXPECT_EQ(m.Focused(), ok);
    EXPECT_EQ(m.windowing().FocusedControl(window), ok);
    Key(vcl::VK_SPACE);
    Key(vcl::VK_RETURN);
    EXPECT_EQ(log, (Journal{"ok clicked", "ok clicked"}));
}

// From ok the walk goes to delay, to scale and back to ok. One step backwards from ok then wraps
// to scale, the last in the order.
TEST_F(Dialog, TabWalksTheTabOrderBothWaysAndWraps) {
    std::vector<vcl::HWND> seen;
    for (int i = 0; i < 3; ++i) {
        Key(vcl::VK_TAB);
        seen.push_back(m.Focused());
    }
    Key(vcl::VK_TAB, vcl::ssShift);
    seen.push_back(m.Focused());
    EXPECT_EQ(seen, (std::vector<vcl::HWND>{delay, scale, ok, scale}));
    EXPECT_TRUE(log.empty()) << "navigation keys reach no handler";
}

// Moving to an edit with Tab selects its text, so the first character replaces "10". After that
// nothing is selected: further characters are appended, and the back key removes just one.
TEST_F(Dialog, TypingAfterTabReplacesTheWholeText) {
    Key(vcl::VK_TAB);
    Type("25");
    EXPECT_EQ(m.GetControlText(delay), "25");
    Type("7");
    EXPECT_EQ(m.GetControlText(delay), "257");
    Key(headless::VK_BACK);
    EXPECT_EQ(m.GetControlText(delay), "25");
    Key(vcl::VK_TAB);
    Key(headless::VK_BACK);  // the whole selection goes
    EXPECT_EQ(m.GetControlText(scale), "");
    m.windowing().SetControlText(scale, "90");
    Type("1");
    EXPECT_EQ(m.GetControlText(scale), "901") << "a text set by the program is not selected";
}

TEST_F(Dialog, AClickFocusesWithoutSelecting) {
    // The window's corner, plus the control's place inside it, plus 3 pixels to be within it. The
    // form has no border, so no frame has to be added.
    m.ClickAt(m.Now(), 100 + 109 + 3, 100 + 80 + 3);
    Drain(m);
    EXPECT_EQ(m.Focused(), scale);
    EXPECT_EQ(log, (Journal{"scale clicked"}));
    Type("5");
    // The text was "100" and nothing was selected, so the new character goes to its end.
    EXPECT_EQ(m.GetControlText(scale), "1005");
}

// A key that neither moves the focus nor works the focused control reaches the form. Tab with Ctrl
// is such a key, unlike Tab alone. The number after the slash is the shift state: 1 for Shift and
// 4 for Ctrl.
TEST_F(Dialog, OtherKeysGoToTheForm) {
    Key('A', vcl::ssShift);
    Key(vcl::VK_TAB);
    Key(vcl::VK_RETURN);  // in an edit: no button to press
    Key(vcl::VK_TAB, vcl::ssCtrl);
    EXPECT_EQ(log, (Journal{"form key 65/1", "form key 13/0", "form key 9/4"}));
    const auto controls = m.Controls(window);
    ASSERT_EQ(controls.size(), 3u);
    // The controls are listed in the order they were created and not by tab order, so ok, made
    // second, is at index 1.
    EXPECT_EQ(controls[1].handle, ok);
    EXPECT_EQ(controls[1].text, "OK");
    EXPECT_EQ(controls[1].bounds, vcl::Rect(104, 152, 140, 177));
}

// With no control to move to or press, Tab and Space arrive as ordinary keys. The typed letter
// comes as its key code, 65, and all the input is delivered before the waiting paint.
TEST(Keys, AWindowWithoutControlsGetsEveryKey) {
    Machine m;
    Journal log;
    FakeWindow w(log);
    m.windowing().ShowWindow(m.windowing().CreateFormWindow(Borderless(0, 0, 10, 10), &w), true);
    m.KeyAt(0, vcl::VK_TAB, vcl::ssShift);
    m.TypeAt(0, "a ");
    Drain(m);
    EXPECT_EQ(log, (Journal{"w activate", "w key 9/1", "w key 65/0", "w key 32/0", "w paint"}));
}

// The results hold one entry for each system command sent by the script: the window's answer if it
// handled the command, or no value if the default handling took over.
struct CloseCase {
    const char* name;
    bool handlesSysCommand;
    std::function<void(Machine&)> script;
    Journal expected;
    std::vector<std::optional<intptr_t>> results;
    int screenSaverRequests;
};

class Closing : public ::testing::TestWithParam<CloseCase> {};

TEST_P(Closing, ReachesTheActiveWindow) {
    const CloseCase& c = GetParam();
    Machine m;
    Journal log;
    FakeWindow w(log);
    // Decides whether the window answers system commands itself, and so whether a close command
    // goes on to become a close request.
    w.handlesSysCommand = c.handlesSysCommand;
    m.windowing().ShowWindow(m.windowing().CreateFormWindow(Borderless(0, 0, 10, 10), &w), true);
    Drain(m);
    log.clear();
    c.script(m);
    Drain(m);
    EXPECT_EQ(log, c.expected);
    EXPECT_EQ(m.sysCommandResults, c.results);
    EXPECT_EQ(m.screenSaverRequests, c.screenSaverRequests);
}

// The Alt key, 18, and F4, 115, both with the Alt bit, 2, in the shift state. The window sees the
// two keys before the command they cause.
const std::string kAltKeys[] = {"w key 18/2", "w key 115/2"};

// Alt+F4 turns into the close command 61536, and only if that is not handled does the window get
// its close request; the close box skips the command. Commands sent by the script record a result,
// those from Alt+F4 do not. An unhandled screen saver command raises the request count.
INSTANTIATE_TEST_SUITE_P(
    Machine, Closing,
    ::testing::Values(
        CloseCase{"AltF4", false, [](Machine& m) { m.AltF4At(0); },
                  Journal{kAltKeys[0], kAltKeys[1], "w sys 61536", "w close"}, {}, 0},
        CloseCase{"AltF4Refused", true, [](Machine& m) { m.AltF4At(0); },
                  Journal{kAltKeys[0], kAltKeys[1], "w sys 61536"}, {}, 0},
        CloseCase{"CloseBox", false, [](Machine& m) { m.CloseAt(0); }, Journal{"w close"}, {}, 0},
        CloseCase{"ScreenSaveRefused", true, [](Machine& m) { m.SysCommandAt(0, SC_SCREENSAVE); },
                  Journal{"w sys 61760"}, {intptr_t(1)}, 0},
        CloseCase{"ScreenSaveToDefault", false, [](Machine& m) { m.SysCommandAt(0, SC_SCREENSAVE + 1); },
                  Journal{"w sys 61761"}, {std::nullopt}, 1},
        CloseCase{"CloseCommandToDefault", false, [](Machine& m) { m.SysCommandAt(0, vcl::SC_CLOSE); },
                  Journal{"w sys 61536", "w close"}, {std::nullopt}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- mouse

class Mouse : public ::testing::Test {
protected:
    Machine m;
    Journal log;
    FakeWindow lower{log, "lower"}, upper{log, "upper"};
    vcl::HWND lowerHandle = 0, upperHandle = 0;

    void SetUp() override {
        lowerHandle = m.windowing().CreateFormWindow(Borderless(0, 0, 200, 200), &lower);
        // The layout's default frame is kept, so the client area starts at 104, 127 on the screen
        // although the window stands at 100, 100. This window is shown second and lies over the
        // other where they overlap.
        vcl::WindowLayout framed;
        framed.left = 100;
        framed.top = 100;
        framed.clientWidth = 200;
        framed.clientHeight = 200;
        upperHandle = m.windowing().CreateFormWindow(framed, &upper);
        m.windowing().ShowWindow(lowerHandle, true);
        m.windowing().ShowWindow(upperHandle, true);
        Drain(m);
        log.clear();
    }
};

// 150 - 104 = 46 and 150 - 127 = 23 in the client area. A move over the caption is dropped and
// does not fall through to the window beneath, and one outside both windows goes nowhere.
TEST_F(Mouse, GoesToTheTopmostWindowInClientCoordinates) {
    m.MoveAt(0, 150, 150);
    m.ClickAt(0, 150, 150);
    m.MoveAt(0, 50, 50);
    m.MoveAt(0, 150, 110);  // on the upper window's caption
    m.MoveAt(0, 700, 500);  // on no window
    Drain(m);
    EXPECT_EQ(log, (Journal{"upper move 46,23", "upper down 46,23", "upper up 46,23", "lower move 50,50"}));
}

TEST_F(Mouse, AClickActivatesAndRaisesTheWindowBelow) {
    m.ClickAt(0, 150, 150);
    m.ClickAt(0, 150, 140);
    Drain(m);
    EXPECT_EQ(m.ActiveWindow(), upperHandle);
    // The window below is activated before it gets the click, and it is raised as well: the
    // following move at 150, 150, where the clicks had gone to the upper window, now reaches the
    // lower one.
    m.ClickAt(0, 50, 50);
    m.MoveAt(0, 150, 150);
    Drain(m);
    EXPECT_EQ(m.ActiveWindow(), lowerHandle);
    EXPECT_EQ(log, (Journal{"upper down 46,23", "upper up 46,23", "upper down 46,13", "upper up 46,13",
                            "lower activate", "lower down 50,50", "lower up 50,50", "lower move 150,150"}));
}

TEST_F(Mouse, AControlUnderTheMouseTakesTheClickInstead) {
    FakeControl button(log, "button");
    vcl::ControlLayout layout;
    layout.left = 10;
    layout.top = 10;
    layout.width = 20;
    layout.height = 20;
    const vcl::HWND control = m.windowing().CreateControl(upperHandle, layout, &button);
    // Client point 15, 15 lies inside the button, which spans 10 to 30. The button gets a single
    // clicked call, and the form sees neither the click nor a move there. Point 35, 15 is beside
    // it and goes to the form, yet the focus stays on the button.
    m.ClickAt(0, 104 + 15, 127 + 15);
    m.MoveAt(0, 104 + 15, 127 + 15);
    m.ClickAt(0, 104 + 35, 127 + 15);
    Drain(m);
    EXPECT_EQ(log, (Journal{"button clicked", "upper down 35,15", "upper up 35,15"}));
    EXPECT_EQ(m.windowing().FocusedControl(upperHandle), control);
    vcl::TRect rect;
    ASSERT_TRUE(m.windowing().GetWindowRect(control, rect));
    EXPECT_EQ(rect, vcl::Rect(114, 137, 134, 157));
}

// ---- drawing

class Drawing : public ::testing::Test {
protected:
    Machine m{100, 80};
    Journal log;
    FakeWindow lower{log, "lower"}, upper{log, "upper"};
    vcl::HWND lowerHandle = 0, upperHandle = 0;

    // The windows cover 10 to 40 and 20 to 50 on a small screen, so there are points under one,
    // under both and under none. Draining lets each fill itself with its own colour before a test
    // starts.
    void SetUp() override {
        lower.paintColor = kRedColor;
        upper.paintColor = kBlueColor;
        lowerHandle = m.windowing().CreateFormWindow(Borderless(10, 10, 30, 30), &lower);
        upperHandle = m.windowing().CreateFormWindow(Borderless(20, 20, 30, 30), &upper);
        m.windowing().ShowWindow(lowerHandle, true);
        m.windowing().ShowWindow(upperHandle, true);
        Drain(m);
    }
};

TEST_F(Drawing, LinesAreRecordedAndLeaveTheirEndPoint) {
    // Moves the clock off zero so that the time in the line's trace entry can be told from a
    // default.
    m.windowing().WaitMessage(7);
    vcl::Surface* dc = m.windowing().GetDC(lowerHandle);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(m.OpenDCs(), 1);
    // The end point is not drawn, as in GDI: pixels 0 to 4 turn white and pixel 5 keeps the
    // window's red.
    dc->Line(0, 0, 5, 0, vcl::clWhite);
    const vcl::Raster pixels = m.WindowPixels(lowerHandle);
    for (int x = 0; x < 5; ++x) EXPECT_EQ(pixels.at(x, 0), 0xFFFFFFu) << x;
    EXPECT_EQ(pixels.at(5, 0), kRed);

    const TraceEntry& line = m.trace.back();
    EXPECT_EQ(line.kind, TraceEntry::Line);
    EXPECT_EQ(line.window, lowerHandle);
    EXPECT_EQ(line.at, 7);
    EXPECT_EQ(std::vector<int>({line.x0, line.y0, line.x1, line.y1}), std::vector<int>({0, 0, 5, 0}));

    // Switches off only the record; the line is still drawn, as the pixel check shows.
    m.recordLines = false;
    const size_t entries = m.trace.size();
    dc->Line(0, 1, 5, 1, vcl::clWhite);
    EXPECT_EQ(m.trace.size(), entries);
    EXPECT_EQ(m.WindowPixels(lowerHandle).at(4, 1), 0xFFFFFFu);

    // Releasing under the wrong window fails and leaves the surface open, so the right call after
    // it still succeeds. A second release is refused.
    EXPECT_FALSE(m.windowing().ReleaseDC(upperHandle, dc)) << "released with another window";
    EXPECT_TRUE(m.windowing().ReleaseDC(lowerHandle, dc));
    EXPECT_FALSE(m.windowing().ReleaseDC(lowerHandle, dc));
    EXPECT_EQ(m.OpenDCs(), 0);
}

TEST_F(Drawing, TextIsRecorded) {
    vcl::Surface* dc = m.windowing().GetDC(upperHandle);
    dc->TextOut(3, 4, "Hi", vcl::TFont{}, vcl::clWhite);
    const TraceEntry& text = m.trace.back();
    EXPECT_EQ(text.kind, TraceEntry::Text);
    EXPECT_EQ(text.text, "Hi");
    EXPECT_EQ(text.window, upperHandle);
    EXPECT_EQ(std::make_pair(text.x0, text.y0), std::make_pair(3, 4));
    // Text and background are both white here, so the check holds whatever the shape of the
    // letters and does not depend on the font.
    EXPECT_EQ(m.WindowPixels(upperHandle).at(3, 4), 0xFFFFFFu) << "drawn over a white background";
}

TEST_F(Drawing, ScreenComposesWindowsInStackingOrder) {
    const vcl::HWND hidden = m.AddForeignWindow(vcl::Rect(0, 0, 100, 80), false);
    const vcl::Raster screen = m.Screen();
    ASSERT_EQ(screen.width, 100);
    // Points 5, 5 and 50, 50 lie on bare screen; the second is just outside because right and
    // bottom edges are not part of a window. At 25, 25 both windows overlap and the later one
    // wins. The hidden window covers everything but does not show.
    EXPECT_EQ(screen.at(5, 5), 0u);
    EXPECT_EQ(screen.at(15, 15), kRed);
    EXPECT_EQ(screen.at(25, 25), kBlue);
    EXPECT_EQ(screen.at(45, 45), kBlue);
    EXPECT_EQ(screen.at(50, 50), 0u);

    vcl::Surface* desktop = m.windowing().GetWindowDC(m.windowing().GetDesktopWindow());
    ASSERT_NE(desktop, nullptr);
    // The raster counts from the rectangle's corner at 14, 14, so 1, 1 in it is 15, 15 on the
    // screen and 11, 11 is 25, 25.
    const vcl::Raster part = desktop->GetRaster(vcl::Rect(14, 14, 26, 26));
    EXPECT_EQ(part.at(1, 1), kRed);
    EXPECT_EQ(part.at(11, 11), kBlue);

    m.SetForeignVisible(hidden, true);
    EXPECT_EQ(m.Screen().at(25, 25), 0u) << "a window shown later lies on top";
    EXPECT_TRUE(m.windowing().ReleaseDC(m.windowing().GetDesktopWindow(), desktop));
}

TEST_F(Drawing, WritingOnTheScreenReachesOnlyWhatShows) {
    vcl::Surface* desktop = m.windowing().GetWindowDC(m.windowing().GetDesktopWindow());
    // Drawing on the desktop goes to whatever is visible at each point. Pixel 5, 5 of the lower
    // window is on view at 15, 15 and turns green, its pixel 15, 15 lies under the upper window
    // and stays red, and the bare screen keeps the colour too.
    desktop->FillRect(vcl::Rect(0, 0, 100, 80), kGreenColor);
    const vcl::Raster lowerPixels = m.WindowPixels(lowerHandle);
    EXPECT_EQ(lowerPixels.at(5, 5), kGreen);
    EXPECT_EQ(lowerPixels.at(15, 15), kRed) << "covered by the upper window";
    EXPECT_EQ(m.WindowPixels(upperHandle).at(0, 0), kGreen);
    EXPECT_EQ(m.Screen().at(0, 0), kGreen);

    desktop->Line(0, 79, 99, 79, kRedColor);
    EXPECT_EQ(m.Screen().at(98, 79), kRed);
    EXPECT_EQ(m.Screen().at(99, 79), kGreen);
    EXPECT_EQ(m.trace.back().window, m.windowing().GetDesktopWindow());
}

TEST_F(Drawing, RepaintCoversWhatWasDrawn) {
    vcl::Surface* dc = m.windowing().GetDC(upperHandle);
    dc->FillRect(vcl::Rect(0, 0, 30, 30), vcl::clWhite);
    // What was drawn through the surface lasts only until the next paint. The fill itself asks for
    // none, so the window is invalidated by hand and then covers the white with its own blue.
    m.windowing().Invalidate(upperHandle);
    Drain(m);
    EXPECT_EQ(m.WindowPixels(upperHandle).at(10, 10), kBlue);
    m.windowing().ReleaseDC(upperHandle, dc);
}

}  // namespace
