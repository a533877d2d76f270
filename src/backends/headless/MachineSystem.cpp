#include "backends/headless/MachineSystem.h"

#include <utility>

#include "backends/posix/BackgroundThread.h"

namespace headless {

namespace {

// Runs where it is waited for; dropped unwaited, it never runs.
class WorkWhenWaited : public vcl::BackgroundWork {
public:
    explicit WorkWhenWaited(std::function<void()> work) : work_(std::move(work)) {}
    void Wait() override {
        std::function<void()> work = std::move(work_);
        work_ = nullptr;
        if (work) work();
    }

private:
    std::function<void()> work_;
};

}  // namespace

vcl::ElevatedRun MachineSystem::RunElevated(const std::string& parameters) {
    record_.elevationRequests.push_back({setup_.exePath, parameters, setup_.currentDirectory});
    if (!setup_.elevation) return {vcl::ElevatedRun::NotStarted, 0, "no elevation on this machine"};
    return setup_.elevation(record_.elevationRequests.back());
}

bool MachineSystem::SetScreenSaveActive(bool active) {
    record_.screenSaveActive = active ? 1 : 0;
    return true;
}

std::unique_ptr<vcl::BackgroundWork> MachineSystem::RunInBackground(std::function<void()> work) {
    ++record_.backgroundStarted;
    auto counted = [this, work = std::move(work)] {
        work();
        ++record_.backgroundRun;
    };
    switch (setup_.background) {
        case Background::AtOnce:
            return vcl::SystemServices::RunInBackground(std::move(counted));
        case Background::OnThread:
            return posix::RunOnThread(std::move(counted));
        case Background::WhenWaited:
            break;
    }
    return std::make_unique<WorkWhenWaited>(std::move(counted));
}

}  // namespace headless
