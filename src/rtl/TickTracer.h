// The tick trace's hooks, as each backend calls them: switched on, they
// keep a TickRecord on the backend's clock and hand each finished line to
// the backend's writer; switched off, every hook is one test of a flag.
// A backend that tells when a paint is on the screen calls Painted, and the
// line waits for it; for one that does not, the line is written at the
// tick's end.
#pragma once

#include <cstdint>
#include <string>

#include "rtl/TickRecord.h"

namespace rtl {

class TickTracer {
public:
    using Clock = double (*)();
    using Writer = void (*)(const std::string& line);

    TickTracer(bool on, Clock clock, Writer write, bool tellsPaint)
        : on_(on), tellsPaint_(tellsPaint), write_(write), record_(clock) {}

    bool On() const { return on_; }
    void TickBegins() {
        if (on_) Write(record_.Begin());
    }
    void TickEnds() {
        if (!on_) return;
        record_.End();
        if (!tellsPaint_) Write(record_.Unshown());
    }
    void DrawsWipe(const std::string& name) {
        if (on_) record_.DrawsWipe(name);
    }
    void LineBegins() {
        if (on_) record_.LineBegins();
    }
    void LineEnds() {
        if (on_) record_.LineEnds();
    }
    void PauseBegins(uint32_t ms) {
        if (on_) record_.PauseBegins(ms);
    }
    void PauseSynced() {
        if (on_) record_.PauseSynced();
    }
    void PauseEnds() {
        if (on_) record_.PauseEnds();
    }
    // The caller has made sure that the paint is on the screen.
    void Painted() {
        if (on_) Write(record_.Shown());
    }

private:
    void Write(const std::string& line) {
        if (!line.empty()) write_(line);
    }

    const bool on_, tellsPaint_;
    const Writer write_;
    TickRecord record_;
};

}  // namespace rtl
