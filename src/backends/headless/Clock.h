// The headless machine's virtual clock: whole milliseconds outside,
// microseconds inside, where a pause may end between two milliseconds; the
// time the test stops the run; and the process's timer, whose tick ends
// every pause.
#pragma once

#include <cstdint>
#include <limits>
#include <set>

namespace headless {

constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

// Thrown out of the machine when the virtual clock reaches the stop time,
// or when the program would wait for ever. Deliberately no std::exception,
// so nothing in the program catches it.
struct Stopped {
    int64_t at;
};

class Clock {
public:
    int64_t Now() const { return nowMs_; }
    int64_t NowUs() const { return nowUs_; }
    void StopAt(int64_t at) { stopAt_ = at; }

    void AdvanceTo(int64_t at) { AdvanceToUs(ToUs(at)); }
    void AdvanceToUs(int64_t atUs);  // throws Stopped beyond the stop time

    // As on Windows, a pause ends on the first tick of the process's timer
    // at or after its due time. Returns how long it lasted, in microseconds.
    int64_t Pause(uint32_t ms);
    // The finer timer a process may ask for; false for a period Windows refuses.
    bool BeginTimerPeriod(uint32_t ms);
    bool EndTimerPeriod(uint32_t ms);  // false when that period was not asked for
    void EndProcess() { timerPeriods_.clear(); }

private:
    static int64_t ToUs(int64_t ms) { return ms > kNever / 1000 ? kNever : ms * 1000; }
    int64_t TickUs() const;

    int64_t nowMs_ = 0, nowUs_ = 0;
    int64_t stopAt_ = kNever;
    std::multiset<uint32_t> timerPeriods_;
};

}  // namespace headless
