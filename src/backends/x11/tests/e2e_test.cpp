// The Linux program run for real in a private Xvfb at 800 x 600, each test
// with its own data and settings folders; input comes through xdotool.
// Windows of "another program" (a preview host, the XScreenSaver daemon's
// window) are made by the test on its own connection.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would break its templates.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <jerror.h>

#include "TestPictures.h"
#include "Xvfb.h"
#include "zarp/Locations.h"

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr int kWidth = 800, kHeight = 600;

// The program under test: this build's, or another build of it (the one
// built with the sanitizers) named by $ZARP_E2E_PROGRAM.
const std::string kProgram = [] {
    const char* other = std::getenv("ZARP_E2E_PROGRAM");
    return std::string(other && other[0] ? other : ZARP_EXE);
}();
constexpr uint32_t kFirstSlide = 0xC83232, kSecondSlide = 0x3264C8, kOtherSlides = 0x32C850;
constexpr auto kPatience = 10s;  // for anything that should happen at once
constexpr const char* kChooserTitle = "Choose a folder of pictures";

struct Box {
    int left, top, right, bottom;
};

// Pixels (0xRRGGBB) of a window, row by row.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A child process with its own environment and its output in a file.
class Process {
public:
    Process(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& log,
            const fs::path& folder = {}) {
        std::vector<char*> argv, envp;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        if (posix_spawn(&pid_, args[0].c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Process() {
        if (pid_ > 0 && !code_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool Started() const { return pid_ > 0; }
    // The exit code once it has ended; nullopt while it runs (or ended by a signal).
    std::optional<int> WaitExit(Clock::duration patience) {
        const auto deadline = Clock::now() + patience;
        while (!code_ && pid_ > 0) {
            int status = 0;
            pid_t r = waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (Clock::now() >= deadline) break;
            std::this_thread::sleep_for(20ms);
        }
        return code_;
    }
    bool Running() { return !WaitExit(0s); }
    void Kill() {
        kill(pid_, SIGKILL);
        WaitExit(kPatience);
    }
    void Signal(int signal) { kill(pid_, signal); }

private:
    pid_t pid_ = -1;
    std::optional<int> code_;
};

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zarp-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "data" / "zarp");
        fs::create_directories(root_ / "config" / "zarp");
        for (const std::string name : zarp::SlideCatalogue) {
            uint32_t colour = name == "a.jpg" ? kFirstSlide : name == "b.jpg" ? kSecondSlide : kOtherSlides;
            std::ofstream(root_ / "data" / "zarp" / name, std::ios::binary) << testpics::SolidJpeg(640, 480, colour);
        }
        StartServer();
    }

    void TearDown() override {
        if (display_) XCloseDisplay(display_);
        if (server_ > 0) {
            kill(server_, SIGTERM);
            waitpid(server_, nullptr, 0);
        }
        if (HasFailure()) std::cerr << "program output:\n" << Log() << "\n";
        fs::remove_all(root_);
    }

    virtual void StartServer() {
        displayName_ = xvfb::Start(server_);
        ASSERT_FALSE(displayName_.empty()) << "Xvfb did not start";
        display_ = XOpenDisplay(displayName_.c_str());
        ASSERT_NE(display_, nullptr);
    }

    void WriteSettings(int delay, int scaling) {
        std::ofstream(root_ / "config" / "zarp" / "settings.ini")
            << "[Software\\zarp]\ndelay=dword:" << delay << "\nscaling=dword:" << scaling << "\n";
    }

    std::vector<std::string> Environment(const std::vector<std::string>& extra = {}) const {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            for (const char* name : {"DISPLAY=", "XDG_DATA_HOME=", "XDG_CONFIG_HOME=", "HOME=", "XSCREENSAVER_WINDOW="})
                if (entry.rfind(name, 0) == 0) entry.clear();
            if (!entry.empty()) env.push_back(entry);
        }
        env.push_back("DISPLAY=" + displayName_);
        env.push_back("XDG_DATA_HOME=" + (root_ / "data").string());
        env.push_back("XDG_CONFIG_HOME=" + (root_ / "config").string());
        env.push_back("HOME=" + root_.string());
        // An extra entry takes the place of one of the same name.
        for (const std::string& entry : extra) {
            const std::string name = entry.substr(0, entry.find('=') + 1);
            std::erase_if(env, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
            env.push_back(entry);
        }
        return env;
    }

    std::unique_ptr<Process> Start(const std::string& argument) { return Run({kProgram, argument}); }

    std::unique_ptr<Process> Run(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {},
                                 const fs::path& folder = {}) {
        auto p = std::make_unique<Process>(args, Environment(extraEnv), root_ / "zarp.log", folder);
        EXPECT_TRUE(p->Started());
        return p;
    }

    void Xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), ZARP_XDOTOOL);
        Process tool(args, Environment(), root_ / "xdotool.log");
        ASSERT_EQ(tool.WaitExit(kPatience), 0);
    }
    void MoveTo(int x, int y) { Xdotool({"mousemove", std::to_string(x), std::to_string(y)}); }

    // The window's pixels, those of windows inside it included; white when
    // it cannot be read.
    Picture Pixels(Window window) {
        Picture picture;
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display_, window, &attributes)) return picture;
        picture.width = attributes.width;
        picture.height = attributes.height;
        picture.pixels.assign(size_t(picture.width) * size_t(picture.height), 0xFFFFFFFF);
        XImage* image = XGetImage(display_, window, 0, 0, unsigned(picture.width), unsigned(picture.height),
                                  AllPlanes, ZPixmap);
        if (!image) return picture;
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                picture.pixels[size_t(y) * size_t(picture.width) + size_t(x)] = XGetPixel(image, x, y) & 0xFFFFFF;
        XDestroyImage(image);
        return picture;
    }
    Picture Screen() { return Pixels(DefaultRootWindow(display_)); }

    // A window of another program: a plain grey one, mapped at once.
    Window MakeWindow(int x, int y, int width, int height) {
        XSetWindowAttributes a;
        a.override_redirect = True;
        a.background_pixel = 0x808080;
        Window window = XCreateWindow(display_, DefaultRootWindow(display_), x, y, unsigned(width), unsigned(height),
                                      0, CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel,
                                      &a);
        XMapWindow(display_, window);
        XSync(display_, False);
        return window;
    }

    std::vector<Window> Children(Window window) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        std::vector<Window> found;
        if (!XQueryTree(display_, window, &root, &parent, &children, &count)) return found;
        found.assign(children, children + count);
        if (children) XFree(children);
        return found;
    }

    bool Viewable(Window window) {
        XWindowAttributes attributes;
        return XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable;
    }

    // While alive, X errors of the test's requests are ignored: for windows
    // of a program (such as GTK's) that may vanish while they are asked about.
    class IgnoringXErrors {
    public:
        explicit IgnoringXErrors(Display* display) : display_(display) {
            XSync(display_, False);
            previous_ = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        }
        ~IgnoringXErrors() {
            XSync(display_, False);
            XSetErrorHandler(previous_);
        }
        IgnoringXErrors(const IgnoringXErrors&) = delete;
        IgnoringXErrors& operator=(const IgnoringXErrors&) = delete;

    private:
        Display* display_;
        XErrorHandler previous_ = nullptr;
    };

    bool StillViewable(Window window) {
        IgnoringXErrors ignoring(display_);
        return Viewable(window);
    }

    // The viewable top-level window of that title, once it has the keyboard focus.
    Window WaitForFocusedWindow(const std::string& title) {
        Window found = 0;
        WaitUntil([&] {
            for (Window w : Children(DefaultRootWindow(display_))) {
                char* name = nullptr;
                const bool named = XFetchName(display_, w, &name) && name && title == name;
                if (name) XFree(name);
                if (!named || !Viewable(w)) continue;
                Window focus = 0;
                int revert = 0;
                XGetInputFocus(display_, &focus, &revert);
                if (focus == w) found = w;
            }
            return found != 0;
        });
        return found;
    }

    // The viewable top-level window of that title, focused or not.
    Window WaitForWindow(const std::string& title) {
        Window found = 0;
        WaitUntil([&] {
            IgnoringXErrors ignoring(display_);
            for (Window w : Children(DefaultRootWindow(display_))) {
                char* name = nullptr;
                const bool named = XFetchName(display_, w, &name) && name && title == name;
                if (name) XFree(name);
                if (named && Viewable(w)) found = w;
            }
            return found != 0;
        });
        return found;
    }

    // A click at x, y of the window's client area.
    void ClickAt(Window window, int x, int y) {
        int screenX = 0, screenY = 0;
        Window child = 0;
        XTranslateCoordinates(display_, window, DefaultRootWindow(display_), x, y, &screenX, &screenY, &child);
        MoveTo(screenX, screenY);
        Xdotool({"click", "1"});
    }

    // The dialog's Browse pressed (where it lies at 96 dpi): the folder
    // chooser's window once it is there.
    Window OpenChooser() {
        const Window dialog = WaitForFocusedWindow("Settings");
        if (!dialog) return 0;
        ClickAt(dialog, 64 + 37, 208 + 12);
        return WaitForWindow(kChooserTitle);
    }

    // Which chooser FLTK shows: GTK's (where GTK is installed), or its own
    // when its option says so in the user's FLTK preferences.
    void UseFltksOwnChooser(bool own) {
        const fs::path prefs = root_ / ".fltk" / "fltk.org" / "fltk.prefs";
        fs::remove(prefs);
        if (!own) return;
        fs::create_directories(prefs.parent_path());
        std::ofstream(prefs) << "; FLTK preferences file format 1.0\n; vendor: fltk.org\n; application: fltk\n\n"
                                "[.]\n\n[./options]\nFNFCUsesGTK:0\n";
    }

    // The values of the settings file, by name.
    std::map<std::string, std::string> StoredSettings() {
        std::map<std::string, std::string> values;
        std::istringstream lines(Slurp(root_ / "config" / "zarp" / "settings.ini"));
        for (std::string line; std::getline(lines, line);) {
            const size_t equals = line.find('=');
            if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
        }
        return values;
    }

    static bool Near(uint32_t a, uint32_t b) {
        for (int shift : {0, 8, 16})
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 6) return false;
        return true;
    }

    // Empty when the picture shows the colour exactly inside the box and
    // black everywhere else; otherwise the first pixel that differs.
    std::string Mismatch(const Picture& picture, const Box& box, uint32_t colour) {
        if (picture.pixels.empty()) return "nothing to read";
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x) {
                const uint32_t p = picture.at(x, y);
                const bool inside = x >= box.left && x < box.right && y >= box.top && y < box.bottom;
                if (inside ? Near(p, colour) : p == 0) continue;
                std::ostringstream s;
                s << "pixel (" << x << "," << y << ") is " << std::hex << p;
                return s.str();
            }
        return "";
    }

    // Polls the window (the screen unless named) until the slide shows
    // exactly at the box; the last difference seen otherwise.
    std::string WaitForSlide(const Box& box, uint32_t colour, Clock::duration patience = kPatience,
                             Window window = 0) {
        const auto deadline = Clock::now() + patience;
        std::string last;
        do {
            last = Mismatch(Pixels(window ? window : DefaultRootWindow(display_)), box, colour);
            if (last.empty()) return "";
            std::this_thread::sleep_for(50ms);
        } while (Clock::now() < deadline);
        return last;
    }

    bool ShowsColourAt(int x, int y, uint32_t colour) { return Near(Screen().at(x, y), colour); }

    bool WaitUntil(const std::function<bool()>& condition, Clock::duration patience = kPatience) {
        const auto deadline = Clock::now() + patience;
        while (!condition()) {
            if (Clock::now() >= deadline) return false;
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }

    bool CursorVisible() {
        XFixesCursorImage* cursor = XFixesGetCursorImage(display_);
        if (!cursor) return true;
        bool visible = false;
        for (size_t i = 0; i < size_t(cursor->width) * cursor->height; ++i)
            if ((cursor->pixels[i] >> 24) & 0xFF) visible = true;
        XFree(cursor);
        return visible;
    }

    std::string Log() const {
        std::ifstream in(root_ / "zarp.log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path root_;
    pid_t server_ = -1;
    std::string displayName_;
    Display* display_ = nullptr;
};

const Box kFull{0, 0, 800, 600};
const Box kHalf{200, 120, 600, 420};  // 400 x 300 centred across, 40 % of the free height above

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

// A 24-bit bottom-up BMP with a colour in each quarter.
std::string QuarteredBitmap(int w, int h, const uint32_t (&quarters)[4]) {
    const int stride = (w * 3 + 3) & ~3;
    const uint32_t imageSize = uint32_t(stride * h), fileSize = 54 + imageSize;
    std::string bmp = "BM";
    auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) bmp += char((v >> (8 * i)) & 0xFF);
    };
    put(fileSize, 4), put(0, 4), put(54, 4);
    put(40, 4), put(uint32_t(w), 4), put(uint32_t(h), 4), put(1, 2), put(24, 2), put(0, 4), put(imageSize, 4);
    put(2835, 4), put(2835, 4), put(0, 4), put(0, 4);
    for (int row = h - 1; row >= 0; --row) {
        for (int x = 0; x < w; ++x) put(quarters[(row < h / 2 ? 0 : 2) + (x < w / 2 ? 0 : 1)], 3);
        bmp.append(size_t(stride - w * 3), '\0');
    }
    return bmp;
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

// ---------------------------------------------------------------- preview

TEST_F(EndToEnd, PreviewPaintsIntoAnotherProgramsWindowUntilItGoes) {
    const uint32_t quarters[4] = {0xE04040, 0x40E040, 0x4040E0, 0xE0E040};
    std::ofstream(root_ / "data" / "zarp" / "cpl.bmp", std::ios::binary) << QuarteredBitmap(100, 80, quarters);
    struct Case {
        bool hex;      // the handle as "$" hex, else decimal
        bool destroy;  // else hidden
    };
    for (const Case& c : {Case{false, false}, Case{true, true}}) {
        const Window window = MakeWindow(100, 200, 152, 112);
        char id[32];
        std::snprintf(id, sizeof id, c.hex ? "$%lX" : "%lu", window);
        SCOPED_TRACE(id);
        auto preview = Run({kProgram, "/p", id});
        // The bitmap unscaled from the corner, black beyond it.
        const bool painted = WaitUntil([&] {
            const Picture p = Pixels(window);
            return p.width == 152 && Near(p.at(10, 10), quarters[0]) && Near(p.at(90, 10), quarters[1]) &&
                   Near(p.at(10, 70), quarters[2]) && Near(p.at(99, 79), quarters[3]) && p.at(100, 10) == 0 &&
                   p.at(151, 111) == 0 && p.at(10, 80) == 0;
        });
        EXPECT_TRUE(painted);
        std::this_thread::sleep_for(200ms);
        EXPECT_TRUE(preview->Running());
        if (c.destroy)
            XDestroyWindow(display_, window);
        else
            XUnmapWindow(display_, window);
        XSync(display_, False);
        EXPECT_EQ(preview->WaitExit(kPatience), 0);
        if (!c.destroy) XDestroyWindow(display_, window);
    }
}

// ---------------------------------------------------------------- settings dialog

TEST_F(EndToEnd, SettingsDialogWorksFromTheKeyboardAloneAndStoresClampedValues) {
    struct Case {
        std::string name;
        std::string stored;  // the settings file before, "" for none
        std::vector<std::vector<std::string>> input;
        std::string delay, scaling;
    };
    const std::vector<Case> cases = {
        // The focus starts on OK; Space presses it; the loaded values are clamped.
        {"space on OK", "[Software\\zarp]\ndelay=dword:90\nscaling=dword:40\n", {{"key", "space"}}, "60", "50"},
        // After the boxes the focus goes through the pictures' row (Browse,
        // the installed slides) and back to OK.
        {"tab forwards, Enter on OK",
         "",
         {{"key", "Tab"}, {"type", "2"}, {"key", "Tab"}, {"type", "101"}, {"key", "Tab", "Tab", "Tab"},
          {"key", "Return"}},
         "3",
         "100"},
        {"tab backwards, Space on OK",
         "",
         {{"key", "shift+Tab", "shift+Tab", "shift+Tab"}, {"type", "49"}, {"key", "shift+Tab"}, {"type", "61"},
          {"key", "shift+Tab"}, {"key", "space"}},
         "60",
         "50"},
        {"Alt+F4 stores too", "", {{"key", "Tab"}, {"type", "45"}, {"key", "alt+F4"}}, "45", "100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(root_ / "config" / "zarp" / "settings.ini");
        if (!c.stored.empty()) std::ofstream(root_ / "config" / "zarp" / "settings.ini") << c.stored;
        auto dialog = Start("/c");
        ASSERT_NE(WaitForFocusedWindow("Settings"), 0u);
        for (const auto& input : c.input) Xdotool(input);
        EXPECT_EQ(dialog->WaitExit(kPatience), 0);
        const auto values = StoredSettings();
        EXPECT_EQ(values.count("delay") ? values.at("delay") : "", "dword:" + c.delay);
        EXPECT_EQ(values.count("scaling") ? values.at("scaling") : "", "dword:" + c.scaling);
    }
}

// ---------------------------------------------------------------- installer

TEST_F(EndToEnd, InstallModeFromDistLinuxPutsTheDemoSetInPlace) {
    const fs::path dist = ZARP_DIST;
    std::vector<std::string> names(zarp::SlideCatalogue.begin(), zarp::SlideCatalogue.end());
    names.push_back(zarp::PreviewBitmap);
    // A fresh account: not even the data home exists yet.
    fs::remove_all(root_ / "data");
    // A second run goes over the first one's files; either way of closing ends it.
    for (const std::string closing : {"Return", "alt+F4"}) {
        SCOPED_TRACE(closing);
        auto installer = Run({(dist / "Install.exe").string()}, {}, dist);
        ASSERT_NE(WaitForFocusedWindow("Install"), 0u);
        for (const auto& name : names) {
            SCOPED_TRACE(name);
            const std::string source = Slurp(dist / name);
            ASSERT_FALSE(source.empty());
            EXPECT_EQ(Slurp(root_ / "data" / "zarp" / name), source);
        }
        const fs::path installed = root_ / "data" / "zarp.scr";
        EXPECT_EQ(Slurp(installed), Slurp(dist / "Install.exe"));
        EXPECT_EQ(access(installed.c_str(), X_OK), 0);
        EXPECT_FALSE(fs::exists(root_ / "config" / "zarp" / "settings.ini"));
        Xdotool({"key", closing});
        EXPECT_EQ(installer->WaitExit(kPatience), 0);
    }
}

// ---------------------------------------------------------------- from a terminal

// The SYNOPSIS of a manual page's source as it reads, a line for each
// ".br": the words of its font macros, those of the alternating ones (".RB",
// ".IR", ...) run together, "\-" as "-", the program named "zarp".
std::vector<std::string> Synopsis(const std::string& source) {
    std::vector<std::string> lines(1);
    bool inside = false;
    std::istringstream in(source);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(".SH", 0) == 0) {
            if (inside) break;
            inside = line == ".SH SYNOPSIS";
            continue;
        }
        if (!inside) continue;
        if (line == ".br") {
            lines.emplace_back();
            continue;
        }
        std::string macro;
        if (line[0] == '.') macro = line.substr(0, line.find(' ')), line.erase(0, macro.size());
        std::vector<std::string> words;
        for (size_t at = line.find_first_not_of(' '); at != std::string::npos; at = line.find_first_not_of(' ', at)) {
            const bool quoted = line[at] == '"';
            const size_t end = quoted ? line.find('"', at + 1) : line.find(' ', at);
            words.push_back(line.substr(at + quoted, (end == std::string::npos ? line.size() : end) - at - quoted));
            at = end == std::string::npos ? end : end + quoted;
        }
        std::string text;
        for (const std::string& word : words) text += (text.empty() || macro.size() == 3 ? "" : " ") + word;
        lines.back() += (lines.back().empty() ? "" : " ") + text;
    }
    for (std::string& line : lines) {
        for (size_t at; (at = line.find("\\-")) != std::string::npos;) line.replace(at, 2, "-");
        for (size_t at; (at = line.find("@ZARP_HACK@")) != std::string::npos;) line.replace(at, 11, "zarp");
    }
    return lines;
}

// A start from a terminal: what it wrote on each stream, and its exit code.
struct Answer {
    std::string out, err;
    std::optional<int> code;
};

TEST_F(EndToEnd, AnswersHelpAndVersionOnStandardOutputAndNothingElseChanges) {
    const std::vector<std::string> synopsis = Synopsis(Slurp(ZARP_MAN_PAGE));
    ASSERT_EQ(synopsis.size(), 6u);
    std::string usage = "Usage: ";
    for (const std::string& line : synopsis) usage += (usage.size() > 7 ? "       " : "") + line + "\n";
    usage += "\n";
    const std::string version = std::string("zarp ") + ZARP_VERSION + "\n";
    const std::string installer = (fs::path(ZARP_DIST) / "Install.exe").string();
    fs::remove_all(root_ / "data");
    // Without a display: the answers need none, and any start that tried to
    // show something would end with 1.
    auto run = [&](const std::vector<std::string>& args, const std::vector<std::string>& env,
                   const std::string& out = "") {
        std::vector<std::string> full{"DISPLAY="};
        full.insert(full.end(), env.begin(), env.end());
        const fs::path outPath = out.empty() ? root_ / "out" : fs::path(out), errPath = root_ / "err";
        fs::remove(root_ / "out"), fs::remove(errPath);
        std::vector<char*> argv, envp;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const std::vector<std::string> environment = Environment(full);
        for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = -1;
        Answer answer;
        if (posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
            int status = 0;
            waitpid(pid, &status, 0);
            if (WIFEXITED(status)) answer.code = WEXITSTATUS(status);
        }
        posix_spawn_file_actions_destroy(&actions);
        answer.out = Slurp(root_ / "out"), answer.err = Slurp(errPath);
        return answer;
    };
    struct Case {
        std::string name;
        std::vector<std::string> args, env;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"--help", {kProgram, "--help"}, {}, usage},
        {"-h", {kProgram, "-h", "/s"}, {}, usage},
        {"--version", {kProgram, "--version"}, {}, version},
        {"--help under a host's window", {kProgram, "--help"}, {"XSCREENSAVER_WINDOW=0x400007"}, usage},
        {"--help to the installer", {installer, "--help"}, {}, usage},
        {"--version to the installer", {installer, "--version"}, {}, version},
        // Every other start as before: these choose no mode and end with 0, silent.
        {"--HELP", {kProgram, "--HELP"}, {}, ""},
        {"-help", {kProgram, "-help"}, {}, ""},
        {"-V", {kProgram, "-V"}, {}, ""},
        {"nothing", {kProgram}, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Answer answer = run(c.args, c.env);
        EXPECT_EQ(answer.code, 0);
        if (c.out == usage) EXPECT_EQ(answer.out.substr(0, usage.size()), usage);
        else EXPECT_EQ(answer.out, c.out);
        EXPECT_EQ(answer.err, "");
    }
    // The installer answered and installed nothing.
    EXPECT_FALSE(fs::exists(root_ / "data"));
    // The starts that show something still need a display.
    for (const std::string mode : {"/s", "/c"}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(run({kProgram, mode, "--help"}, {}).code, 1);
    }
    // An answer that cannot be written is a failure.
    const Answer full = run({kProgram, "--version"}, {}, "/dev/full");
    EXPECT_EQ(full.code, 1);
    EXPECT_NE(full.err, "");
}

// ---------------------------------------------------------------- DPI

// One line of the layout trace (ZARP_TRACE_LAYOUT=1): a window or a part
// of it, as the program placed it.
struct LayoutLine {
    std::string window, part, text;
    std::map<std::string, int> value;
    Box box() const { return {value.at("x"), value.at("y"), value.at("x") + value.at("w"), value.at("y") + value.at("h")}; }
};

std::vector<LayoutLine> LayoutLines(const std::string& log) {
    std::vector<LayoutLine> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("zarp-layout ", 0) != 0) continue;
        LayoutLine l;
        const size_t textAt = line.find(" text=");
        if (textAt != std::string::npos) l.text = line.substr(textAt + 6);
        std::istringstream words(line.substr(12, textAt == std::string::npos ? std::string::npos : textAt - 12));
        for (std::string word; words >> word;) {
            const size_t equals = word.find('=');
            const std::string name = word.substr(0, equals), value = word.substr(equals + 1);
            if (name == "window") l.window = value;
            else if (name == "part") l.part = value;
            else l.value[name] = std::stoi(value);
        }
        lines.push_back(l);
    }
    return lines;
}

// value * dpi / 96, halves away from zero, as the form layer scales.
int Scaled(int value, int dpi) { return (value * dpi + 48) / 96; }
Box Scaled(const Box& designed, int dpi) {
    const int left = Scaled(designed.left, dpi), top = Scaled(designed.top, dpi);
    return {left, top, left + Scaled(designed.right - designed.left, dpi),
            top + Scaled(designed.bottom - designed.top, dpi)};
}
bool operator==(const Box& a, const Box& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
std::ostream& operator<<(std::ostream& out, const Box& b) {
    return out << "(" << b.left << "," << b.top << ")-(" << b.right << "," << b.bottom << ")";
}
bool Inside(const Box& inner, int width, int height) {
    return inner.left >= 0 && inner.top >= 0 && inner.right <= width && inner.bottom <= height;
}
bool Overlap(const Box& a, const Box& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

class Dpi : public EndToEnd, public ::testing::WithParamInterface<int> {
protected:
    // What desktops set for a screen of that DPI (xrdb -merge): read by
    // every client that opens the display afterwards.
    void PublishDpi(int dpi) {
        const std::string resources = "Xft.dpi:\t" + std::to_string(dpi) + "\nXft.antialias:\t1\n";
        XChangeProperty(display_, DefaultRootWindow(display_), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(resources.data()), int(resources.size()));
        XSync(display_, False);
    }

    // The window's size as the X server has it, and the lines the program
    // traced for it (the last of each part and text).
    struct Traced {
        int width = 0, height = 0;
        LayoutLine window;
        std::vector<LayoutLine> parts;
        const LayoutLine* Find(const std::string& part, const std::string& text) const {
            for (const auto& p : parts)
                if (p.part == part && p.text == text) return &p;
            return nullptr;
        }
    };
    Traced Trace(Window window, size_t partsWanted) {
        char id[32];
        std::snprintf(id, sizeof id, "0x%lx", window);
        Traced t;
        WaitUntil([&] {
            t.parts.clear();
            for (const auto& l : LayoutLines(Log())) {
                if (l.window != id) continue;
                if (l.part == "window") {
                    t.window = l;
                    continue;
                }
                std::erase_if(t.parts, [&](const LayoutLine& p) { return p.part == l.part && p.text == l.text; });
                t.parts.push_back(l);
            }
            return t.parts.size() >= partsWanted;
        });
        XWindowAttributes a;
        if (XGetWindowAttributes(display_, window, &a)) t.width = a.width, t.height = a.height;
        return t;
    }

    // Every part inside the client area, clear of every other, its text
    // whole within its box.
    void ExpectWholeAndApart(const Traced& t) {
        for (size_t i = 0; i < t.parts.size(); ++i) {
            const LayoutLine& p = t.parts[i];
            SCOPED_TRACE(p.part + " " + p.text);
            EXPECT_TRUE(Inside(p.box(), t.width, t.height)) << p.box() << " in " << t.width << " x " << t.height;
            EXPECT_LE(p.value.at("text-w"), p.value.at("inner-w"));
            EXPECT_LE(p.value.at("text-h"), p.value.at("inner-h"));
            for (size_t j = i + 1; j < t.parts.size(); ++j)
                EXPECT_FALSE(Overlap(p.box(), t.parts[j].box())) << t.parts[j].part << " " << t.parts[j].text;
        }
    }
};

TEST_P(Dpi, TheDialogIsDesignedAt96AndScaledItsStoredValuesTheSame) {
    const int dpi = GetParam();
    PublishDpi(dpi);
    auto dialog = Run({kProgram, "/c"}, {"ZARP_TRACE_LAYOUT=1"});
    const Window window = WaitForFocusedWindow("Settings");
    ASSERT_NE(window, 0u);
    struct Part {
        std::string kind, text;
        Box designed;
    };
    // Labels by where their texts start; controls by their rectangles.
    const std::vector<Part> parts = {
        {"button", "OK", {104, 152, 179, 177}},   {"edit", "10", {109, 8, 137, 36}},
        {"edit", "100", {109, 80, 145, 108}},      {"text", "Interval:", {16, 8, 0, 0}},
        {"text", "(min 3 max 60 seconds)", {158, 48, 0, 0}}, {"text", "Scale:", {16, 80, 0, 0}},
        {"text", "(min 50% max 100%)", {158, 120, 0, 0}},   {"text", "Seconds", {158, 8, 0, 0}},
        {"text", "%", {158, 80, 0, 0}},
        // The pictures' row, below everything else.
        {"text", "Pictures:", {16, 188, 0, 0}},     {"label", "the installed slides", {64, 188, 263, 201}},
        {"button", "Browse...", {64, 208, 139, 233}}, {"button", "Installed slides", {147, 208, 247, 233}},
    };
    constexpr size_t kRowParts = 4;
    const Traced t = Trace(window, parts.size());
    // 287 x 275 with the frame: a client area of 279 x 248 at 96 dpi, 64
    // more than the numbers alone had for the pictures' row.
    EXPECT_EQ(t.width, Scaled(279, dpi));
    EXPECT_EQ(t.height, Scaled(184 + 64, dpi));
    ASSERT_EQ(t.window.part, "window") << Log();
    EXPECT_EQ(t.window.value.at("w"), t.width);
    EXPECT_EQ(t.window.value.at("dpi"), dpi);
    ASSERT_EQ(t.parts.size(), parts.size()) << Log();
    for (const Part& p : parts) {
        SCOPED_TRACE(p.text);
        const LayoutLine* found = t.Find(p.kind, p.text);
        ASSERT_NE(found, nullptr);
        const Box scaled = Scaled(p.designed, dpi);
        if (p.kind == "text")
            EXPECT_EQ(std::pair(found->box().left, found->box().top), std::pair(scaled.left, scaled.top));
        else
            EXPECT_EQ(found->box(), scaled);
    }
    int numbersBottom = 0, rowTop = t.height;
    for (size_t i = 0; i < parts.size(); ++i) {
        const LayoutLine* found = t.Find(parts[i].kind, parts[i].text);
        if (!found) continue;
        if (i + kRowParts < parts.size())
            numbersBottom = std::max(numbersBottom, found->box().bottom);
        else
            rowTop = std::min(rowTop, found->box().top);
    }
    EXPECT_LT(numbersBottom, rowTop) << "the pictures' row lies below the numbers";
    ExpectWholeAndApart(t);

    for (const auto& input : std::vector<std::vector<std::string>>{
             {"key", "Tab"}, {"type", "7"}, {"key", "Tab"}, {"type", "55"}, {"key", "Tab", "Tab", "Tab"},
             {"key", "Return"}})
        Xdotool(input);
    EXPECT_EQ(dialog->WaitExit(kPatience), 0);
    EXPECT_EQ(StoredSettings()["delay"], "dword:7");
    EXPECT_EQ(StoredSettings()["scaling"], "dword:55");
}

TEST_P(Dpi, TheInstallersWindowIsDesignedAt96AndScaled) {
    const int dpi = GetParam();
    PublishDpi(dpi);
    const fs::path dist = ZARP_DIST;
    auto installer = Run({(dist / "Install.exe").string()}, {"ZARP_TRACE_LAYOUT=1"}, dist);
    const Window window = WaitForFocusedWindow("Install");
    ASSERT_NE(window, 0u);
    const Traced t = Trace(window, 2);
    EXPECT_EQ(t.width, Scaled(317, dpi));
    EXPECT_EQ(t.height, Scaled(89, dpi));
    ASSERT_EQ(t.parts.size(), 2u) << Log();
    const LayoutLine* ok = t.Find("button", "OK");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->box(), Scaled(Box{122, 56, 197, 81}, dpi));
    const LayoutLine* text = t.Find("text", "Saver has been successfully installed");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::pair(text->box().left, text->box().top), std::pair(Scaled(60, dpi), Scaled(30, dpi)));
    ExpectWholeAndApart(t);
    Xdotool({"key", "Return"});
    EXPECT_EQ(installer->WaitExit(kPatience), 0);
}

TEST_P(Dpi, AReportIsDesignedAt96AndScaled) {
    const int dpi = GetParam();
    PublishDpi(dpi);
    WriteSettings(60, 100);
    fs::remove(root_ / "data" / "zarp" / "a.jpg");
    auto saver = Run({kProgram, "/s"}, {"ZARP_TRACE_LAYOUT=1"});
    const Window window = WaitForFocusedWindow("zarp");
    ASSERT_NE(window, 0u);
    const Traced t = Trace(window, 3);
    ASSERT_EQ(t.parts.size(), 3u) << Log();
    const LayoutLine* sign = t.Find("sign", "");
    const LayoutLine* message = t.Find("message", "Cannot open file " + (root_ / "data" / "zarp" / "a.jpg").string() + ".");
    const LayoutLine* ok = t.Find("button", "OK");
    ASSERT_TRUE(sign && message && ok);
    EXPECT_EQ(sign->box(), Scaled(Box{16, 16, 56, 56}, dpi));
    EXPECT_EQ(message->box().left, Scaled(16, dpi) * 2 + Scaled(40, dpi));
    EXPECT_EQ(message->box().top, Scaled(16, dpi));
    EXPECT_EQ(t.width, message->box().right + Scaled(16, dpi));
    EXPECT_EQ(ok->value.at("w"), Scaled(80, dpi));
    EXPECT_EQ(ok->value.at("h"), Scaled(28, dpi));
    EXPECT_EQ(ok->box().bottom, t.height - Scaled(16, dpi));
    EXPECT_EQ(ok->box().left, (t.width - Scaled(80, dpi)) / 2);
    EXPECT_EQ(t.height, message->box().bottom + 2 * Scaled(16, dpi) + Scaled(28, dpi));
    ExpectWholeAndApart(t);
    Xdotool({"key", "Return"});
    Xdotool({"key", "x"});
    EXPECT_EQ(saver->WaitExit(kPatience), 0);
}

INSTANTIATE_TEST_SUITE_P(Screens, Dpi, ::testing::Values(96, 144, 192),
                         [](const auto& info) { return std::to_string(info.param); });

// ---------------------------------------------------------------- the pictures' row

class PicturesRow : public Dpi {
protected:
    // The last text the row's label showed in the dialog.
    std::optional<LayoutLine> ShownLabel(Window dialog) {
        char id[32];
        std::snprintf(id, sizeof id, "0x%lx", dialog);
        std::optional<LayoutLine> last;
        for (const auto& l : LayoutLines(Log()))
            if (l.window == id && l.part == "label") last = l;
        return last;
    }
    // The label shows the text, or the text shortened in the middle to
    // fit: its start, "...", its end.
    static bool ShowsWithinItsWidth(const LayoutLine& label, const std::string& text) {
        if (label.value.at("text-w") > label.value.at("inner-w")) return false;
        if (label.text == text) return true;
        const size_t dots = label.text.find("...");
        if (dots == std::string::npos) return false;
        const std::string start = label.text.substr(0, dots), end = label.text.substr(dots + 3);
        return text.size() > start.size() + end.size() && text.rfind(start, 0) == 0 &&
               text.compare(text.size() - end.size(), end.size(), end) == 0;
    }
};

// Browse opens the platform's folder chooser (GTK's where GTK is there,
// else FLTK's own) at the pictures folder user-dirs.dirs names; what the
// user answers there is shown in the row and, on closing, stored after the
// numbers. "Installed slides" takes a stored folder away again.
TEST_F(PicturesRow, TakesTheFolderTheChooserGivesAndStoresIt) {
    const fs::path named = root_ / "Bilder";
    fs::create_directories(named);
    std::ofstream(root_ / "config" / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
    const fs::path typed =
        root_ / "Pictures" / "Ferien am Meer im Sommer 2024" / "\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE \xC3\xA0 la plage";
    fs::create_directories(typed);
    using Input = std::vector<std::vector<std::string>>;
    struct Case {
        std::string name;
        bool fltksOwn;
        std::string stored;  // the folder in the settings file before, "" for none
        std::string button;  // the row's button pressed
        Input answer;        // to the chooser
        std::optional<std::string> chosen;
    };
    const std::vector<Case> cases = {
        {"GTK's, a folder typed", false, "", "Browse...",
         {{"key", "ctrl+l"}, {"type", typed.string()}, {"key", "Return"}}, typed.string()},
        {"GTK's, taken where it opens", false, "", "Browse...", {{"key", "Return"}}, named.string()},
        {"GTK's, cancelled", false, "/old", "Browse...", {{"key", "Escape"}}, "/old"},
        {"FLTK's own, taken where it opens", true, "", "Browse...", {{"key", "Return"}}, named.string()},
        {"FLTK's own, cancelled", true, "", "Browse...", {{"key", "Escape"}}, std::nullopt},
        {"the installed slides again", false, "/old", "Installed slides", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseFltksOwnChooser(c.fltksOwn);
        std::ofstream(root_ / "config" / "zarp" / "settings.ini")
            << "[Software\\zarp]\ndelay=dword:10\nscaling=dword:100\n" << (c.stored.empty() ? "" : "folder=sz:" + c.stored + "\n");
        fs::remove(root_ / "zarp.log");
        auto dialog = Run({kProgram, "/c"}, {"ZARP_TRACE_LAYOUT=1"});
        const Window window = WaitForFocusedWindow("Settings");
        ASSERT_NE(window, 0u);
        const Traced t = Trace(window, 13);
        const LayoutLine* button = t.Find("button", c.button);
        ASSERT_NE(button, nullptr) << Log();
        ClickAt(window, button->box().left + button->value.at("w") / 2, button->box().top + button->value.at("h") / 2);
        if (c.button == "Browse...") {
            const Window chooser = WaitForWindow(kChooserTitle);
            ASSERT_NE(chooser, 0u) << Log();
            Xdotool({"windowfocus", "--sync", std::to_string(chooser)});
            for (const auto& input : c.answer) Xdotool(input);
            // A chooser that went into the folder typed takes it with one more Enter.
            if (!WaitUntil([&] { return !StillViewable(chooser); }, 3s) && c.answer.size() > 1)
                Xdotool({"key", "Return"});
            ASSERT_TRUE(WaitUntil([&] { return !StillViewable(chooser); })) << "the chooser stays open";
        }
        const std::string shown = c.chosen ? *c.chosen : "the installed slides";
        EXPECT_TRUE(WaitUntil([&] {
            auto label = ShownLabel(window);
            return label && ShowsWithinItsWidth(*label, shown);
        })) << "the row shows " << (ShownLabel(window) ? ShownLabel(window)->text : "nothing");
        if (c.chosen && c.chosen->size() > 60) EXPECT_NE(ShownLabel(window)->text, shown) << "shortened to fit";
        const LayoutLine* ok = t.Find("button", "OK");
        ASSERT_NE(ok, nullptr);
        ClickAt(window, ok->box().left + 10, ok->box().top + 10);
        EXPECT_EQ(dialog->WaitExit(kPatience), 0);
        const auto values = StoredSettings();
        EXPECT_EQ(values.count("folder") ? values.at("folder") : "", c.chosen ? "sz:" + *c.chosen : "");
        EXPECT_EQ(values.at("delay"), "dword:10");
        EXPECT_EQ(values.at("scaling"), "dword:100");
    }
}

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
