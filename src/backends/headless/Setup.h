// What a test sets on the headless machine, before a run or from an action
// inside one: the machine's configuration, which its platform reads.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "vcl/SystemServices.h"
#include "vcl/Windowing.h"

namespace headless {

// A start of the program with an administrator's rights, as asked for.
struct ElevationRequest {
    std::string program, parameters, currentDirectory;
};

// The folder chooser as the program opened it.
struct FolderRequest {
    vcl::HWND owner;
    std::string title, start;
    int64_t at;
};

// When work that the program hands off the GUI thread (RunInBackground)
// runs: where the program waits for it, at once where it is handed off, or
// on a thread of its own. Work dropped before it ran never runs.
enum class Background { WhenWaited, AtOnce, OnThread };

struct Setup {
    std::string exePath = "C:\\WINDOWS\\zarp.scr";
    std::string windowsDirectory = "C:\\WINDOWS";
    std::string currentDirectory = "C:\\TEMP";
    int dpi = 96;  // of the screen, where forms are made

    // Rights: whether the process runs elevated, and what a start of the
    // program with an administrator's rights gives (the test plays the
    // user's answer and that run).
    bool elevated = false;
    std::function<vcl::ElevatedRun(const ElevationRequest&)> elevation;

    // Paths whose reading or writing fails as if access were denied.
    std::set<std::string> unreadable;
    std::set<std::string> unwritableFolders;  // nothing can be created below these
    // Paths whose listing or reading never comes back while the machine
    // lives (a share that stopped answering); they fail once it ends. Work
    // that touches them must run on threads (Background::OnThread).
    std::set<std::string> unanswering;
    // Folders whose listing throws std::bad_alloc, as memory running out
    // on the listing's thread would.
    std::set<std::string> listingThrows;
    std::set<std::string> deniedKeys;         // exist or not, cannot be opened or created
    // Files and folders with the hidden attribute: on Windows a name's
    // leading dot hides nothing, the attribute does.
    std::set<std::string> hidden;
    // The user's local application data, %LOCALAPPDATA%: the program's
    // cache folder is "zarp" in it.
    std::string localAppData = "C:\\Users\\user\\AppData\\Local";
    // The system's random numbers start here, so that a run can be repeated.
    uint64_t randomSeed = 1;

    // Virtual time that a look into the queue costs when it finds nothing
    // (HandleMessage without wait), so that polling loops move on.
    int64_t pollCostMs = 1;
    Background background = Background::WhenWaited;
    bool recordLines = true;  // lines can be many; tests of pixels may turn it off
    // false: the windowing grants a finer timer without asking the system
    // for one, as a backend would that leaves BeginTimerPeriod alone; its
    // pauses then end on the default tick.
    bool asksForFinerTimer = true;

    // The user's answer to the folder chooser: the folder chosen, or nullopt
    // for a cancel; without an answer every request is cancelled.
    std::function<std::optional<std::string>(const FolderRequest&)> folderChooser;

    // Runs when a run is stopped, before the process's windows are gone
    // (also in the middle of a handler, where no scripted action can run).
    std::function<void()> atStop;
};

}  // namespace headless
