// Where the time of each timer tick goes, for the benchmarks. With
// ZARP_TRACE_TICKS=1 in the environment every tick ends with one line
// (rtl/TickRecord.h) on standard error; with ZARP_TRACE_TICKS=PATH (a
// program started by Windows has no standard error) the line is added to
// that file instead. Its times are seconds on the performance counter; a
// pause's "synced" time hands GDI's batch of drawing to the system. The
// Windows program does not tell when its paint is on the screen: each line
// is written at its tick's end.
#pragma once

#include "rtl/TickTracer.h"

namespace win32 {

rtl::TickTracer& TickTrace();

}  // namespace win32
