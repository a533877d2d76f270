// What the program did on the headless machine that a test reads back:
// written by the machine's platform as the program calls it.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "backends/headless/Setup.h"
#include "vcl/Windowing.h"

namespace headless {

struct MessageBoxRecord {
    vcl::HWND owner;
    std::string text;
    std::string caption;
    uint32_t flags;
    int64_t at;
    std::string detail;  // what an exception's report handed on beside the text
};

// What the program did, in order, with the virtual time.
struct TraceEntry {
    enum Kind { Line, Sleep, Paint, CopyRect, Text, Box, TimerBegin, TimerEnd, Wipe } kind;
    int64_t at = 0;
    vcl::HWND window = 0;     // Line, Paint, Text: the window drawn on
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // Line: the segment; Text: x0,y0
    uint32_t ms = 0;          // Sleep: asked for; TimerBegin, TimerEnd: the period
    int64_t lastedUs = 0;     // Sleep: how long it lasted, in microseconds
    std::string text;         // Text, Box; Wipe: the name of the wipe a tick draws
};

inline TraceEntry MakeEntry(TraceEntry::Kind kind, int64_t at, vcl::HWND window = 0) {
    TraceEntry entry;
    entry.kind = kind;
    entry.at = at;
    entry.window = window;
    return entry;
}

// A value the program stored or deleted.
struct SettingsChange {
    std::string key, name;  // the key lower-cased, the name as the program wrote it
    bool deleted = false;
    uint32_t type = 0;  // of a stored value
    std::string data;
};

struct Record {
    std::vector<MessageBoxRecord> boxes;
    std::vector<TraceEntry> trace;
    int cursorCount = 0;          // the display count: < 0 means hidden
    int screenSaveActive = -1;    // last SetScreenSaveActive, -1 if never
    int screenSaverRequests = 0;  // SC_SCREENSAVE commands that reached the default handling
    // Of each scripted WM_SYSCOMMAND, the window's result, or nullopt when
    // it went to the default handling.
    std::vector<std::optional<intptr_t>> sysCommandResults;
    std::vector<ElevationRequest> elevationRequests;  // every one, in order
    std::vector<SettingsChange> settingsChanges;      // every value stored or deleted, in order
    std::vector<FolderRequest> folderRequests;        // every folder chooser opened, in order
    std::vector<std::string> notes;     // the program's lines about its show (Note), in order
    int locksHeld = 0;                  // file locks taken and not given back
    int backgroundStarted = 0;          // pieces of work handed off so far
    std::atomic<int> backgroundRun{0};  // of them, those that ran
};

}  // namespace headless
