// The Linux backend's message loop and timers.
#include "backends/x11/Records.h"

#include <FL/Fl.H>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

#include "backends/x11/Display.h"
#include "backends/x11/TickTrace.h"

#undef None  // Xlib's, in the way of MessageResult::None

namespace x11 {

namespace {

// Windows never runs a timer faster than this.
constexpr uint32_t kMinTimerMs = 10;

// Seconds on the steady clock, which a change of the system time cannot move; every timer's due
// time is measured on it.
double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// Reading the request clears it, so one PostQuit gives one Quit.
bool X11Backend::TakeQuit() {
    const bool quit = quitPosted_;
    quitPosted_ = false;
    return quit;
}

vcl::MessageResult X11Backend::HandleMessage(bool wait) {
    if (TakeQuit()) return vcl::MessageResult::Quit;
    // Timers and windows raise dispatched_ through CountDispatch, so a changed count after a poll
    // without waiting means that something was handled. A waiting call reports Handled in any
    // case.
    const uint64_t before = dispatched_;
    Fl::wait(wait ? 1e20 : 0.0);
    if (TakeQuit()) return vcl::MessageResult::Quit;
    return wait || dispatched_ != before ? vcl::MessageResult::Handled : vcl::MessageResult::None;
}

void X11Backend::WaitMessage(uint32_t timeoutMs) {
    double limit = timeoutMs / 1000.0;
    const double now = Now();
    for (auto& [client, timer] : timers_) limit = std::min(limit, std::max(0.0, timer->due - now));
    Display* d = OpenedDisplay();
    // Events Xlib has already read into its queue no longer make the socket readable, so poll
    // would sleep over them.
    if (d && XPending(d)) return;
    // Rounded up: a rest of 0.4 ms waits 1 ms, where 0 would return at once and leave the caller
    // spinning until the timer is due.
    const int ms = int(std::ceil(limit * 1000));
    if (d) {
        pollfd watch{ConnectionNumber(d), POLLIN, 0};
        poll(&watch, 1, ms);
    } else {
        timespec rest{time_t(ms / 1000), long(ms % 1000) * 1000000L};
        nanosleep(&rest, nullptr);
    }
}

void X11Backend::SetTimer(vcl::TimerClient* client, uint32_t intervalMs) {
    KillTimer(client);
    auto timer = std::make_unique<Timer>();
    timer->owner = this;
    timer->client = client;
    timer->interval = std::max(intervalMs, kMinTimerMs) / 1000.0;
    timer->due = Now() + timer->interval;
    timer->id = ++timerCounter_;
    Fl::add_timeout(timer->interval, TimerDue, timer.get());
    timers_[client] = std::move(timer);
}

void X11Backend::KillTimer(vcl::TimerClient* client) {
    auto found = timers_.find(client);
    if (found == timers_.end()) return;
    Fl::remove_timeout(TimerDue, found->second.get());
    timers_.erase(found);
}

void X11Backend::TimerDue(void* data) {
    auto* timer = static_cast<Timer*>(data);
    timer->owner->Fire(timer);
}

void X11Backend::Fire(Timer* timer) {
    CountDispatch();
    vcl::TimerClient* client = timer->client;
    // The id tells this timer from one the tick may set for the same client; the pointer may be
    // freed by then and is not read before the check below.
    const uint64_t id = timer->id;
    TickTrace().TickBegins();
    client->Tick();
    TickTrace().TickEnds();
    // The tick may have stopped or restarted its timer; then that stands.
    auto found = timers_.find(client);
    if (found == timers_.end() || found->second->id != id) return;
    // Expiries missed while the tick ran fold into one tick at once, then
    // the timer keeps to its grid.
    const double now = Now();
    timer->due += timer->interval;
    // With an interval of 0.1 s, due at 5.0 and the tick ending at 5.37, due becomes 5.1, then
    // 5.3. That is past, so it fires at once, and the next one falls at 5.4.
    if (timer->due <= now) timer->due += std::floor((now - timer->due) / timer->interval) * timer->interval;
    Fl::add_timeout(std::max(0.0, timer->due - now), TimerDue, timer);
}

}  // namespace x11
