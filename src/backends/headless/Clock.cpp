#include "backends/headless/Clock.h"

#include <algorithm>

namespace headless {

namespace {

// Windows' timer: 64 ticks a second unless a process asks for a period
// of 1 ms to 1 s.
constexpr int64_t kDefaultTimerTickUs = 15'625;
constexpr uint32_t kMinTimerPeriodMs = 1;
constexpr uint32_t kMaxTimerPeriodMs = 1'000'000;

}  // namespace

void Clock::AdvanceToUs(int64_t atUs) {
    if (atUs > ToUs(stopAt_)) {
        nowMs_ = std::max(nowMs_, stopAt_);
        nowUs_ = std::max(nowUs_, ToUs(stopAt_));
        throw Stopped{nowMs_};
    }
    nowUs_ = std::max(nowUs_, atUs);
    nowMs_ = nowUs_ / 1000;
}

// Every 15.625 ms unless the process has asked for a finer timer, then on
// the finest period it asked for.
int64_t Clock::TickUs() const {
    const int64_t finest = timerPeriods_.empty() ? kDefaultTimerTickUs : int64_t(*timerPeriods_.begin()) * 1000;
    return std::min(finest, kDefaultTimerTickUs);
}

int64_t Clock::Pause(uint32_t ms) {
    const int64_t startUs = nowUs_, tickUs = TickUs();
    const int64_t dueUs = startUs + int64_t(ms) * 1000;
    AdvanceToUs(ms == 0 ? startUs : (dueUs + tickUs - 1) / tickUs * tickUs);
    return nowUs_ - startUs;
}

bool Clock::BeginTimerPeriod(uint32_t ms) {
    if (ms < kMinTimerPeriodMs || ms > kMaxTimerPeriodMs) return false;
    timerPeriods_.insert(ms);
    return true;
}

bool Clock::EndTimerPeriod(uint32_t ms) {
    auto found = timerPeriods_.find(ms);
    if (found == timerPeriods_.end()) return false;
    timerPeriods_.erase(found);
    return true;
}

}  // namespace headless
