// The monitors as the system lays them out now.
#pragma once

#include <vector>

#include "backends/win32/WinApi.h"

namespace win32 {

// Each monitor's rectangle in screen coordinates, the primary one first,
// a mirror (a rectangle listed before) once.
std::vector<RECT> MonitorRects();

// The smallest rectangle holding every one of them.
RECT BoundsOf(const std::vector<RECT>& monitors);

}  // namespace win32
