#include "backends/posix/BackgroundThread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <utility>

namespace posix {

namespace {

constexpr int kBackgroundNice = 10;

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

// Whether the work has run, shared by the thread and the handle, so that
// either may go first.
struct Finish {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;

    void Set() {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        changed.notify_all();
    }
};

class AbandonableWork : public vcl::BackgroundWork {
public:
    explicit AbandonableWork(std::shared_ptr<Finish> finish) : finish_(std::move(finish)) {}
    void Wait() override {
        std::unique_lock<std::mutex> lock(finish_->mutex);
        finish_->changed.wait(lock, [this] { return finish_->done; });
    }
    bool WaitFor(uint32_t ms) override {
        std::unique_lock<std::mutex> lock(finish_->mutex);
        return finish_->changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return finish_->done; });
    }

private:
    std::shared_ptr<Finish> finish_;
};

// The calling thread, and the threads it starts (a decoder's own), run
// below the GUI thread: on two cores, a photo decoded ahead must not hold
// up the slide's paint. Linux keeps a nice value per thread and hands it
// on to the threads that one starts.
void RunBelowTheShow() { setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), kBackgroundNice); }

}  // namespace

std::unique_ptr<vcl::BackgroundWork> RunOnThread(std::function<void()> work) {
    return std::make_unique<ThreadWork>(std::move(work));
}

std::unique_ptr<vcl::BackgroundWork> RunAbandonableThread(std::function<void()> work,
                                                          const std::function<void(std::thread)>& keep, bool below) {
    auto finish = std::make_shared<Finish>();
    // What the work holds goes before it is seen done: a waiter then frees
    // it after the work, never beside it.
    auto run = [finish, work = std::move(work)]() mutable {
        std::exchange(work, nullptr)();
        finish->Set();
    };
    try {
        std::thread thread([run, below]() mutable {
            if (below) RunBelowTheShow();
            run();
        });
        if (keep)
            keep(std::move(thread));
        else
            thread.detach();
    } catch (const std::system_error&) {
        run();
    }
    return std::make_unique<AbandonableWork>(std::move(finish));
}

}  // namespace posix
