// The one counter of the headless machine behind every handle it gives
// out, the windows' stacking order and the timers' order: values never
// repeat while the machine lives.
#pragma once

#include <cstdint>

namespace headless {

class Handles {
public:
    uint64_t Next() { return ++counter_; }
    intptr_t NewHandle() { return intptr_t(0x10000 + 4 * Next()); }

private:
    uint64_t counter_ = 0;
};

}  // namespace headless
