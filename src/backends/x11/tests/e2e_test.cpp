// The Linux program run for real in a private Xvfb at 800 x 600, each test
// with its own data and settings folders; input comes through xdotool.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would break its templates.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TestPictures.h"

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

// A child process with its own environment and its output in a file.
class Process {
public:
    Process(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& log) {
        std::vector<char*> argv, envp;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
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
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        server_ = fork();
        ASSERT_GE(server_, 0);
        if (server_ == 0) {
            close(ready[0]);
            prctl(PR_SET_PDEATHSIG, SIGTERM);  // no server outlives a test run that was cut short
            const std::string fd = std::to_string(ready[1]);
            execl(ZARP_XVFB, "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        std::string number;
        char c;
        while (read(ready[0], &c, 1) == 1 && c != '\n') number += c;
        close(ready[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        displayName_ = ":" + number;
        display_ = XOpenDisplay(displayName_.c_str());
        ASSERT_NE(display_, nullptr);
    }

    void WriteSettings(int delay, int scaling) {
        std::ofstream(root_ / "config" / "zarp" / "settings.ini")
            << "[Software\\zarp]\ndelay=dword:" << delay << "\nscaling=dword:" << scaling << "\n";
    }

    std::vector<std::string> Environment() const {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            for (const char* name : {"DISPLAY=", "XDG_DATA_HOME=", "XDG_CONFIG_HOME=", "HOME="})
                if (entry.rfind(name, 0) == 0) entry.clear();
            if (!entry.empty()) env.push_back(entry);
        }
        env.push_back("DISPLAY=" + displayName_);
        env.push_back("XDG_DATA_HOME=" + (root_ / "data").string());
        env.push_back("XDG_CONFIG_HOME=" + (root_ / "config").string());
        env.push_back("HOME=" + root_.string());
        return env;
    }

    std::unique_ptr<Process> Start(const std::string& argument) {
        auto p = std::make_unique<Process>(std::vector<std::string>{ZARP_EXE, argument}, Environment(),
                                           root_ / "zarp.log");
        EXPECT_TRUE(p->Started());
        return p;
    }

    void Xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), ZARP_XDOTOOL);
        Process tool(args, Environment(), root_ / "xdotool.log");
        ASSERT_EQ(tool.WaitExit(kPatience), 0);
    }
    void MoveTo(int x, int y) { Xdotool({"mousemove", std::to_string(x), std::to_string(y)}); }

    std::vector<uint32_t> Screen() {
        std::vector<uint32_t> pixels(size_t(kWidth) * kHeight, 0xFFFFFFFF);
        XImage* image = XGetImage(display_, DefaultRootWindow(display_), 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
        if (!image) return pixels;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) pixels[size_t(y) * kWidth + size_t(x)] = XGetPixel(image, x, y) & 0xFFFFFF;
        XDestroyImage(image);
        return pixels;
    }

    static bool Near(uint32_t a, uint32_t b) {
        for (int shift : {0, 8, 16})
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 6) return false;
        return true;
    }

    // Empty when the screen shows the colour exactly inside the box and
    // black everywhere else; otherwise the first pixel that differs.
    std::string Mismatch(const std::vector<uint32_t>& screen, const Box& box, uint32_t colour) {
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const uint32_t p = screen[size_t(y) * kWidth + size_t(x)];
                const bool inside = x >= box.left && x < box.right && y >= box.top && y < box.bottom;
                if (inside ? Near(p, colour) : p == 0) continue;
                std::ostringstream s;
                s << "pixel (" << x << "," << y << ") is " << std::hex << p;
                return s.str();
            }
        return "";
    }

    // Polls the screen until the slide shows exactly at the box; the last
    // difference seen otherwise.
    std::string WaitForSlide(const Box& box, uint32_t colour, Clock::duration patience = kPatience) {
        const auto deadline = Clock::now() + patience;
        std::string last;
        do {
            last = Mismatch(Screen(), box, colour);
            if (last.empty()) return "";
            std::this_thread::sleep_for(50ms);
        } while (Clock::now() < deadline);
        return last;
    }

    bool ShowsColourAt(int x, int y, uint32_t colour) { return Near(Screen()[size_t(y) * kWidth + size_t(x)], colour); }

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

}  // namespace
