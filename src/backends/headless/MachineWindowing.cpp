/*
 * Carries out the windowing calls that leave a trace: pauses, timer periods, message boxes, wipes
 * and folder choices. Each stamps its entry with the clock's time, so the record can be read as
 * one sequence. Nothing is put on a screen, and the boxes return at once.
 */
#include "backends/headless/MachineWindowing.h"

namespace headless {

// As on Windows, a pause ends on a tick of the process's timer: see Clock.
void MachineWindowing::Sleep(uint32_t ms) {
    // Read before the pause moves the clock, so the entry carries the time the pause began; ms is
    // what was asked for, lastedUs what it took.
    const int64_t start = clock_.Now();
    TraceEntry entry = MakeEntry(TraceEntry::Sleep, start);
    entry.lastedUs = clock_.Pause(ms);
    entry.ms = ms;
    record_.trace.push_back(entry);
}

bool MachineWindowing::BeginTimerPeriod(uint32_t ms) {
    // Without the finer timer the base class answers, the clock keeps its tick and nothing is
    // traced.
    if (!setup_.asksForFinerTimer) return vcl::Windowing::BeginTimerPeriod(ms);
    if (!clock_.BeginTimerPeriod(ms)) return false;
    TraceEntry entry = MakeEntry(TraceEntry::TimerBegin, clock_.Now());
    entry.ms = ms;
    record_.trace.push_back(entry);
    return true;
}

void MachineWindowing::EndTimerPeriod(uint32_t ms) {
    // An end the clock does not accept is left out of the trace.
    if (!setup_.asksForFinerTimer || !clock_.EndTimerPeriod(ms)) return;
    TraceEntry entry = MakeEntry(TraceEntry::TimerEnd, clock_.Now());
    entry.ms = ms;
    record_.trace.push_back(entry);
}

void MachineWindowing::MessageBox(vcl::HWND owner, const std::string& text, const std::string& caption,
                                  uint32_t flags) {
    // The full box is kept here, with an empty last field for ReportException's detail; the trace
    // entry below has only time, owner and text.
    record_.boxes.push_back({owner, text, caption, flags, clock_.Now(), {}});
    TraceEntry entry = MakeEntry(TraceEntry::Box, clock_.Now(), owner);
    entry.text = text;
    record_.trace.push_back(entry);
}

void MachineWindowing::DrawsWipe(const std::string& name) {
    TraceEntry entry = MakeEntry(TraceEntry::Wipe, clock_.Now());
    entry.text = name;
    record_.trace.push_back(entry);
}

// The chooser is modal: while the test's answer runs, nothing else reaches
// the program.
std::optional<std::string> MachineWindowing::ChooseFolder(vcl::HWND owner, const std::string& title,
                                                          const std::string& start) {
    record_.folderRequests.push_back({owner, title, start, clock_.Now()});
    // With no chooser in the setup the answer is nullopt, yet the request is already on record.
    return setup_.folderChooser ? setup_.folderChooser(record_.folderRequests.back()) : std::nullopt;
}

void MachineWindowing::ReportException(vcl::HWND owner, const std::string& text, const std::string& caption,
                                       uint32_t flags, const std::string& detail) {
    MessageBox(owner, text, caption, flags);
    // Relies on MessageBox having just added its box at the end of the list; nothing may add
    // another in between.
    record_.boxes.back().detail = detail;
}

}  // namespace headless
