// The show inside a screen-saver host's window: which window the start
// asks for, taking it as the screen, following its size and its end.
#include "backends/x11/Records.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include <cstdio>

#include "backends/x11/Display.h"
#include "rtl/SysUtils.h"

#undef None  // Xlib's

namespace x11 {

namespace {

// Hacks take their options with one dash or two (xscreensaver-settings
// adds "--window-id", mate-screensaver's themes say "--root").
bool IsHackOption(const std::string& argument, const char* name) {
    return argument == name || argument == std::string("-") + name;
}

}  // namespace

bool IsHackStart(const std::vector<std::string>& arguments, const char* xscreensaverWindow) {
    if (arguments.empty()) return xscreensaverWindow && xscreensaverWindow[0];
    return IsHackOption(arguments[0], kRootRequest) || IsHackOption(arguments[0], "-window-id");
}

std::vector<std::string> StartArguments(int argc, char** argv, const char* xscreensaverWindow) {
    std::vector<std::string> arguments(argv, argv + argc);
    if (argc > 0 && IsHackStart({arguments.begin() + 1, arguments.end()}, xscreensaverWindow))
        arguments.insert(arguments.begin() + 1, "/s");
    return arguments;
}

std::optional<std::string> HostWindowRequest(const std::vector<std::string>& arguments,
                                             const char* xscreensaverWindow) {
    const rtl::CommandLine line(arguments);
    const int count = line.ParamCount();
    if (count < 1 || rtl::UpperCase(line.ParamStr(1)) != "/S") return std::nullopt;
    auto option = [&](int i, const char* name) { return IsHackOption(line.ParamStr(i), name); };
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


bool X11Backend::IsEmbeddedWindow(unsigned long xid) const {
    for (const auto& [handle, form] : forms_)
        if (form->window->Embedded() && form->window->shown() && fl_xid(form->window.get()) == xid) return true;
    return false;
}

int X11Backend::SystemEvent(void* event, void* data) {
    auto* backend = static_cast<X11Backend*>(data);
    backend->CountDispatch();
    const auto& e = *static_cast<const XEvent*>(event);
    if (backend->monitorNews_ && backend->monitorNews_->In(e)) backend->MonitorsChanged();
    if (!backend->host_) return 0;  // FLTK handles it as usual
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

}  // namespace x11
