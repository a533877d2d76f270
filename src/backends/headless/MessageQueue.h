// The headless machine's message queue: what the test scripted for a
// time, paints that are due and the timers' ticks, delivered in that
// order as the clock reaches them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "backends/headless/Clock.h"
#include "backends/headless/Desktop.h"
#include "backends/headless/Handles.h"
#include "backends/headless/Pixels.h"
#include "backends/headless/Setup.h"

namespace headless {

class MessageQueue {
public:
    MessageQueue(Clock& clock, Desktop& desktop, Pixels& pixels, Handles& handles, const Setup& setup)
        : clock_(clock), desktop_(desktop), pixels_(pixels), handles_(handles), setup_(setup) {}

    void At(int64_t at, std::function<void()> action) { script_.emplace(at, std::move(action)); }

    vcl::MessageResult HandleMessage(bool wait);
    void WaitMessage(uint32_t timeoutMs);
    void PostQuit() { quitPosted_ = true; }
    void SetTimer(vcl::TimerClient* timer, uint32_t intervalMs);
    void KillTimer(vcl::TimerClient* timer) { timers_.erase(timer); }
    void EndProcess();  // its timers and a quit it posted go; the script stays

private:
    struct Timer {
        uint32_t interval = 0;
        int64_t due = 0;       // next expiry on the timer's grid
        bool pending = false;  // expired while its last tick ran; one tick owed
        uint64_t generation = 0;
        uint64_t order = 0;
    };

    int64_t NextWake() const;
    bool MessageWaiting() const;
    void CountMessage();
    bool DeliverScript();
    bool DeliverPaint();
    bool DeliverTimer();

    Clock& clock_;
    Desktop& desktop_;
    Pixels& pixels_;
    Handles& handles_;
    const Setup& setup_;
    std::multimap<int64_t, std::function<void()>> script_;
    std::map<vcl::TimerClient*, Timer> timers_;
    bool quitPosted_ = false;
    uint64_t sameInstantMessages_ = 0;
    int64_t lastMessageAt_ = -1;
};

}  // namespace headless
