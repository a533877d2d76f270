// The end-to-end tests' fixture: the Linux program run for real in a
// private Xvfb at 800 x 600, each test with its own data and settings
// folders; input comes through xdotool. Windows of "another program" (a
// preview host, the XScreenSaver daemon's window) are made by the test on
// its own connection.
#pragma once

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


namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

extern char** environ;

namespace e2e {


constexpr int kWidth = 800, kHeight = 600;

// The program under test: this build's, or another build of it (the one
// built with the sanitizers) named by $ZARP_E2E_PROGRAM.
inline const std::string kProgram = [] {
    const char* other = std::getenv("ZARP_E2E_PROGRAM");
    return std::string(other && other[0] ? other : ZARP_EXE);
}();
constexpr uint32_t kFirstSlide = 0xC83232, kSecondSlide = 0x3264C8, kOtherSlides = 0x32C850;
constexpr auto kPatience = 10s;  // for anything that should happen at once
constexpr const char* kChooserTitle = "Choose a folder of pictures";

struct Box {
    int left, top, right, bottom;
};
inline bool operator==(const Box& a, const Box& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline std::ostream& operator<<(std::ostream& out, const Box& b) {
    return out << "(" << b.left << "," << b.top << ")-(" << b.right << "," << b.bottom << ")";
}

// Pixels (0xRRGGBB) of a window, row by row.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

inline std::string Slurp(const fs::path& path) {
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

// A 24-bit bottom-up BMP with a colour in each quarter.
inline std::string QuarteredBitmap(int w, int h, const uint32_t (&quarters)[4]) {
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

}  // namespace e2e
