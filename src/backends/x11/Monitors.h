// The monitors of the X screen, which of them is the show's, the news of
// their changes, and the screen's DPI.
#pragma once

#include <vector>

// Xlib's display, without Xlib's macros in every file that names monitors.
typedef struct _XDisplay Display;
typedef union _XEvent XEvent;

namespace x11 {

struct Monitor {
    int x = 0, y = 0, width = 0, height = 0;
    bool Overlaps(const Monitor& other) const;
    bool operator==(const Monitor&) const = default;
};

// The monitors, the primary one first: RandR's monitors when it names a
// primary one; else Xinerama's heads in their order (its first head is
// then the primary); else the whole screen as the only monitor. As on
// Windows, the primary monitor is "the screen" of the show. Monitors of
// the same rectangle (mirrors) are one.
std::vector<Monitor> QueryMonitors(Display* display);
// The rectangle that bounds them all.
Monitor Bounds(const std::vector<Monitor>& monitors);

// What tells this connection of a change of the monitors: RandR's screen,
// CRTC and output changes, and the root window's configuration, which a
// monitor set or deleted by a client (xrandr --setmonitor) changes.
struct MonitorNews {
    unsigned long root = 0;  // an X window id
    int randrEvents = -1;    // RandR's first event number; -1 without RandR
    bool In(const XEvent& event) const;
};
// From now on the X server sends that news to this connection; what was
// selected on the root window before stays.
MonitorNews WatchMonitorChanges(Display* display);
// Whether such news waits among the events read so far or readable now,
// which stay where they are.
bool MonitorNewsQueued(Display* display, const MonitorNews& news);

// The pixels per inch that desktops publish for their screen: Xft.dpi in
// the resource database of the root window (RESOURCE_MANAGER, as xrdb
// sets it), which GTK, Qt and xterm follow; 96 without it. The X screen's
// millimetres are not asked: servers often make them up.
int ScreenDpi(Display* display);
// Xft.dpi from the text of a resource database, rounded; 96 when it is
// missing or no number from 1 to 960.
int DpiFromResources(const char* resources);

}  // namespace x11
