// The monitors of the X screen, and which of them is the show's.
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

}  // namespace x11
