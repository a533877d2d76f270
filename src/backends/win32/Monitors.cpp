/*
 * Asks the system for its monitors and reduces them to plain rectangles. A callback collects them
 * into a vector whose address travels through the LPARAM; the list is then sorted and freed of
 * mirrors. Nothing is kept between calls.
 */
#include "backends/win32/Monitors.h"

#include <algorithm>

namespace win32 {

namespace {

struct Found {
    RECT rect;
    bool primary;
};

// A monitor whose details cannot be had still counts, as one that is not primary. Returning TRUE
// keeps the enumeration going.
BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT area, LPARAM list) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    const bool primary = GetMonitorInfoA(monitor, &info) && (info.dwFlags & MONITORINFOF_PRIMARY);
    reinterpret_cast<std::vector<Found>*>(list)->push_back({*area, primary});
    return TRUE;
}

}  // namespace

std::vector<RECT> MonitorRects() {
    std::vector<Found> found;
    EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&found));
    // Stable, so the monitors after the primary one keep the system's order.
    std::stable_partition(found.begin(), found.end(), [](const Found& monitor) { return monitor.primary; });
    std::vector<RECT> rects;
    for (const Found& monitor : found)
        if (std::none_of(rects.begin(), rects.end(), [&](const RECT& r) { return EqualRect(&r, &monitor.rect); }))
            rects.push_back(monitor.rect);
    // Callers get at least one rectangle, even when the enumeration finds none.
    if (rects.empty()) rects.push_back(RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
    return rects;
}

RECT BoundsOf(const std::vector<RECT>& monitors) {
    RECT bounds{};
    // UnionRect ignores an empty rectangle, so the zero bounds at the start do not pull the origin
    // in.
    for (const RECT& monitor : monitors) UnionRect(&bounds, &bounds, &monitor);
    return bounds;
}

}  // namespace win32
