// The platform the layers above run on: its system's services and its
// windowing, put in place by the program's entry (or a test) before
// anything else runs. One object may provide both.
#pragma once

#include "vcl/SystemServices.h"
#include "vcl/Windowing.h"

namespace vcl {

// Both or neither: nullptr, nullptr takes the platform away.
void SetPlatform(SystemServices* services, Windowing* windowing);

}  // namespace vcl
