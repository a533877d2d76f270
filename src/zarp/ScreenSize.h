// The primary screen's size in pixels, read afresh at every use: the show
// and its wipes follow the screen as it is at that moment.
#pragma once

#include <cstdint>

#include "vcl/Windows.h"

namespace saver {

inline int32_t ScreenWidth() { return Windows::GetSystemMetrics(Windows::SM_CXSCREEN); }
inline int32_t ScreenHeight() { return Windows::GetSystemMetrics(Windows::SM_CYSCREEN); }

}  // namespace saver
