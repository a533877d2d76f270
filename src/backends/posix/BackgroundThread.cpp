#include "backends/posix/BackgroundThread.h"

#include <thread>
#include <utility>

namespace posix {

namespace {

class ThreadWork : public vcl::BackgroundWork {
public:
    explicit ThreadWork(std::function<void()> work) : thread_(std::move(work)) {}
    ~ThreadWork() override { Wait(); }
    void Wait() override {
        if (thread_.joinable()) thread_.join();
    }

private:
    std::thread thread_;
};

}  // namespace

std::unique_ptr<vcl::BackgroundWork> RunOnThread(std::function<void()> work) {
    return std::make_unique<ThreadWork>(std::move(work));
}

}  // namespace posix
