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
            found.insert(found.begin(), m);
        } else {
            found.push_back(m);
        }
    }
    XRRFreeMonitors(monitors);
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

}  // namespace

bool Monitor::Overlaps(const Monitor& o) const {
    return x < o.x + o.width && o.x < x + width && y < o.y + o.height && o.y < y + height;
}

std::vector<Monitor> QueryMonitors(Display* d) {
    std::vector<Monitor> monitors = RandrMonitors(d);
    if (monitors.empty()) monitors = XineramaHeads(d);
    std::erase_if(monitors, [](const Monitor& m) { return !Usable(m); });
    if (monitors.empty()) {
        const int screen = DefaultScreen(d);
        monitors.push_back({0, 0, DisplayWidth(d, screen), DisplayHeight(d, screen)});
    }
    return monitors;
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
    if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
        char* end = nullptr;
        dpi = std::strtod(value.addr, &end);
        while (end && (*end == ' ' || *end == '\t')) ++end;
        if (!end || end == value.addr || *end) dpi = 0;
    }
    XrmDestroyDatabase(database);
    return dpi >= 1 && dpi <= 960 ? int(std::lround(dpi)) : kDefault;
}

int ScreenDpi(Display* display) { return display ? DpiFromResources(XResourceManagerString(display)) : 96; }

}  // namespace x11
