// The show end to end: its slides, its endings, inside the XScreenSaver
// daemon's window and its other hosts, and its reports.
#include "EndToEnd.h"
#include "tools/FormatFolder.h"

namespace e2e {
namespace {

TEST_F(EndToEnd, ShowsTheFirstSlideAtItsPlaceOnBlackWithoutCursor) {
    int eventBase = 0, errorBase = 0;
    ASSERT_TRUE(XFixesQueryExtension(display_, &eventBase, &errorBase));
    MoveTo(400, 300);
    ASSERT_TRUE(CursorVisible());
    struct Case {
        int scaling;
        Box box;
    };
    for (const Case& c : {Case{100, kFull}, Case{50, kHalf}}) {
        SCOPED_TRACE("scaling " + std::to_string(c.scaling));
        WriteSettings(60, c.scaling);
        auto saver = Start("/s");
        EXPECT_EQ(WaitForSlide(c.box, kFirstSlide), "");
        EXPECT_FALSE(CursorVisible());
        Xdotool({"key", "x"});
        EXPECT_EQ(saver->WaitExit(kPatience), 0);
    }
}

TEST_F(EndToEnd, ChangesSlideAfterTheStoredDelay) {
    WriteSettings(3, 50);
    const auto started = Clock::now();
    auto saver = Start("/s");
    ASSERT_EQ(WaitForSlide(kHalf, kFirstSlide), "");
    // The stored delay is 3 s; the built-in one would be 10 s.
    ASSERT_EQ(WaitForSlide(kHalf, kSecondSlide, 9s), "");
    EXPECT_GE(Clock::now() - started, 3s);
    EXPECT_TRUE(saver->Running());
}

// The timing that bench/program reads: one line per tick, named by its
// wipe. At 800 x 600 the first wipe, the fan, asks for 40 pauses of 10 ms;
// its lines lie within the tick and, the pauses between them, at least
// 400 ms apart; the new slide is on the screen after the tick.
TEST_F(EndToEnd, TickTraceBoundsTheWipeWithinItsTick) {
    WriteSettings(3, 50);
    auto saver = Run({kProgram, "/s"}, {"ZARP_TRACE_TICKS=1"});
    std::string line;
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::string log = Log();
            const size_t at = log.find("zarp-tick ");
            const size_t end = at == std::string::npos ? at : log.find('\n', at);
            if (end != std::string::npos) line = log.substr(at, end - at);
            return !line.empty();
        },
        15s));
    std::map<std::string, std::string> field;
    std::istringstream words(line);
    for (std::string word; words >> word;)
        if (const size_t equals = word.find('='); equals != std::string::npos)
            field[word.substr(0, equals)] = word.substr(equals + 1);
    EXPECT_EQ(field["wipe"], "fan") << line;
    EXPECT_EQ(field["pauses"], "40") << line;
    EXPECT_EQ(field["paused-ms"], "400") << line;
    ASSERT_NE(field["draw-from"], "-") << line;
    const double start = std::stod(field["start"]), from = std::stod(field["draw-from"]),
                 to = std::stod(field["draw-to"]), end = std::stod(field["end"]);
    EXPECT_LE(start, from) << line;
    EXPECT_GE(to - from, 0.4) << line;
    EXPECT_LE(to, end) << line;
    ASSERT_NE(field["shown"], "-") << line;
    EXPECT_LE(end, std::stod(field["shown"])) << line;
    EXPECT_TRUE(saver->Running());
}

TEST_F(EndToEnd, EndsOnAKeyOrAClickButNotOnTab) {
    WriteSettings(60, 50);
    const std::vector<std::vector<std::string>> inputs = {
        {"key", "Escape"}, {"key", "a"}, {"key", "shift"}, {"key", "F5"}, {"click", "1"}};
    for (const auto& input : inputs) {
        SCOPED_TRACE(input[1]);
        auto saver = Start("/s");
        ASSERT_EQ(WaitForSlide(kHalf, kFirstSlide), "");
        if (input[1] == "Escape") {
            // Tab moves the focus (there is nothing to move it to); it ends nothing.
            Xdotool({"key", "Tab"});
            std::this_thread::sleep_for(300ms);
            ASSERT_TRUE(saver->Running());
        }
        Xdotool(input);
        EXPECT_EQ(saver->WaitExit(kPatience), 0);
    }
}

TEST_F(EndToEnd, EndsOnASidewaysMoveOfSixPixelsButNotFive) {
    WriteSettings(60, 50);
    MoveTo(400, 300);
    auto saver = Start("/s");
    ASSERT_EQ(WaitForSlide(kHalf, kFirstSlide), "");
    // Whether or not the start counted the resting pointer, the anchor is at x = 400.
    for (auto [x, y] : {std::pair{400, 310}, {405, 310}, {395, 310}, {395, 150}, {400, 400}}) MoveTo(x, y);
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(saver->Running());
    MoveTo(406, 400);
    EXPECT_EQ(saver->WaitExit(kPatience), 0);
}

TEST_F(EndToEnd, ASecondInstanceEndsAtOnceAndAKilledOneLeavesNoMarker) {
    WriteSettings(60, 100);
    auto first = Start("/s");
    ASSERT_EQ(WaitForSlide(kFull, kFirstSlide), "");
    auto second = Start("/s");
    EXPECT_EQ(second->WaitExit(kPatience), 0);
    EXPECT_TRUE(first->Running());

    first->Kill();
    ASSERT_TRUE(WaitUntil([&] { return !ShowsColourAt(400, 300, kFirstSlide); }));
    auto third = Start("/s");
    ASSERT_EQ(WaitForSlide(kFull, kFirstSlide), "");
    EXPECT_TRUE(third->Running());
    Xdotool({"key", "x"});
    EXPECT_EQ(third->WaitExit(kPatience), 0);
}


// ---------------------------------------------------------------- XScreenSaver

TEST_F(EndToEnd, RunsInsideTheXScreenSaverWindowFollowingItsSizeUntilSigterm) {
    WriteSettings(3, 50);
    const Window host = MakeWindow(100, 50, 400, 300);
    MoveTo(300, 200);
    auto saver = Run({kProgram, "/s"}, {"XSCREENSAVER_WINDOW=" + std::to_string(host)});
    // 50 % of a 640 x 480 slide, placed for a 400 x 300 screen.
    ASSERT_EQ(WaitForSlide({100, 60, 300, 210}, kFirstSlide, kPatience, host), "");
    const auto inside = Children(host);
    ASSERT_EQ(inside.size(), 1u);
    int viewable = 0;
    for (Window w : Children(DefaultRootWindow(display_))) viewable += Viewable(w);
    EXPECT_EQ(viewable, 1) << "the show must stay inside the host";

    // Input and the cursor are the daemon's business.
    EXPECT_TRUE(CursorVisible());
    Xdotool({"key", "x"});
    MoveTo(340, 200);
    Xdotool({"click", "1"});
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(saver->Running());

    XResizeWindow(display_, host, 600, 400);
    XSync(display_, False);
    EXPECT_TRUE(WaitUntil([&] {
        XWindowAttributes a;
        return XGetWindowAttributes(display_, inside[0], &a) && a.x == 0 && a.y == 0 && a.width == 600 &&
               a.height == 400;
    }));
    // The next slide is placed for the new size.
    EXPECT_EQ(WaitForSlide({150, 80, 450, 280}, kSecondSlide, 9s, host), "");

    saver->Signal(SIGTERM);
    EXPECT_EQ(saver->WaitExit(kPatience), 0);
}

// XScreenSaver runs one show in each of its windows, one per monitor: the
// single-instance marker is per host window.
TEST_F(EndToEnd, OneShowRunsInEachHostWindowAndASecondInTheSameEndsAtOnce) {
    WriteSettings(60, 100);
    const Window left = MakeWindow(0, 0, 400, 300), right = MakeWindow(400, 0, 400, 300);
    auto first = Run({kProgram, "/s"}, {"XSCREENSAVER_WINDOW=" + std::to_string(left)});
    ASSERT_EQ(WaitForSlide({0, 0, 400, 300}, kFirstSlide, kPatience, left), "");
    auto other = Run({kProgram, "/s"}, {"XSCREENSAVER_WINDOW=" + std::to_string(right)});
    EXPECT_EQ(WaitForSlide({0, 0, 400, 300}, kFirstSlide, kPatience, right), "");
    auto again = Run({kProgram, "/s"}, {"XSCREENSAVER_WINDOW=" + std::to_string(left)});
    EXPECT_EQ(again->WaitExit(kPatience), 0);
    EXPECT_TRUE(first->Running());
    EXPECT_TRUE(other->Running());
    for (auto* saver : {first.get(), other.get()}) {
        saver->Signal(SIGTERM);
        EXPECT_EQ(saver->WaitExit(kPatience), 0);
    }
}

TEST_F(EndToEnd, RootDrawsTheShowOnTheRootWindowAtTheScreensSize) {
    WriteSettings(60, 50);
    auto saver = Run({kProgram, "/s", "-root"});
    ASSERT_EQ(WaitForSlide(kHalf, kFirstSlide), "");
    // Inside the root: input stays where it is, the cursor too.
    Xdotool({"key", "x"});
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(saver->Running());
    EXPECT_TRUE(CursorVisible());
    saver->Signal(SIGTERM);
    EXPECT_EQ(saver->WaitExit(kPatience), 0);
}

// The daemon destroys its window, before or after its SIGTERM, or while a
// wipe draws on it: the show ends with 0 and no crash.
TEST_F(EndToEnd, TheHostWindowDestroyedUnderTheShowEndsItCleanly) {
    WriteSettings(3, 50);
    enum class Order { DestroyOnly, DestroyThenSigterm, SigtermThenDestroy, DestroyDuringAWipe };
    for (Order order : {Order::DestroyOnly, Order::DestroyThenSigterm, Order::SigtermThenDestroy,
                        Order::DestroyDuringAWipe}) {
        SCOPED_TRACE(int(order));
        const Window host = MakeWindow(100, 50, 400, 300);
        auto saver = Run({kProgram, "/s"}, {"XSCREENSAVER_WINDOW=" + std::to_string(host)});
        ASSERT_EQ(WaitForSlide({100, 60, 300, 210}, kFirstSlide, kPatience, host), "");
        if (order == Order::DestroyDuringAWipe) {
            // The first wipe starts 3 s after the first slide and draws for
            // about 0.2 s at this size.
            std::this_thread::sleep_for(3050ms);
        }
        if (order == Order::SigtermThenDestroy) saver->Signal(SIGTERM);
        XDestroyWindow(display_, host);
        XSync(display_, False);
        if (order == Order::DestroyThenSigterm) saver->Signal(SIGTERM);
        EXPECT_EQ(saver->WaitExit(kPatience), 0);
    }
    EXPECT_EQ(Log().find("free()"), std::string::npos);
}

// A start of any mode asked to end by SIGTERM ends as its own ending would:
// with 0, the dialog storing its values.
TEST_F(EndToEnd, SigtermEndsEveryModeWithZero) {
    WriteSettings(60, 50);
    const uint32_t quarters[4] = {0xE04040, 0x40E040, 0x4040E0, 0xE0E040};
    std::ofstream(root_ / "data" / "zarp" / "cpl.bmp", std::ios::binary) << QuarteredBitmap(100, 80, quarters);
    const Window window = MakeWindow(100, 200, 152, 112);
    struct Case {
        std::string name;
        std::vector<std::string> args;
        std::vector<std::string> env;
        std::function<bool()> shown;
        std::function<void()> prepare = [] {};
        fs::path folder = {};
    };
    const std::vector<Case> cases = {
        {"/s", {kProgram, "/s"}, {}, [&] { return Mismatch(Screen(), kHalf, kFirstSlide).empty(); }},
        {"/s hosted", {kProgram, "/s"}, {"XSCREENSAVER_WINDOW=" + std::to_string(window)},
         [&] { return Near(Pixels(window).at(76, 56), kFirstSlide); }},
        {"/p", {kProgram, "/p", std::to_string(window)}, {},
         [&] { return Near(Pixels(window).at(10, 10), quarters[0]); }},
        {"Install.exe", {(fs::path(ZARP_DIST) / "Install.exe").string()}, {},
         [&] { return WaitForFocusedWindow("Install") != 0; }, [] {}, ZARP_DIST},
        {"/c", {kProgram, "/c"}, {}, [&] { return WaitForFocusedWindow("Settings") != 0; },
         [&] { WriteSettings(90, 40); }},
        // GTK's chooser runs in GTK's loop, which watches the signal too.
        {"/c, the folder chooser open", {kProgram, "/c"}, {}, [&] { return OpenChooser() != 0; },
         [&] { WriteSettings(90, 40); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        XClearArea(display_, window, 0, 0, 0, 0, False);
        auto process = Run(c.args, c.env, c.folder);
        ASSERT_TRUE(WaitUntil(c.shown));
        process->Signal(SIGTERM);
        EXPECT_EQ(process->WaitExit(kPatience), 0);
    }
    // The dialog ended as it ends by its OK: the values clamped and stored.
    EXPECT_EQ(StoredSettings()["delay"], "dword:60");
    EXPECT_EQ(StoredSettings()["scaling"], "dword:50");
}

// The X server goes away (a logout, a crash) under each mode: the program
// ends with 0, without touching what is gone.
TEST_F(EndToEnd, TheXServerGoingAwayEndsEveryModeWithZero) {
    WriteSettings(60, 50);
    const uint32_t quarters[4] = {0xE04040, 0x40E040, 0x4040E0, 0xE0E040};
    std::ofstream(root_ / "data" / "zarp" / "cpl.bmp", std::ios::binary) << QuarteredBitmap(100, 80, quarters);
    for (const std::string mode : {"/s", "/c", "/c chooser", "/p", "/s hosted"}) {
        SCOPED_TRACE(mode);
        if (!display_) StartServer();
        // The window of "another program" outlives the test's connection.
        XSetCloseDownMode(display_, RetainPermanent);
        const Window window = MakeWindow(100, 200, 152, 112);
        std::unique_ptr<Process> process;
        if (mode == "/s") {
            process = Start("/s");
            ASSERT_EQ(WaitForSlide(kHalf, kFirstSlide), "");
        } else if (mode == "/c") {
            process = Start("/c");
            ASSERT_NE(WaitForFocusedWindow("Settings"), 0u);
        } else if (mode == "/c chooser") {
            // GTK's own ending of a lost display (exit code 1) is not ours.
            process = Start("/c");
            ASSERT_NE(OpenChooser(), 0u);
        } else if (mode == "/p") {
            process = Run({kProgram, "/p", std::to_string(window)});
            ASSERT_TRUE(WaitUntil([&] { return Near(Pixels(window).at(10, 10), quarters[0]); }));
        } else {
            process = Run({kProgram, "/s"}, {"XSCREENSAVER_WINDOW=" + std::to_string(window)});
            ASSERT_TRUE(WaitUntil([&] { return Near(Pixels(window).at(76, 56), kFirstSlide); }));
        }
        XCloseDisplay(display_);
        display_ = nullptr;
        kill(server_, SIGKILL);
        waitpid(server_, nullptr, 0);
        server_ = -1;
        const xvfb::NumberKept kept(displayName_);  // until the program has ended
        EXPECT_EQ(process->WaitExit(kPatience), 0);
    }
    EXPECT_EQ(Log().find("free()"), std::string::npos);
}

// Debian's hosts start their programs from /usr/libexec/xscreensaver: on
// Linux only the file name decides whether a start is the installer.
TEST_F(EndToEnd, AProgramInAFolderNamedExecIsTheSaverUnlessItsNameSaysExe) {
    WriteSettings(60, 50);
    const fs::path folder = root_ / "libexec" / "xscreensaver";
    fs::create_directories(folder);
    fs::copy_file(kProgram, folder / "zarp");
    auto saver = Run({(folder / "zarp").string(), "/s"});
    ASSERT_EQ(WaitForSlide(kHalf, kFirstSlide), "");
    Xdotool({"key", "x"});
    EXPECT_EQ(saver->WaitExit(kPatience), 0);
    EXPECT_FALSE(fs::exists(root_ / "data" / "zarp.scr")) << "no installer ran";
}

TEST_F(EndToEnd, TakesTheHostWindowFromTheCommandLineAndRefusesABadOne) {
    WriteSettings(60, 100);
    const Window host = MakeWindow(0, 0, 320, 240);
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%lx", host);
    struct Case {
        std::string id;
        int exitCode;  // of a start that cannot run
    };
    for (const Case& c : {Case{"12x", 1}, Case{"0x1ffffff", 1}, Case{hex, -1}}) {
        SCOPED_TRACE(c.id);
        auto saver = Run({kProgram, "/S", "-window-id", c.id}, {"XSCREENSAVER_WINDOW=0x1"});
        if (c.exitCode >= 0) {
            EXPECT_EQ(saver->WaitExit(kPatience), c.exitCode);
            continue;
        }
        EXPECT_EQ(WaitForSlide({0, 0, 320, 240}, kFirstSlide, kPatience, host), "");
        saver->Signal(SIGTERM);
        EXPECT_EQ(saver->WaitExit(kPatience), 0);
    }
}

// Hosts that start hacks their own way: xsecurelock's "PROGRAM -root" with
// $XSCREENSAVER_WINDOW, a programs line without "/s", a hack's options
// alone. Each runs the show, in the host's window or on the root; a start
// with no argument and no host window shows nothing and ends with 0.
TEST_F(EndToEnd, AHacksStartRunsTheShowWhereAHackWould) {
    WriteSettings(60, 50);
    const Window host = MakeWindow(100, 50, 400, 300);
    const std::string id = std::to_string(host);
    const Box inHost{100, 60, 300, 210};  // 50 % of a slide placed for 400 x 300
    struct Case {
        std::vector<std::string> arguments;
        bool hosted;  // $XSCREENSAVER_WINDOW names the host
        Window shownIn;  // 0: the root window
    };
    const std::vector<Case> cases = {
        {{"-root"}, true, host}, {{}, true, host}, {{"--window-id", id}, false, host}, {{"-window-id", id}, true, host},
        {{"-root"}, false, 0},   {{"--root"}, false, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {kProgram};
        args.insert(args.end(), c.arguments.begin(), c.arguments.end());
        SCOPED_TRACE((c.arguments.empty() ? std::string("(no argument)") : c.arguments[0]) +
                     (c.hosted ? " with $XSCREENSAVER_WINDOW" : ""));
        XClearArea(display_, host, 0, 0, 0, 0, False);
        XClearArea(display_, DefaultRootWindow(display_), 0, 0, 0, 0, False);
        XSync(display_, False);
        auto saver = Run(args, c.hosted ? std::vector<std::string>{"XSCREENSAVER_WINDOW=" + id}
                                        : std::vector<std::string>{});
        if (c.shownIn)
            EXPECT_EQ(WaitForSlide(inHost, kFirstSlide, kPatience, host), "");
        else
            EXPECT_TRUE(WaitUntil([&] { return ShowsColourAt(550, 400, kFirstSlide); }));  // beside the host
        std::this_thread::sleep_for(200ms);
        EXPECT_TRUE(saver->Running());
        saver->Signal(SIGTERM);
        EXPECT_EQ(saver->WaitExit(kPatience), 0);
    }
    // Neither a hack's start nor a mode: nothing to do.
    auto none = Run({kProgram});
    EXPECT_EQ(none->WaitExit(kPatience), 0);
    int viewable = 0;
    for (Window w : Children(DefaultRootWindow(display_))) viewable += Viewable(w);
    EXPECT_EQ(viewable, 1) << "only the host's window";
}

// ---------------------------------------------------------------- reports

// A report's line on standard error adds the file and the decoder's own
// words after the report's exact text; the report window shows the text.
TEST_F(EndToEnd, ReportLineNamesTheFileAndWhatIsWrongWithIt) {
    const fs::path png = root_ / "data" / "zarp" / "b.jpg";
    std::ofstream(png, std::ios::binary | std::ios::trunc) << "\x89PNG\r\n\x1A\n";
    const std::string line =
        "zarp: JPEG error #" + std::to_string(JERR_NO_SOI) + ". (" + png.string() + ": Not a JPEG file: starts with 0x89 0x50)\n";
    WriteSettings(3, 50);
    {
        SCOPED_TRACE("inside the XScreenSaver window: the line alone");
        const Window host = MakeWindow(0, 0, 400, 300);
        auto saver = Run({ZARP_EXE, "/s"}, {"XSCREENSAVER_WINDOW=" + std::to_string(host)});
        EXPECT_TRUE(WaitUntil([&] { return Log().find(line) != std::string::npos; }, 9s)) << Log();
        saver->Signal(SIGTERM);
        EXPECT_EQ(saver->WaitExit(kPatience), 0);
        XDestroyWindow(display_, host);
    }
    {
        SCOPED_TRACE("full screen: the line and the report window");
        fs::remove(root_ / "zarp.log");
        auto saver = Start("/s");
        EXPECT_NE(WaitForFocusedWindow("zarp"), 0u);
        EXPECT_EQ(Log(), line);
        Xdotool({"key", "Return"});
        std::this_thread::sleep_for(300ms);
        EXPECT_TRUE(saver->Running());  // the show goes on
        saver->Kill();
    }
}

// The user's folder: its pictures in the show, a bad one passed over with
// a line, the deck's log in the cache folder and nothing written into the
// folder; a folder that is not there gives the installed slides and a line,
// never a window. SIGTERM ends the show with its lister still at work.
TEST_F(EndToEnd, ShowsTheFoldersPicturesAndFallsBackWithALine) {
    constexpr uint32_t kFolderPicture = 0xE0A020;
    const fs::path folder = root_ / "Фото 写真 🌄";
    fs::create_directories(folder / "Trip");
    std::ofstream(folder / "Trip" / "дом.jpg", std::ios::binary) << testpics::SolidJpeg(640, 480, kFolderPicture);
    std::ofstream(folder / "bad.jpg", std::ios::binary) << "garbage, not a JPEG";
    std::ofstream(folder / ".hidden.jpg", std::ios::binary) << testpics::SolidJpeg(640, 480, kOtherSlides);
    for (int i = 0; i < 2000; ++i) fs::create_directories(folder / "Many" / std::to_string(i));
    auto withFolder = [&](const fs::path& chosen) {
        std::ofstream(root_ / "config" / "zarp" / "settings.ini")
            << "[Software\\zarp]\ndelay=dword:3\nscaling=dword:100\nfolder=sz:" << chosen.string() << "\n";
    };
    const std::vector<std::string> cache = {"XDG_CACHE_HOME=" + (root_ / "cache").string()};
    {
        SCOPED_TRACE("the folder");
        withFolder(folder);
        auto saver = Run({kProgram, "/s"}, cache);
        EXPECT_EQ(WaitForSlide(kFull, kFolderPicture), "");
        const std::string skipped = "zarp: skipped " + (folder / "bad.jpg").string() + ": JPEG error #";
        EXPECT_TRUE(WaitUntil([&] { return Log().find(skipped) != std::string::npos; }, 9s)) << Log();
        EXPECT_EQ(WaitForSlide(kFull, kFolderPicture), "") << "the bad one passed over at once";
        saver->Signal(SIGTERM);
        EXPECT_EQ(saver->WaitExit(kPatience), 0);
        std::vector<fs::path> logs;
        for (const auto& entry : fs::directory_iterator(root_ / "cache" / "zarp"))
            if (entry.path().extension() == ".txt") logs.push_back(entry.path());
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_NE(Slurp(logs[0]).find("\nfolder " + folder.string() + "\n"), std::string::npos) << Slurp(logs[0]);
        size_t inFolder = 0;
        for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it)
            inFolder += it->is_regular_file();
        EXPECT_EQ(inFolder, 3u) << "nothing written into the folder";
    }
    {
        SCOPED_TRACE("a folder that is not there");
        fs::remove(root_ / "zarp.log");
        withFolder(root_ / "unplugged");
        auto saver = Run({kProgram, "/s"}, cache);
        EXPECT_EQ(WaitForSlide(kFull, kFirstSlide), "");
        EXPECT_EQ(Log(), "zarp: the pictures' folder \"" + (root_ / "unplugged").string() +
                             "\" cannot be read: showing the installed slides\n");
        Xdotool({"key", "x"});
        EXPECT_EQ(saver->WaitExit(kPatience), 0);
    }
}

// A folder as people keep one, a picture of every format that the show
// reads (a HEIC in tiles as phones write it, and one that an export named
// .jpg), and a HEIC cut short: each is shown in its turn, the damaged one
// passed over with a line naming it.
TEST_F(EndToEnd, ShowsAFolderOfEveryFormat) {
    const fs::path folder = root_ / "Pictures";
    const std::vector<testpictures::FolderPicture> files = testpictures::WriteEveryFormat(folder);
    std::ofstream(root_ / "config" / "zarp" / "settings.ini")
        << "[Software\\zarp]\ndelay=dword:1\nscaling=dword:100\nfolder=sz:" << folder.string() << "\n";
    auto saver = Run({kProgram, "/s"}, {"XDG_CACHE_HOME=" + (root_ / "cache").string()});
    std::set<uint32_t> unseen;
    for (const testpictures::FolderPicture& file : files) unseen.insert(file.colour);
    WaitUntil(
        [&] {
            const Picture screen = Screen();
            std::erase_if(unseen, [&](uint32_t colour) { return Mismatch(screen, kFull, colour).empty(); });
            return unseen.empty();
        },
        60s);
    EXPECT_TRUE(unseen.empty()) << unseen.size() << " of the pictures never shown, one of them " << std::hex
                                << *unseen.begin();
    // The deck may deal the damaged one last.
    const std::string skipped = "zarp: skipped " + (folder / "cut.heic").string() + ": HEIF image is not valid (";
    EXPECT_TRUE(WaitUntil([&] { return Log().find(skipped) != std::string::npos; }, 20s)) << Log();
    saver->Signal(SIGTERM);
    EXPECT_EQ(saver->WaitExit(kPatience), 0);
}

// The starts that fail end with 1 once their report is dismissed: the
// last-chance report of an exception that left the program, and a failed
// installation. (Under the sanitizers, whose reports end the program with
// another code, this is where a fault of those endings would show.)
TEST_F(EndToEnd, AFailedStartEndsWithOneAfterItsReport) {
    const fs::path dist = ZARP_DIST;
    struct Case {
        std::string name;
        std::vector<std::string> args;
        std::string window;
        std::function<void()> prepare;
        fs::path folder;
    };
    const std::vector<Case> cases = {
        {"a preview handle that is no number", {kProgram, "/p", "12x"}, "Application Error", [] {}, {}},
        {"an installation into a data home that is a file", {(dist / "Install.exe").string()}, "Install",
         [&] {
             fs::remove_all(root_ / "data");
             std::ofstream(root_ / "data") << "not a folder";
         },
         dist},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        auto process = Run(c.args, {}, c.folder);
        ASSERT_NE(WaitForFocusedWindow(c.window), 0u);
        Xdotool({"key", "Return"});
        EXPECT_EQ(process->WaitExit(kPatience), 1);
    }
}

// The units see each argument as the program received it: a quote inside
// one stays, so the preview's window handle is no number and the report
// names it exactly as given.
TEST_F(EndToEnd, AnArgumentKeepsTheQuotesItHolds) {
    auto process = Run({kProgram, "/p", "12\"34"});
    ASSERT_NE(WaitForFocusedWindow("Application Error"), 0u);
    EXPECT_NE(Log().find("'12\"34' is not a valid integer value."), std::string::npos) << Log();
    Xdotool({"key", "Return"});
    EXPECT_EQ(process->WaitExit(kPatience), 1);
}

// A data folder whose path does not fit the units' 261-character buffer:
// each mode that reads it reports the folder by name and the limit once,
// in the report window and on standard error, and reads and writes nothing
// at the root of the file system; then it goes on or ends as after any
// report: the show goes on, the preview ends with 1, the installer too.
TEST_F(EndToEnd, ADataFolderTooLongForTheBufferIsReportedOnceAndNothingIsReadAtTheRoot) {
    const fs::path parent = root_ / std::string(128, 'd');
    const fs::path folder = parent / std::string(278 - parent.string().size() - 1, 'e');
    ASSERT_EQ(folder.string().size(), 278u);
    fs::create_directories(folder);
    ASSERT_FALSE(fs::exists("/zarp"));
    const std::string report = "The path of the folder " + folder.string() +
                               " is too long: 278 characters, where at most 260 fit";
    const std::string dataHome = "XDG_DATA_HOME=" + folder.string();
    auto reports = [&] {
        const std::string log = Log();
        size_t count = 0;
        for (size_t at = log.find(report); at != std::string::npos; at = log.find(report, at + 1)) ++count;
        return count;
    };
    const uint32_t quarters[4] = {0xE04040, 0x40E040, 0x4040E0, 0xE0E040};
    const Window window = MakeWindow(100, 200, 152, 112);
    struct Case {
        std::string name;
        std::vector<std::string> args;
        std::string caption;
        fs::path folder;
        int exitCode;  // -1: goes on
    };
    const std::vector<Case> cases = {
        {"/s", {kProgram, "/s"}, "zarp", {}, -1},
        {"/p", {kProgram, "/p", std::to_string(window)}, "Application Error", {}, 1},
        {"Install.exe", {(fs::path(ZARP_DIST) / "Install.exe").string()}, "Install", ZARP_DIST, 1},
    };
    WriteSettings(3, 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(root_ / "zarp.log");
        auto process = Run(c.args, {dataHome}, c.folder);
        const Window reportWindow = WaitForFocusedWindow(c.caption);
        ASSERT_NE(reportWindow, 0u);
        EXPECT_EQ(reports(), 1u) << Log();
        Xdotool({"key", "Return"});
        if (c.name == "/s") {
            // Two slide changes later: no further report, the show goes on.
            std::this_thread::sleep_for(7s);
            EXPECT_TRUE(process->Running());
            EXPECT_EQ(reports(), 1u) << Log();
            EXPECT_FALSE(Near(Screen().at(400, 300), kFirstSlide));
            Xdotool({"key", "x"});
            EXPECT_EQ(process->WaitExit(kPatience), 0);
        } else if (c.name == "Install.exe") {
            // The installer's window lists what failed.
            ASSERT_TRUE(WaitUntil([&] {
                const Window shown = WaitForFocusedWindow("Install");
                return shown != 0 && shown != reportWindow;
            }));
            EXPECT_EQ(reports(), 1u) << Log();
            Xdotool({"key", "Return"});
            EXPECT_EQ(process->WaitExit(kPatience), 1);
        } else {
            EXPECT_EQ(process->WaitExit(kPatience), 1);
            EXPECT_FALSE(Near(Pixels(window).at(10, 10), quarters[0]));
        }
        EXPECT_FALSE(fs::exists("/zarp")) << "nothing made at the root";
        EXPECT_FALSE(fs::exists("/zarp.scr"));
    }
}

}  // namespace
}  // namespace e2e
