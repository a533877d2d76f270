#include "backends/x11/X11Backend.h"

#include <FL/Fl.H>
#include <FL/x.H>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "backends/x11/DataFiles.h"
#include "backends/x11/Display.h"
#include "backends/x11/FormWindow.h"
#include "backends/x11/Report.h"
#include "backends/x11/SettingsFile.h"
#include "backends/x11/TickTrace.h"
#include "backends/x11/XSurface.h"
#include "rtl/SysUtils.h"
#include "vcl/System.h"

#undef None  // Xlib's, in the way of MessageResult::None

namespace x11 {

namespace {

// Larger files are refused rather than read into memory.
constexpr int64_t kMaxFileBytes = int64_t(1) << 30;
// Windows never runs a timer faster than this.
constexpr uint32_t kMinTimerMs = 10;

double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// An absolute folder from an XDG variable, or "" when unset, empty or relative.
std::string XdgFolder(const char* variable) {
    const char* value = std::getenv(variable);
    if (!value || value[0] != '/') return "";
    std::string folder = value;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home && home[0]) return home;
    const passwd* entry = getpwuid(getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "";
}

bool NeedsQuotes(const std::string& argument) {
    if (argument.empty()) return true;
    for (unsigned char c : argument)
        if (c <= 32) return true;
    return false;
}

bool IsFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Whether the value can be an X window id (the top three bits of those are zero).
bool ForeignId(vcl::HWND window) { return window > 0 && window < (vcl::HWND(1) << 29); }

// SIGTERM (the daemon's way to end the show, a logout's to end anything)
// reaches the message loop through this pipe.
int stopPipe[2] = {-1, -1};

void OnStopSignal(int) {
    const int saved = errno;
    if (write(stopPipe[1], "x", 1) < 0) {
        // the pipe is full: a stop is pending already
    }
    errno = saved;
}

bool CatchStopSignal() {
    if (stopPipe[0] >= 0) return true;
    if (pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return sigaction(SIGTERM, &action, nullptr) == 0;
}

// The name of the marker: per user and display, so that separate sessions
// (and tests on separate displays) keep apart; and per host window, so
// that a host with a window on each monitor runs one show in each.
std::string MarkerName(const std::string& name, uintptr_t host) {
    const char* display = std::getenv("DISPLAY");
    std::string marker = name + "/" + std::to_string(getuid()) + "/" + (display ? display : "");
    if (host) marker += "/" + std::to_string(host);
    return marker;
}

}  // namespace

// ---------------------------------------------------------------- records

struct X11Backend::Form {
    std::unique_ptr<FormWindow> window;
    vcl::WindowClient* client = nullptr;
    std::vector<vcl::HWND> controls;
    bool focusPlaced = false;
};

struct X11Backend::Control {
    Fl_Widget* widget = nullptr;  // owned by its window
    vcl::HWND parent = 0;
    vcl::ControlKind kind = vcl::ControlKind::Button;
    std::string caption;  // a button's text as given
};

struct X11Backend::Timer {
    X11Backend* owner = nullptr;
    vcl::TimerClient* client = nullptr;
    double interval = 0;  // seconds
    double due = 0;       // on the timer's grid
    uint64_t id = 0;      // tells a restarted timer from the one that ticked
};

// ---------------------------------------------------------------- process

std::string JoinCommandLine(int argc, char** argv) {
    std::string line;
    for (int i = 0; i < argc && argv && argv[i]; ++i) {
        std::string argument = argv[i];
        if (i > 0) line += ' ';
        line += NeedsQuotes(argument) ? "\"" + argument + "\"" : argument;
    }
    return line;
}

std::string ExecutablePath(const char* argv0) {
    std::error_code error;
    std::string self = std::filesystem::canonical("/proc/self/exe", error).string();
    if (error) self.clear();
    std::string started = argv0 ? argv0 : "";
    if (started.find('/') == std::string::npos) return self;
    std::filesystem::path path(started);
    if (path.is_relative()) path = std::filesystem::current_path(error) / path;
    std::string candidate = path.lexically_normal().string();
    if (self.empty() || SameFile(candidate, "/proc/self/exe")) return candidate;
    return self;
}

std::string DataHome() {
    std::string folder = XdgFolder("XDG_DATA_HOME");
    return folder.empty() ? HomeFolder() + "/.local/share" : folder;
}

std::optional<std::string> HostWindowRequest(const std::string& commandLine, const char* xscreensaverWindow) {
    const rtl::CommandLine line(commandLine);
    const int count = line.ParamCount();
    if (count < 1 || rtl::UpperCase(line.ParamStr(1)) != "/S") return std::nullopt;
    // Hacks take their options with one dash or two (xscreensaver-settings
    // adds "--window-id", mate-screensaver's themes say "--root").
    auto option = [&](int i, const char* name) {
        const std::string p = line.ParamStr(i);
        return p == name || p == std::string("-") + name;
    };
    for (int i = 2; i <= count; ++i)
        if (option(i, "-window-id")) return line.ParamStr(i + 1);
    if (xscreensaverWindow && xscreensaverWindow[0]) return std::string(xscreensaverWindow);
    for (int i = 2; i <= count; ++i)
        if (option(i, kRootRequest)) return std::string(kRootRequest);
    return std::nullopt;
}

std::optional<unsigned long> ParseWindowId(const std::string& text) {
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    if (digits.empty() || digits.size() > 10) return std::nullopt;
    unsigned long long value = 0;
    if (hex) {
        uint32_t bits = 0;
        if (!rtl::TryHexToBits(digits, bits)) return std::nullopt;
        value = bits;
    } else {
        for (char c : digits) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + unsigned(c - '0');
        }
    }
    if (value == 0 || value >= (1ULL << 29)) return std::nullopt;
    return static_cast<unsigned long>(value);
}

std::string X11Backend::SettingsPath() {
    std::string folder = XdgFolder("XDG_CONFIG_HOME");
    if (folder.empty()) folder = HomeFolder() + "/.config";
    return folder + "/zarp/settings.ini";
}

X11Backend::X11Backend(int argc, char** argv)
    : commandLine_(JoinCommandLine(argc, argv)), moduleFileName_(ExecutablePath(argc > 0 ? argv[0] : nullptr)) {
    if (CatchStopSignal()) Fl::add_fd(stopPipe[0], StopRequested, this);
    Fl::add_system_handler(SystemEvent, this);
    if (auto id = HostWindowRequest(commandLine_, std::getenv("XSCREENSAVER_WINDOW"))) AttachHost(*id);
}

X11Backend::~X11Backend() {
    Fl::remove_system_handler(SystemEvent);
    if (stopPipe[0] >= 0) Fl::remove_fd(stopPipe[0]);
    for (auto& [client, timer] : timers_) Fl::remove_timeout(TimerDue, timer.get());
    for (auto& [handle, fd] : semaphores_)
        if (fd >= 0) close(fd);
}

// ---------------------------------------------------------------- XScreenSaver

void X11Backend::AttachHost(const std::string& id) {
    std::optional<unsigned long> window = ParseWindowId(id);
    if (id != kRootRequest && !window) {
        std::fprintf(stderr, "zarp: \"%s\" is not a window id (decimal, or hex after 0x)\n", id.c_str());
        EndProcessNow(1);
    }
    Display* d = RequireDisplay();
    if (id == kRootRequest) window = RootWindow(d, DefaultScreen(d));
    XWindowAttributes attributes;
    if (!QueryWindow(Window(*window), attributes)) {
        std::fprintf(stderr, "zarp: there is no window %s to run in\n", id.c_str());
        EndProcessNow(1);
    }
    {
        // Our own mask on the daemon's window, added to what we may have
        // selected there already: its size and its end.
        ErrorTrap trap;
        XSelectInput(d, Window(*window), attributes.your_event_mask | StructureNotifyMask);
    }
    host_ = *window;
    hostWidth_ = attributes.width;
    hostHeight_ = attributes.height;
}

void X11Backend::StopRequested(int fd, void*) {
    char drained[64];
    while (read(fd, drained, sizeof drained) > 0) {
    }
    vcl::Halt(0);
}

bool X11Backend::IsEmbeddedWindow(unsigned long xid) const {
    for (const auto& [handle, form] : forms_)
        if (form->window->Embedded() && form->window->shown() && fl_xid(form->window.get()) == xid) return true;
    return false;
}

int X11Backend::SystemEvent(void* event, void* data) {
    auto* backend = static_cast<X11Backend*>(data);
    backend->CountDispatch();
    if (!backend->host_) return 0;  // FLTK handles it as usual
    const auto& e = *static_cast<const XEvent*>(event);
    // The show's window goes with the host. FLTK would make a window
    // destroyed under it anew, inside a host that is no more; the show
    // ends instead, and its window is torn down later under a trap (Hide).
    if (e.type == DestroyNotify && backend->IsEmbeddedWindow(e.xdestroywindow.window)) {
        backend->PostQuit();
        return 1;
    }
    backend->FollowHost(event);
    return 0;
}

// The daemon resizes its window with the screen; the show follows. The
// slide keeps its place until the next tick places the next one.
void X11Backend::FollowHost(const void* event) {
    const auto& e = *static_cast<const XEvent*>(event);
    if (e.type == DestroyNotify && e.xdestroywindow.window == Window(host_)) {
        PostQuit();
        return;
    }
    if (e.type != ConfigureNotify || e.xconfigure.window != Window(host_)) return;
    if (e.xconfigure.width == hostWidth_ && e.xconfigure.height == hostHeight_) return;
    hostWidth_ = e.xconfigure.width;
    hostHeight_ = e.xconfigure.height;
    for (auto& [handle, form] : forms_)
        if (form->window->Embedded()) form->window->FillHost(hostWidth_, hostHeight_);
}

uintptr_t X11Backend::ModuleBase() {
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&JoinCommandLine), &info) && info.dli_fbase)
        return reinterpret_cast<uintptr_t>(info.dli_fbase);
    return 0;
}

// The last step of Halt (vcl/System.h): what was drawn and asked of the X
// server reaches it, then the process ends without static destructors.
// The connection and the instance marker close with the process.
void X11Backend::ExitProcess(int code) {
    if (Display* d = OpenedDisplay()) XSync(d, False);
    EndProcessNow(code);
}

std::string X11Backend::InstallerTestText() { return vcl::ExtractFileName(moduleFileName_); }

const std::vector<Monitor>& X11Backend::Monitors() {
    if (monitors_.empty()) monitors_ = QueryMonitors(RequireDisplay());
    return monitors_;
}

// ---------------------------------------------------------------- system

std::string X11Backend::WindowsDirectory() { return DataHome(); }

int X11Backend::ScreenWidth() { return host_ ? hostWidth_ : Monitors().front().width; }

int X11Backend::ScreenHeight() { return host_ ? hostHeight_ : Monitors().front().height; }

int X11Backend::ShowCursor(bool show) {
    cursorCount_ += show ? 1 : -1;
    for (auto& [handle, form] : forms_) ApplyCursor(*form->window);
    return cursorCount_;
}

void X11Backend::ApplyCursor(FormWindow& window) {
    if (window.Embedded()) return;  // the daemon's cursor stays as it is
    window.SetCursorHidden(CursorHidden());
}

void X11Backend::Sleep(uint32_t ms) {
    TickTrace::PauseBegins(ms);
    // What was drawn so far is to be seen while the program sleeps.
    if (Display* d = OpenedDisplay()) XSync(d, False);
    TickTrace::PauseSynced();
    timespec rest{time_t(ms / 1000), long(ms % 1000) * 1000000L};
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
    TickTrace::PauseEnds();
}

vcl::HANDLE X11Backend::CreateSemaphore(const std::string& name, bool& alreadyExists) {
    alreadyExists = false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string marker = MarkerName(name, host_);
    if (name.empty() || marker.size() + 1 > sizeof address.sun_path) return 0;
    // Abstract namespace: the leading NUL. The name vanishes with the socket,
    // so a crashed or killed holder never leaves a stale marker behind.
    std::copy(marker.begin(), marker.end(), address.sun_path + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + marker.size());
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        const int error = errno;
        close(fd);
        if (error != EADDRINUSE) return 0;
        alreadyExists = true;
        fd = -1;
    }
    const vcl::HANDLE handle = NewHandle();
    semaphores_[handle] = fd;
    return handle;
}

void X11Backend::CloseHandle(vcl::HANDLE handle) {
    auto found = semaphores_.find(handle);
    if (found == semaphores_.end()) return;
    if (found->second >= 0) close(found->second);
    semaphores_.erase(found);
}

void X11Backend::MessageBox(vcl::HWND owner, const std::string& text, const std::string& caption, uint32_t flags) {
    ReportException(owner, text, caption, flags, "");
}

void X11Backend::ReportException(vcl::HWND, const std::string& text, const std::string& caption, uint32_t,
                                 const std::string& detail) {
    // Inside the daemon's window nobody could reach a report's OK button.
    if (host_)
        WriteReport(caption, text, detail);
    else
        ShowReport(caption, text, detail, OpenDisplay() ? Monitors().front() : Monitor{});
}

// ---------------------------------------------------------------- files

// The install folder is the user's folder of XDG data files: what is not
// there is read from the shared data folders.
std::string X11Backend::ReadablePath(const std::string& path) {
    return LocateDataFile(path, DataHome(), DataDirs(std::getenv("XDG_DATA_DIRS")), IsFile);
}

bool X11Backend::ReadFile(const std::string& path, std::string& bytes) {
    bytes.clear();
    int fd = open(ReadablePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxFileBytes;
    if (ok) bytes.reserve(size_t(st.st_size));
    char buffer[65536];
    while (ok) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        if (int64_t(bytes.size()) + n > kMaxFileBytes) ok = false;
        else bytes.append(buffer, size_t(n));
    }
    close(fd);
    if (!ok) bytes.clear();
    return ok;
}

bool X11Backend::FileExists(const std::string& path) { return IsFile(ReadablePath(path)); }

bool X11Backend::CreateDirectory(const std::string& path) {
    // The Windows directory always exists; the data home standing in for it
    // may not yet on a fresh account.
    const std::string home = DataHome();
    if (path.size() > home.size() && path.compare(0, home.size(), home) == 0 && path[home.size()] == '/') {
        std::error_code error;
        std::filesystem::create_directories(home, error);
    }
    return mkdir(path.c_str(), 0755) == 0;
}

bool X11Backend::CopyFile(const std::string& from, const std::string& to, bool failIfExists) {
    std::string bytes;
    struct stat source;
    if (stat(ReadablePath(from).c_str(), &source) != 0 || !ReadFile(from, bytes)) return false;
    if (failIfExists && access(to.c_str(), F_OK) == 0) return false;
    // Written beside the target and renamed over it: a running copy of the
    // target keeps working, and no half-written file is ever seen.
    std::string temp = to + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) return false;
    fchmod(fd, source.st_mode & 0777);
    size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += size_t(n);
    }
    ok = close(fd) == 0 && ok;
    if (ok) ok = failIfExists ? link(temp.c_str(), to.c_str()) == 0 : rename(temp.c_str(), to.c_str()) == 0;
    if (!ok || failIfExists) unlink(temp.c_str());
    return ok;
}

// ---------------------------------------------------------------- settings

bool X11Backend::RegOpenKey(const std::string& key, bool canCreate, vcl::HANDLE& hkey) {
    if (!UsableSectionName(key)) return false;
    SettingsFile file(SettingsPath());
    std::string text;
    if (!file.Read(text)) return false;
    if (!HasSection(text, key) && (!canCreate || !file.Write(WithSection(text, key)))) return false;
    hkey = NewHandle();
    keys_[hkey] = key;
    return true;
}

bool X11Backend::RegQueryValue(vcl::HANDLE hkey, const std::string& name, uint32_t& type, std::string& data) {
    auto key = keys_.find(hkey);
    std::string text;
    if (key == keys_.end() || !SettingsFile(SettingsPath()).Read(text)) return false;
    auto value = FindValue(text, key->second, name);
    if (!value) return false;
    type = value->type;
    data = value->data;
    return true;
}

bool X11Backend::RegSetValue(vcl::HANDLE hkey, const std::string& name, uint32_t type, const std::string& data) {
    auto key = keys_.find(hkey);
    if (key == keys_.end()) return false;
    SettingsFile file(SettingsPath());
    std::string text;
    if (!file.Read(text)) return false;
    auto updated = WithValue(text, key->second, name, StoredValue{type, data});
    return updated && file.Write(*updated);
}

void X11Backend::RegCloseKey(vcl::HANDLE hkey) { keys_.erase(hkey); }

// ---------------------------------------------------------------- forms

X11Backend::Form* X11Backend::FindForm(vcl::HWND window) {
    auto found = forms_.find(window);
    return found == forms_.end() ? nullptr : found->second.get();
}

X11Backend::Control* X11Backend::FindControl(vcl::HWND control) {
    auto found = controls_.find(control);
    return found == controls_.end() ? nullptr : found->second.get();
}

vcl::HWND X11Backend::CreateFormWindow(const vcl::WindowLayout& layout, vcl::WindowClient* client) {
    // The show's window goes into the daemon's window; any other stays on
    // the screen. Without a host, the show's window has the other monitors
    // covered, except those that show the screen's picture too (mirrors).
    const bool show = layout.maximized && layout.border == vcl::Border::None;
    const Window host = host_ && show ? Window(host_) : 0;
    Monitor screen = host ? Monitor{0, 0, hostWidth_, hostHeight_} : Monitors().front();
    std::vector<Monitor> others;
    if (show && !host)
        for (const Monitor& monitor : Monitors())
            if (!monitor.Overlaps(screen)) others.push_back(monitor);
    Fl_Group* outer = Fl_Group::current();
    Fl_Group::current(nullptr);
    auto form = std::make_unique<Form>();
    form->window = std::make_unique<FormWindow>(*this, client, layout, screen, std::move(others), host);
    Fl_Group::current(outer);
    form->client = client;
    ApplyCursor(*form->window);
    const vcl::HWND handle = NewHandle();
    forms_[handle] = std::move(form);
    return handle;
}

void X11Backend::DestroyWindow(vcl::HWND window) {
    Form* form = FindForm(window);
    if (!form) return;
    for (vcl::HWND control : form->controls) controls_.erase(control);
    if (active_ == window) active_ = 0;
    Hide(*form->window);
    forms_.erase(window);
}

void X11Backend::ShowWindow(vcl::HWND window, bool visible) {
    Form* form = FindForm(window);
    if (!form) return;
    FormWindow& w = *form->window;
    if (!visible) {
        Hide(w);
        if (active_ == window) active_ = 0;
        return;
    }
    const bool wasShown = w.shown();
    w.show();
    if (!wasShown && !w.Embedded()) {
        ApplyCursor(w);
        FocusWhenViewable(fl_xid(&w));
    }
    FocusFirstControl(*form);
    if (active_ != window) {
        active_ = window;
        form->client->Activate();
    }
}

// A window inside a host may have gone with the host already: what
// hiding it asks of the X server then fails, and that is no news.
void X11Backend::Hide(FormWindow& window) {
    if (!window.Embedded()) {
        window.hide();
        return;
    }
    ErrorTrap trap;
    window.hide();
}

void X11Backend::FocusFirstControl(Form& form) {
    if (form.focusPlaced) return;
    form.focusPlaced = true;
    FormWindow& w = *form.window;
    for (int i = 0; i < w.children(); ++i)
        if (w.child(i)->take_focus()) return;
    Fl::focus(&w);
}

void X11Backend::SetWindowColor(vcl::HWND window, vcl::TColor color) {
    if (Form* form = FindForm(window)) {
        const uint32_t rgb = vcl::ColorToPixel(color);
        form->window->color(fl_rgb_color(uchar(rgb >> 16), uchar(rgb >> 8), uchar(rgb)));
    }
}

void X11Backend::SetWindowSize(vcl::HWND window, int width, int height) {
    Form* form = FindForm(window);
    if (!form) return;
    const vcl::TRect outer = form->window->OuterRect();
    if (outer.Width() == width && outer.Height() == height) return;
    form->window->SetOuterSize(width, height);
}

void X11Backend::Invalidate(vcl::HWND window) {
    if (Form* form = FindForm(window)) form->window->redraw();
}

// ---------------------------------------------------------------- controls

vcl::HWND X11Backend::CreateControl(vcl::HWND parent, const vcl::ControlLayout& layout, vcl::ControlClient* client) {
    Form* form = FindForm(parent);
    if (!form) return 0;
    Fl_Group* outer = Fl_Group::current();
    Fl_Group::current(nullptr);
    auto control = std::make_unique<Control>();
    control->parent = parent;
    control->kind = layout.kind;
    control->caption = layout.text;
    if (layout.kind == vcl::ControlKind::Edit)
        control->widget = new EditControl(layout, client);
    else
        control->widget = new ButtonControl(layout, client);
    Fl_Group::current(outer);
    form->window->InsertControl(control->widget, layout.tabOrder);
    const vcl::HWND handle = NewHandle();
    form->controls.push_back(handle);
    controls_[handle] = std::move(control);
    return handle;
}

std::string X11Backend::GetControlText(vcl::HWND handle) {
    Control* control = FindControl(handle);
    if (!control) return "";
    if (control->kind == vcl::ControlKind::Edit) return static_cast<EditControl*>(control->widget)->value();
    return control->caption;
}

void X11Backend::SetControlText(vcl::HWND handle, const std::string& text) {
    Control* control = FindControl(handle);
    if (!control) return;
    if (control->kind == vcl::ControlKind::Edit) {
        static_cast<EditControl*>(control->widget)->value(text.c_str());
        return;
    }
    control->caption = text;
    control->widget->copy_label(LiteralLabel(text).c_str());
}

void X11Backend::SetControlBounds(vcl::HWND handle, int left, int top, int width, int height) {
    Control* control = FindControl(handle);
    if (!control) return;
    control->widget->resize(left, top, std::max(width, 0), std::max(height, 0));
    if (Fl_Window* window = control->widget->window()) window->redraw();
}

void X11Backend::SetControlFont(vcl::HWND handle, const vcl::TFont& font) {
    Control* control = FindControl(handle);
    if (!control) return;
    if (control->kind == vcl::ControlKind::Edit)
        static_cast<EditControl*>(control->widget)->textsize(FltkFontSize(font));
    else
        control->widget->labelsize(FltkFontSize(font));
    control->widget->redraw();
}

vcl::HWND X11Backend::FocusedControl(vcl::HWND parent) {
    for (auto& [handle, control] : controls_)
        if (control->parent == parent && Fl::focus() == control->widget) return handle;
    return 0;
}

// ---------------------------------------------------------------- any window

vcl::HWND X11Backend::GetDesktopWindow() {
    if (host_) return vcl::HWND(host_);
    Display* d = RequireDisplay();
    return vcl::HWND(RootWindow(d, DefaultScreen(d)));
}

bool X11Backend::IsWindow(vcl::HWND window) {
    if (FindForm(window) || FindControl(window) || window == kApplicationWindow) return true;
    XWindowAttributes attributes;
    return ForeignId(window) && OpenDisplay() && QueryWindow(Window(window), attributes);
}

bool X11Backend::IsWindowVisible(vcl::HWND window) {
    if (Form* form = FindForm(window)) return form->window->shown() && form->window->visible();
    if (Control* control = FindControl(window)) return control->widget->visible_r();
    XWindowAttributes attributes;
    return ForeignId(window) && OpenDisplay() && QueryWindow(Window(window), attributes) &&
           attributes.map_state == IsViewable;
}

bool X11Backend::GetWindowRect(vcl::HWND window, vcl::TRect& rect) {
    if (Form* form = FindForm(window)) {
        rect = form->window->OuterRect();
        return true;
    }
    Display* d = ForeignId(window) ? OpenDisplay() : nullptr;
    XWindowAttributes attributes;
    if (!d || !QueryWindow(Window(window), attributes)) return false;
    int x = 0, y = 0;
    Window child = 0;
    ErrorTrap trap;
    XTranslateCoordinates(d, Window(window), attributes.root, 0, 0, &x, &y, &child);
    if (trap.Failed()) return false;
    rect = {x, y, x + attributes.width, y + attributes.height};
    return true;
}

vcl::Surface* X11Backend::HandOut(std::unique_ptr<XSurface> surface) {
    surfaces_.push_back(std::move(surface));
    return surfaces_.back().get();
}

vcl::Surface* X11Backend::GetDC(vcl::HWND window) {
    if (FindForm(window)) {
        return HandOut(std::make_unique<XSurface>([this, window]() -> DrawTarget {
            Form* form = FindForm(window);
            if (!form || !form->window->shown()) return {};
            return FltkTarget(fl_xid(form->window.get()), form->window->w(), form->window->h());
        }));
    }
    Display* d = OpenDisplay();
    if (!d) return nullptr;
    if (window == vcl::HWND(RootWindow(d, DefaultScreen(d)))) {
        const Monitor origin = host_ ? Monitor{} : Monitors().front();
        return HandOut(std::make_unique<XSurface>([origin] { return ScreenTarget(origin.x, origin.y); }));
    }
    if (host_ && window == vcl::HWND(host_))
        return HandOut(std::make_unique<XSurface>([window] { return DesktopTarget(Window(window)); }));
    XWindowAttributes attributes;
    if (!ForeignId(window) || !QueryWindow(Window(window), attributes)) return nullptr;
    return HandOut(std::make_unique<XSurface>([window] { return ForeignWindowTarget(Window(window)); }));
}

// X has no frame inside a window: the whole window is its client area.
vcl::Surface* X11Backend::GetWindowDC(vcl::HWND window) { return GetDC(window); }

bool X11Backend::ReleaseDC(vcl::HWND, vcl::Surface* dc) {
    for (auto& surface : surfaces_) {
        if (surface.get() != dc) continue;
        if (surface->Released()) return false;
        surface->Release();
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- messages

bool X11Backend::TakeQuit() {
    const bool quit = quitPosted_;
    quitPosted_ = false;
    return quit;
}

vcl::MessageResult X11Backend::HandleMessage(bool wait) {
    if (TakeQuit()) return vcl::MessageResult::Quit;
    const uint64_t before = dispatched_;
    Fl::wait(wait ? 1e20 : 0.0);
    if (TakeQuit()) return vcl::MessageResult::Quit;
    return wait || dispatched_ != before ? vcl::MessageResult::Handled : vcl::MessageResult::None;
}

void X11Backend::WaitMessage(uint32_t timeoutMs) {
    double limit = timeoutMs / 1000.0;
    const double now = Now();
    for (auto& [client, timer] : timers_) limit = std::min(limit, std::max(0.0, timer->due - now));
    Display* d = OpenedDisplay();
    if (d && XPending(d)) return;
    const int ms = int(std::ceil(limit * 1000));
    if (d) {
        pollfd watch{ConnectionNumber(d), POLLIN, 0};
        poll(&watch, 1, ms);
    } else {
        timespec rest{time_t(ms / 1000), long(ms % 1000) * 1000000L};
        nanosleep(&rest, nullptr);
    }
}

void X11Backend::SetTimer(vcl::TimerClient* client, uint32_t intervalMs) {
    KillTimer(client);
    auto timer = std::make_unique<Timer>();
    timer->owner = this;
    timer->client = client;
    timer->interval = std::max(intervalMs, kMinTimerMs) / 1000.0;
    timer->due = Now() + timer->interval;
    timer->id = ++timerCounter_;
    Fl::add_timeout(timer->interval, TimerDue, timer.get());
    timers_[client] = std::move(timer);
}

void X11Backend::KillTimer(vcl::TimerClient* client) {
    auto found = timers_.find(client);
    if (found == timers_.end()) return;
    Fl::remove_timeout(TimerDue, found->second.get());
    timers_.erase(found);
}

void X11Backend::TimerDue(void* data) {
    auto* timer = static_cast<Timer*>(data);
    timer->owner->Fire(timer);
}

void X11Backend::Fire(Timer* timer) {
    CountDispatch();
    vcl::TimerClient* client = timer->client;
    const uint64_t id = timer->id;
    TickTrace::TickBegins();
    client->Tick();
    TickTrace::TickEnds();
    // The tick may have stopped or restarted its timer; then that stands.
    auto found = timers_.find(client);
    if (found == timers_.end() || found->second->id != id) return;
    // Expiries missed while the tick ran fold into one tick at once, then
    // the timer keeps to its grid.
    const double now = Now();
    timer->due += timer->interval;
    if (timer->due <= now) timer->due += std::floor((now - timer->due) / timer->interval) * timer->interval;
    Fl::add_timeout(std::max(0.0, timer->due - now), TimerDue, timer);
}

}  // namespace x11
