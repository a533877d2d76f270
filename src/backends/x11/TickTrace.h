// Where the time of each timer tick goes, for the benchmarks: with
// ZARP_TRACE_TICKS=1 in the environment every tick is told by one line on
// standard error (rtl/TickRecord.h), once the window's first paint after it
// is on the screen, its times in seconds on the monotonic clock; a pause's
// "synced" time waits for the X server to draw what was sent before it,
// its "slept" time lasts from then to the pause's end.
#pragma once

#include "rtl/TickTracer.h"

namespace x11 {

rtl::TickTracer& TickTrace();

}  // namespace x11
