/*
 * Implements the system services that need more than a call passed on: elevation, the cache
 * folder, file locks and background work. Both background entry points wrap the work in Counted,
 * and the setup then decides whether it runs at once, on a thread or when waited for. What the
 * program asked for goes into the shared record as it happens.
 */
#include "backends/headless/MachineSystem.h"

#include <utility>
#include <vector>

#include "rtl/SysUtils.h"

#include "backends/posix/BackgroundThread.h"

namespace headless {

namespace {

// Runs where it is waited for; dropped unwaited, it never runs.
class WorkWhenWaited : public vcl::BackgroundWork {
public:
    explicit WorkWhenWaited(std::function<void()> work) : work_(std::move(work)) {}
    void Wait() override {
        // Taken out and nulled before the call, since a moved-from function is left in an
        // unspecified state; a second Wait, even from within the work, finds nothing to run.
        std::function<void()> work = std::move(work_);
        work_ = nullptr;
        if (work) work();
    }

private:
    std::function<void()> work_;
};

}  // namespace

vcl::ElevatedRun MachineSystem::RunElevated(const std::string& parameters) {
    // Recorded before the check, so a request the machine cannot serve is on record too.
    record_.elevationRequests.push_back({setup_.exePath, parameters, setup_.currentDirectory});
    if (!setup_.elevation) return {vcl::ElevatedRun::NotStarted, 0, "no elevation on this machine"};
    return setup_.elevation(record_.elevationRequests.back());
}

bool MachineSystem::SetScreenSaveActive(bool active) {
    record_.screenSaveActive = active ? 1 : 0;
    return true;
}

// %LOCALAPPDATA%\zarp, made when missing.
std::string MachineSystem::CacheFolder() {
    const std::string folder = setup_.localAppData + "\\zarp";
    disk_.CreateDirectory(folder);
    // Asks for the folder itself instead of relying on CreateDirectory's answer; an empty string
    // means there is no cache folder.
    return disk_.FolderExists(folder) ? folder : "";
}

// One program runs at a time here, so a lock held is a lock never given
// back: taking it again fails rather than waiting for ever.
vcl::HANDLE MachineSystem::LockFile(const std::string& path) {
    // Upper-cased so that two spellings such as C:\a.lck and C:\A.LCK contend for one lock.
    const std::string name = rtl::UpperCase(path);
    if (!locked_.insert(name).second) return 0;
    if (!disk_.FileExists(path)) disk_.AppendToFile(path, "");
    // Incremented before use, so the first lock is 1 and 0 stays free to mean failure.
    locks_[++lastLock_] = name;
    ++record_.locksHeld;
    return lastLock_;
}

void MachineSystem::UnlockFile(vcl::HANDLE lock) {
    auto it = locks_.find(lock);
    if (it == locks_.end()) return;
    // The name is read from the entry, so it must go before the entry itself is erased.
    locked_.erase(it->second);
    locks_.erase(it);
    --record_.locksHeld;
}

// Counts a start when the work is handed over and a run only after it returns; work dropped
// unwaited, or ended by an exception, leaves the two counts apart.
std::function<void()> MachineSystem::Counted(std::function<void()> work) {
    ++record_.backgroundStarted;
    return [this, work = std::move(work)] {
        work();
        ++record_.backgroundRun;
    };
}

std::unique_ptr<vcl::BackgroundWork> MachineSystem::RunAbandonable(std::function<void()> work) {
    // RunInBackground does its own counting, so the work is passed on uncounted here.
    if (setup_.background != Background::OnThread) return RunInBackground(std::move(work));
    return posix::RunAbandonableThread(Counted(std::move(work)),
                                       [this](std::thread thread) { leftBehind_.push_back(std::move(thread)); });
}

void MachineSystem::JoinLeftBehind() {
    for (std::thread& thread : leftBehind_) thread.join();
    leftBehind_.clear();
}

std::unique_ptr<vcl::BackgroundWork> MachineSystem::RunInBackground(std::function<void()> work) {
    auto counted = Counted(std::move(work));
    switch (setup_.background) {
        case Background::AtOnce:
            // Named with its class to reach the base version; a plain call would come back to this
            // override without end.
            return vcl::SystemServices::RunInBackground(std::move(counted));
        case Background::OnThread:
            return posix::RunOnThread(std::move(counted));
        case Background::WhenWaited:
            break;
    }
    return std::make_unique<WorkWhenWaited>(std::move(counted));
}

}  // namespace headless
