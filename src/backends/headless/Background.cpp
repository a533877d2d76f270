// Work off the GUI thread, run when the test says (Machine::background).
#include "backends/headless/Machine.h"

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

std::unique_ptr<vcl::BackgroundWork> Machine::RunInBackground(std::function<void()> work) {
    ++backgroundStarted;
    auto counted = [this, work = std::move(work)] {
        work();
        ++backgroundRun;
    };
    switch (background) {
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
