// The DPI services of newer Windows, found at run time: older systems (and
// Wine) may lack them, and then the system's one DPI holds everywhere.
#pragma once

#include "backends/win32/WinApi.h"

namespace win32 {

// Pixels per inch of the primary monitor: its own where Windows knows
// monitors' DPIs (8.1 on), else the system's.
int PrimaryMonitorDpi();

// AdjustWindowRectEx for a window at that DPI (Windows 10, 1607 on), else
// for the system's DPI.
void AdjustFrameForDpi(RECT& rect, DWORD style, DWORD exStyle, int dpi);

// The message a per-monitor aware window gets when it meets another DPI.
constexpr UINT WM_DPICHANGED_MESSAGE = 0x02E0;

}  // namespace win32
