// The Linux program run for real in a private Xvfb at 800 x 600, each test
// with its own data and settings folders; input comes through xdotool.
// Windows of "another program" (a preview host, the XScreenSaver daemon's
// window) are made by the test on its own connection.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would break its templates.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include <vector>

#include <jerror.h>

#include "TestPictures.h"
#include "Xvfb.h"

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr int kWidth = 800, kHeight = 600;
constexpr uint32_t kFirstSlide = 0xC83232, kSecondSlide = 0x3264C8, kOtherSlides = 0x32C850;
constexpr auto kPatience = 10s;  // for anything that should happen at once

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
        for (const char* name : {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",
                                 "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "za", "zb", "zc", "zd"}) {
            const std::string n = name;
            uint32_t colour = n == "a" ? kFirstSlide : n == "b" ? kSecondSlide : kOtherSlides;
            std::ofstream(root_ / "data" / "zarp" / (n + ".jpg"), std::ios::binary)
                << testpics::SolidJpeg(640, 480, colour);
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

    void StartServer() {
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
        env.insert(env.end(), extra.begin(), extra.end());
        return env;
    }

    std::unique_ptr<Process> Start(const std::string& argument) { return Run({ZARP_EXE, argument}); }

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

// The timing that bench/program reads: one line per tick. At 800 x 600 the
// first wipe, the fan, asks for 40 pauses of 10 ms; its lines lie within
// the tick and, the pauses between them, at least 400 ms apart.
TEST_F(EndToEnd, TickTraceBoundsTheWipeWithinItsTick) {
    WriteSettings(3, 50);
    auto saver = Run({ZARP_EXE, "/s"}, {"ZARP_TRACE_TICKS=1"});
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
    EXPECT_EQ(field["pauses"], "40") << line;
    EXPECT_EQ(field["paused-ms"], "400") << line;
    ASSERT_NE(field["draw-from"], "-") << line;
    const double start = std::stod(field["start"]), from = std::stod(field["draw-from"]),
                 to = std::stod(field["draw-to"]), end = std::stod(field["end"]);
    EXPECT_LE(start, from) << line;
    EXPECT_GE(to - from, 0.4) << line;
    EXPECT_LE(to, end) << line;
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
    auto saver = Run({ZARP_EXE, "/s"}, {"XSCREENSAVER_WINDOW=" + std::to_string(host)});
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

    auto second = Start("/s");
    EXPECT_EQ(second->WaitExit(kPatience), 0);
    EXPECT_TRUE(saver->Running());

    saver->Signal(SIGTERM);
    EXPECT_EQ(saver->WaitExit(kPatience), 0);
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
        auto saver = Run({ZARP_EXE, "/S", "-window-id", c.id}, {"XSCREENSAVER_WINDOW=0x1"});
        if (c.exitCode >= 0) {
            EXPECT_EQ(saver->WaitExit(kPatience), c.exitCode);
            continue;
        }
        EXPECT_EQ(WaitForSlide({0, 0, 320, 240}, kFirstSlide, kPatience, host), "");
        saver->Signal(SIGTERM);
        EXPECT_EQ(saver->WaitExit(kPatience), 0);
    }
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

// ---------------------------------------------------------------- preview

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
        auto preview = Run({ZARP_EXE, "/p", id});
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
        {"tab forwards, Enter on OK",
         "",
         {{"key", "Tab"}, {"type", "2"}, {"key", "Tab"}, {"type", "101"}, {"key", "Tab"}, {"key", "Return"}},
         "3",
         "100"},
        {"tab backwards, Space on OK",
         "",
         {{"key", "shift+Tab"}, {"type", "49"}, {"key", "shift+Tab"}, {"type", "61"}, {"key", "shift+Tab"},
          {"key", "space"}},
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
    std::vector<std::string> names = {"cpl.bmp"};
    for (const char* n : {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",
                          "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "za", "zb", "zc", "zd"})
        names.push_back(std::string(n) + ".jpg");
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

}  // namespace
