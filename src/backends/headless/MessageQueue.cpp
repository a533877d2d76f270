/*
 * Runs the program's message loop on simulated time. HandleMessage delivers one thing that is due,
 * or moves the clock to the next script entry or timer and tries again. Script actions, paints and
 * ticks run inside that call and may call back into the queue, so its state is updated before each
 * script action or tick runs. When nothing can ever fall due, or too much happens at one instant,
 * Stopped is thrown.
 */
#include "backends/headless/MessageQueue.h"

#include <algorithm>

namespace headless {

namespace {

// A program that keeps handling messages without the clock moving (a paint
// that invalidates itself, for instance) would spin for ever; such a run is
// stopped instead.
constexpr uint64_t kMaxMessagesPerInstant = 100'000;

// The first point of the timer's grid (due + k * interval) after now.
int64_t NextOnGrid(int64_t due, uint32_t interval, int64_t now) {
    // With due 100, interval 30 and now 160, the result is 100 + (60 / 30 + 1) * 30 = 190: a point
    // equal to now counts as past. The zero check also guards the division.
    if (due > now || interval == 0) return due;
    return due + ((now - due) / interval + 1) * int64_t(interval);
}

}  // namespace

void MessageQueue::EndProcess() {
    timers_.clear();
    // Otherwise a quit left unread would end the next process at its first message.
    quitPosted_ = false;
}

int64_t MessageQueue::NextWake() const {
    int64_t next = script_.empty() ? kNever : script_.begin()->first;
    // A timer owed a tick counts as due now, though its due time already points to a later expiry.
    for (const auto& [client, timer] : timers_) next = std::min(next, timer.pending ? clock_.Now() : timer.due);
    return next;
}

bool MessageQueue::MessageWaiting() const {
    if (quitPosted_) return true;
    if (NextWake() <= clock_.Now()) return true;
    // Paints have no time of their own, so NextWake does not know of them and they are asked for
    // separately.
    return desktop_.PaintWaiting();
}

void MessageQueue::CountMessage() {
    // The count belongs to one clock reading and starts again once the clock has moved.
    if (lastMessageAt_ != clock_.Now()) {
        lastMessageAt_ = clock_.Now();
        sameInstantMessages_ = 0;
    }
    if (++sameInstantMessages_ > kMaxMessagesPerInstant) throw Stopped{clock_.Now()};
}

bool MessageQueue::DeliverScript() {
    if (script_.empty() || script_.begin()->first > clock_.Now()) return false;
    // Taken out and erased before it runs: the action may script more or handle messages itself,
    // and would otherwise be found again.
    auto action = std::move(script_.begin()->second);
    script_.erase(script_.begin());
    if (action) action();
    return true;
}

bool MessageQueue::DeliverPaint() {
    WindowState* window = desktop_.WaitingForPaint();
    if (!window) return false;
    pixels_.Paint(*window);
    return true;
}

bool MessageQueue::DeliverTimer() {
    const int64_t now = clock_.Now();
    auto chosen = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        const Timer& t = it->second;
        if (!t.pending && t.due > now) continue;
        if (chosen == timers_.end()) {
            chosen = it;
            continue;
        }
        const Timer& best = chosen->second;
        // The earliest expiry wins, an owed tick counting as now: at 100, a timer due at 90 goes
        // before a pending one. Equal times go to the lower order, the timer that was set up
        // first.
        const int64_t mine = t.pending ? now : t.due, theirs = best.pending ? now : best.due;
        if (mine < theirs || (mine == theirs && t.order < best.order)) chosen = it;
    }
    if (chosen == timers_.end()) return false;

    vcl::TimerClient* client = chosen->first;
    Timer& timer = chosen->second;
    // Kept for after the tick, which may kill or reset this timer; the reference may be dead by
    // then, so the timer is looked up again.
    const uint64_t generation = timer.generation;
    timer.pending = false;
    timer.due = NextOnGrid(timer.due, timer.interval, now);
    client->Tick();

    // Expiries that fell while the tick ran add up to one more tick at most.
    auto after = timers_.find(client);
    // A timer reset during its tick has a new generation and is left alone, as its grid has just
    // begun.
    if (after != timers_.end() && after->second.generation == generation && after->second.due <= clock_.Now()) {
        after->second.pending = true;
        // Interval 50, fired at 100, next due 150: if the tick lasts until 260, the expiries at
        // 150, 200 and 250 become one owed tick and due moves to 300.
        after->second.due = NextOnGrid(after->second.due, after->second.interval, clock_.Now());
    }
    return true;
}

vcl::MessageResult MessageQueue::HandleMessage(bool wait) {
    for (;;) {
        if (quitPosted_) {
            // Cleared as it is reported, so one PostQuit gives one Quit.
            quitPosted_ = false;
            return vcl::MessageResult::Quit;
        }
        if (MessageWaiting()) CountMessage();
        // Stops at the first that delivers, which sets the order: script, then paint, then timer.
        if (DeliverScript() || DeliverPaint() || DeliverTimer()) return vcl::MessageResult::Handled;
        if (!wait) {
            clock_.AdvanceTo(clock_.Now() + std::max<int64_t>(setup_.pollCostMs, 0));
            return vcl::MessageResult::None;
        }
        const int64_t next = NextWake();
        // No script entry and no timer is left, so waiting could not end.
        if (next == kNever) throw Stopped{clock_.Now()};
        clock_.AdvanceTo(next);
    }
}

void MessageQueue::WaitMessage(uint32_t timeoutMs) {
    if (MessageWaiting()) return;
    // UINT32_MAX means no time limit, as INFINITE does on Windows.
    int64_t target = timeoutMs == UINT32_MAX ? kNever : clock_.Now() + timeoutMs;
    // Whichever comes first: at 100 with a timeout of 50 and a timer due at 120, the clock moves
    // to 120.
    target = std::min(target, NextWake());
    if (target == kNever) throw Stopped{clock_.Now()};
    clock_.AdvanceTo(target);
}

void MessageQueue::SetTimer(vcl::TimerClient* timer, uint32_t intervalMs) {
    if (!timer) return;
    if (intervalMs == 0) {
        KillTimer(timer);
        return;
    }
    Timer& state = timers_[timer];
    // Zero marks an entry just made by the line above. A timer set again keeps its order, and so
    // its place among timers due together.
    if (state.order == 0) state.order = handles_.Next();
    state.interval = intervalMs;
    state.due = clock_.Now() + intervalMs;
    state.pending = false;
    // Tells DeliverTimer, if this is called from within the tick, that the timer was set anew.
    state.generation = handles_.Next();
}

}  // namespace headless
