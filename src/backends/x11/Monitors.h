// The monitors of the X screen, which of them is the show's, and the
// screen's DPI.
#pragma once

#include <vector>

// Xlib's display, without Xlib's macros in every file that names monitors.
typedef struct _XDisplay Display;

namespace x11 {

struct Monitor {
    int x = 0, y = 0, width = 0, height = 0;
    bool Overlaps(const Monitor& other) const;
    bool operator==(const Monitor&) const = default;
};

// The monitors, the primary one first: RandR's monitors when it names a
// primary one; else Xinerama's heads in their order (its first head is
// then the primary); else the whole screen as the only monitor. As on
// Windows, the primary monitor is "the screen" of the show.
std::vector<Monitor> QueryMonitors(Display* display);

// The pixels per inch that desktops publish for their screen: Xft.dpi in
// the resource database of the root window (RESOURCE_MANAGER, as xrdb
// sets it), which GTK, Qt and xterm follow; 96 without it. The X screen's
// millimetres are not asked: servers often make them up.
int ScreenDpi(Display* display);
// Xft.dpi from the text of a resource database, rounded; 96 when it is
// missing or no number from 1 to 960.
int DpiFromResources(const char* resources);

}  // namespace x11
