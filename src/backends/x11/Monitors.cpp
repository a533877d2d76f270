/*
 * Builds the monitor list from RandR, then Xinerama, then the plain screen size, so QueryMonitors
 * returns at least one entry, the primary one first. The rest selects and recognises the X events
 * that tell of a new layout, and reads the DPI from the resource database. RandR's event numbers
 * are assigned at run time, so WatchMonitorChanges has to fill a MonitorNews before its In can
 * match them.
 */
#include "backends/x11/Monitors.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace x11 {

namespace {

std::vector<Monitor> RandrMonitors(Display* d) {
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    std::vector<Monitor> found;
    if (!XRRQueryExtension(d, &eventBase, &errorBase) || !XRRQueryVersion(d, &major, &minor)) return found;
    if (major < 1 || (major == 1 && minor < 5)) return found;  // monitors came with 1.5
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(d, DefaultRootWindow(d), True, &count);
    if (!monitors) return found;
    bool primaryNamed = false;
    for (int i = 0; i < count; ++i) {
        const Monitor m{monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height};
        if (monitors[i].primary && !primaryNamed) {
            primaryNamed = true;
            // Only the first monitor flagged primary moves to the front; the others keep their
            // order: A, B, C with C primary becomes C, A, B.
            found.insert(found.begin(), m);
        } else {
            found.push_back(m);
        }
    }
    XRRFreeMonitors(monitors);
    // An empty list sends QueryMonitors on to Xinerama, whose order then decides the primary.
    if (!primaryNamed) found.clear();
    return found;
}

std::vector<Monitor> XineramaHeads(Display* d) {
    std::vector<Monitor> found;
    int eventBase = 0, errorBase = 0;
    if (!XineramaQueryExtension(d, &eventBase, &errorBase) || !XineramaIsActive(d)) return found;
    int count = 0;
    XineramaScreenInfo* heads = XineramaQueryScreens(d, &count);
    if (!heads) return found;
    for (int i = 0; i < count; ++i) found.push_back({heads[i].x_org, heads[i].y_org, heads[i].width, heads[i].height});
    XFree(heads);
    return found;
}

bool Usable(const Monitor& m) { return m.width > 0 && m.height > 0; }

// The first of each rectangle, in order.
void DropMirrors(std::vector<Monitor>& monitors) {
    std::vector<Monitor> kept;
    for (const Monitor& m : monitors)
        if (std::find(kept.begin(), kept.end(), m) == kept.end()) kept.push_back(m);
    monitors = std::move(kept);
}

int RandrEventBase(Display* d) {
    int eventBase = 0, errorBase = 0;
    return XRRQueryExtension(d, &eventBase, &errorBase) ? eventBase : -1;
}

}  // namespace

bool Monitor::Overlaps(const Monitor& o) const {
    // Strict comparisons: monitors that only touch do not overlap. With one at x=0, 1920 wide, and
    // the next at x=1920, 1920 < 1920 fails.
    return x < o.x + o.width && o.x < x + width && y < o.y + o.height && o.y < y + height;
}

std::vector<Monitor> QueryMonitors(Display* d) {
    std::vector<Monitor> monitors = RandrMonitors(d);
    if (monitors.empty()) monitors = XineramaHeads(d);
    // Both filters keep the order, so the primary stays first; if it has no area itself, the next
    // usable monitor takes its place.
    std::erase_if(monitors, [](const Monitor& m) { return !Usable(m); });
    DropMirrors(monitors);
    if (monitors.empty()) {
        const int screen = DefaultScreen(d);
        monitors.push_back({0, 0, DisplayWidth(d, screen), DisplayHeight(d, screen)});
    }
    return monitors;
}

Monitor Bounds(const std::vector<Monitor>& monitors) {
    if (monitors.empty()) return {};
    int left = monitors.front().x, top = monitors.front().y;
    int right = left + monitors.front().width, bottom = top + monitors.front().height;
    for (const Monitor& m : monitors) {
        left = std::min(left, m.x);
        top = std::min(top, m.y);
        right = std::max(right, m.x + m.width);
        bottom = std::max(bottom, m.y + m.height);
    }
    // 1920x1080 at 0,0 with 1280x1024 at -1280,0 gives left -1280 and right 1920, so 3200x1080 at
    // -1280,0.
    return {left, top, right - left, bottom - top};
}

// FLTK selects RandR's screen changes for itself on the same connection;
// this selection, which replaces it, keeps them.
MonitorNews WatchMonitorChanges(Display* d) {
    MonitorNews news;
    news.root = DefaultRootWindow(d);
    XWindowAttributes attributes;
    // XSelectInput replaces this connection's whole mask on the window, so the present one is
    // merged in.
    if (XGetWindowAttributes(d, news.root, &attributes))
        XSelectInput(d, news.root, attributes.your_event_mask | StructureNotifyMask);
    news.randrEvents = RandrEventBase(d);
    if (news.randrEvents >= 0)
        XRRSelectInput(d, news.root, RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    return news;
}

bool MonitorNews::In(const XEvent& e) const {
    if (e.type == ConfigureNotify) return e.xconfigure.window == root;
    // CRTC and output changes both arrive as RRNotify, told apart by a subtype that does not
    // matter here.
    return randrEvents >= 0 && (e.type == randrEvents + RRScreenChangeNotify || e.type == randrEvents + RRNotify);
}

bool MonitorNewsQueued(Display* d, const MonitorNews& news) {
    struct Search {
        const MonitorNews& news;
        bool found = false;
    } search{news};
    // The predicate takes nothing out of the queue; it only looks.
    auto look = [](Display*, XEvent* event, XPointer data) -> Bool {
        auto* s = reinterpret_cast<Search*>(data);
        s->found = s->found || s->news.In(*event);
        // False makes XCheckIfEvent go on through the whole queue, so it never fills `unused`; the
        // answer comes back through `search`.
        return False;
    };
    XEvent unused;
    XCheckIfEvent(d, &unused, look, reinterpret_cast<XPointer>(&search));
    return search.found;
}

int DpiFromResources(const char* resources) {
    constexpr int kDefault = 96;
    if (!resources) return kDefault;
    XrmInitialize();
    XrmDatabase database = XrmGetStringDatabase(resources);
    if (!database) return kDefault;
    char* type = nullptr;
    XrmValue value{};
    double dpi = 0;
    // The value points into the database, so it is parsed before XrmDestroyDatabase frees it.
    if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
        char* end = nullptr;
        dpi = std::strtod(value.addr, &end);
        while (end && (*end == ' ' || *end == '\t')) ++end;
        // Only blanks may follow the number: "120 " counts, "96dpi" becomes 0 and so ends as the
        // default.
        if (!end || end == value.addr || *end) dpi = 0;
    }
    XrmDestroyDatabase(database);
    // 143.6 gives 144; 0, 2000 or a NaN fails the range test and gives 96.
    return dpi >= 1 && dpi <= 960 ? int(std::lround(dpi)) : kDefault;
}

// Xlib keeps the resource string it read when the connection was opened, so a later change by xrdb
// does not show here.
int ScreenDpi(Display* display) { return display ? DpiFromResources(XResourceManagerString(display)) : 96; }

}  // namespace x11
