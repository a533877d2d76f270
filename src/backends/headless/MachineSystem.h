// The headless machine's half of the platform that is the system:
// vcl::SystemServices over the machine's disk, settings store and
// semaphores, as Windows answers.
#pragma once

#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "backends/headless/Disk.h"
#include "backends/headless/Record.h"
#include "backends/headless/Semaphores.h"
#include "backends/headless/SettingsStore.h"
#include "backends/headless/Setup.h"
#include "rtl/LongPath.h"
#include "vcl/SystemServices.h"

namespace headless {

// Thrown by ExitProcess; ends Machine::Run.
struct Exited {
    // What the program passed to ExitProcess, carried to the place that catches it.
    int code;
};

// Most calls go straight to the disk, settings store or semaphores. What the class adds is the
// record of what the program changed or asked for, and the state those parts do not hold:
// arguments, locks, random numbers and threads left behind. It keeps references to its setup,
// record and parts, which must outlive it.
class MachineSystem : public vcl::SystemServices {
public:
    MachineSystem(const Setup& setup, Record& record, Disk& disk, SettingsStore& settings, Semaphores& semaphores)
        : setup_(setup), record_(record), disk_(disk), settings_(settings), semaphores_(semaphores) {}

    // The process's command line as Windows gives it: the quoted program
    // path, then the arguments it was started with.
    std::string CommandLine() const { return "\"" + setup_.exePath + "\" " + arguments_; }
    // Replaces the arguments of the previous start. Locks, the random sequence and threads left
    // behind carry over from one start to the next.
    void StartProcess(const std::string& arguments) { arguments_ = arguments; }

    // Parsed afresh from the text at each call, so it follows the latest StartProcess.
    rtl::CommandLine Parameters() override { return rtl::CommandLine(CommandLine()); }
    std::string ModuleFileName() override { return setup_.exePath; }
    uintptr_t ModuleBase() override { return 0x00400000; }
    // Unlike the Windows call, this unwinds the stack: destructors run on the way out, and a
    // catch-all handler in between would hold the exit up.
    [[noreturn]] void ExitProcess(int code) override { throw Exited{code}; }
    char PathDelimiter() override { return '\\'; }
    bool IsElevated() override { return setup_.elevated; }
    vcl::ElevatedRun RunElevated(const std::string& parameters) override;
    std::string WindowsDirectory() override { return setup_.windowsDirectory; }
    // As Windows: a folder too long to be a current directory.
    bool FolderCanBeCurrent(const std::string& folder) override { return rtl::FitsCurrentDirectory(folder); }
    vcl::HANDLE CreateSemaphore(const std::string& name, bool& alreadyExists) override {
        return semaphores_.Create(name, alreadyExists);
    }
    // Reaches semaphores only; registry keys are closed by RegCloseKey and file locks by
    // UnlockFile.
    void CloseHandle(vcl::HANDLE handle) override { semaphores_.Close(handle); }
    bool ReadFile(const std::string& path, std::string& bytes) override { return disk_.ReadFile(path, bytes); }
    bool FileExists(const std::string& path) override { return disk_.FileExists(path); }
    bool CreateDirectory(const std::string& path) override { return disk_.CreateDirectory(path); }
    bool CopyFile(const std::string& from, const std::string& to, bool failIfExists) override {
        return disk_.CopyFile(from, to, failIfExists);
    }
    bool WriteProfileString(const std::string& section, const std::string& key, const std::string& value,
                            const std::string& file) override {
        return disk_.WriteProfileString(section, key, value, file);
    }
    bool SetScreenSaveActive(bool active) override;
    bool RegOpenKey(const std::string& key, bool canCreate, vcl::HANDLE& hkey) override {
        return settings_.Open(key, canCreate, hkey);
    }
    bool RegQueryValue(vcl::HANDLE hkey, const std::string& name, uint32_t& type, std::string& data) override {
        return settings_.Query(hkey, name, type, data);
    }
    bool RegDeleteValue(vcl::HANDLE hkey, const std::string& name) override {
        // The change is recorded only once the store has accepted it, so a failed delete leaves no
        // entry.
        if (!settings_.Delete(hkey, name)) return false;
        // Stored under the key's name, not its handle, so the entry still makes sense after the
        // key is closed. The true marks a deletion, which has type 0 and no data.
        record_.settingsChanges.push_back({settings_.KeyName(hkey), name, true, 0, {}});
        return true;
    }
    bool RegSetValue(vcl::HANDLE hkey, const std::string& name, uint32_t type, const std::string& data) override {
        if (!settings_.Set(hkey, name, type, data)) return false;
        // Goes into the same list as deletions, so the list shows sets and deletes in the order
        // they took effect.
        record_.settingsChanges.push_back({settings_.KeyName(hkey), name, false, type, data});
        return true;
    }
    void RegCloseKey(vcl::HANDLE hkey) override { settings_.Close(hkey); }
    bool ListFolder(const std::string& folder, vcl::FileIdentity& identity,
                    std::vector<vcl::FolderEntry>& entries) override {
        return disk_.ListFolder(folder, identity, entries);
    }
    std::string CacheFolder() override;
    // Returns 0 when the file is already locked, also when this same program holds it; the caller
    // gets no wait and no retry.
    vcl::HANDLE LockFile(const std::string& path) override;
    void UnlockFile(vcl::HANDLE lock) override;
    bool ReadFilePart(const std::string& path, uint64_t offset, size_t maxBytes, std::string& bytes) override {
        return disk_.ReadFilePart(path, offset, maxBytes, bytes);
    }
    bool AppendToFile(const std::string& path, const std::string& bytes) override {
        return disk_.AppendToFile(path, bytes);
    }
    bool ReplaceFile(const std::string& path, const std::string& bytes) override {
        return disk_.ReplaceFile(path, bytes);
    }
    // Drawn from a generator seeded by the setup, so runs with the same seed and the same calls
    // see the same numbers.
    uint64_t Random() override { return random_(); }
    void Note(const std::string& line) override { record_.notes.push_back(line); }
    std::unique_ptr<vcl::BackgroundWork> RunInBackground(std::function<void()> work) override;
    // As RunInBackground; on threads, those left behind are the machine's
    // until it ends (JoinLeftBehind).
    std::unique_ptr<vcl::BackgroundWork> RunAbandonable(std::function<void()> work) override;
    // Stays true until JoinLeftBehind, even if the threads have finished their work by then.
    bool LeftBehind() const { return !leftBehind_.empty(); }
    // Must run before this object goes: destroying a std::thread that is still joinable ends the
    // whole test process, and the counted work writes to the record through this object.
    void JoinLeftBehind();

private:
    std::function<void()> Counted(std::function<void()> work);

    const Setup& setup_;
    Record& record_;
    Disk& disk_;
    SettingsStore& settings_;
    Semaphores& semaphores_;
    std::string arguments_;
    // Its initializer reads setup_, so it must stay declared below it.
    std::mt19937_64 random_{setup_.randomSeed};
    std::set<std::string> locked_;  // the files locked, their paths upper-cased
    // Lock handle to upper-cased path. Holds the same names as locked_, which answers whether a
    // path is taken; LockFile and UnlockFile must change both together.
    std::map<vcl::HANDLE, std::string> locks_;
    // Only counts up, so a handle once released is not given to a later lock.
    vcl::HANDLE lastLock_ = 0;
    std::vector<std::thread> leftBehind_;
};

}  // namespace headless
