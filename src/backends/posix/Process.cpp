#include "backends/posix/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#ifdef __linux__
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "backends/posix/Files.h"

namespace posix {

namespace {

int stopPipe[2] = {-1, -1};

void OnStopSignal(int) {
    const int saved = errno;
    if (write(stopPipe[1], "x", 1) < 0) {
        // the pipe is full: a stop is pending already
    }
    errno = saved;
}

}  // namespace

std::string ExecutablePath(const char* argv0) {
    std::error_code error;
    std::string self = std::filesystem::canonical("/proc/self/exe", error).string();
    if (error) self.clear();
    std::string started = argv0 ? argv0 : "";
    if (started.find('/') == std::string::npos) return self;
    std::filesystem::path path(started);
    if (path.is_relative()) path = std::filesystem::current_path(error) / path;
    std::string candidate = path.lexically_normal().string();
    if (self.empty() || SameFile(candidate, "/proc/self/exe")) return candidate;
    return self;
}

void EndProcess(int code) {
    std::fflush(nullptr);
    _exit(code);
}

// A wipe pauses a hundred times for 7 to 30 ms, and each pause is to end on
// time also on a busy machine: the thread's wake-ups get no leeway (the
// kernel's default is 50 us each), and its time slice is short, so that a
// wake-up takes the CPU from a busy program at once where the scheduler
// honours a slice of a thread's own (Linux 6.12 on; elsewhere it is ignored
// or refused, and nothing else changes).
void WakeOnTime() {
#ifdef __linux__
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    struct {  // the kernel's struct sched_attr, first version
        uint32_t size, policy;
        uint64_t flags;
        int32_t nice;
        uint32_t priority;
        uint64_t runtime, deadline, period;
    } attr{};
    attr.size = sizeof attr;
    attr.policy = SCHED_OTHER;
    attr.nice = getpriority(PRIO_PROCESS, 0);
    attr.runtime = 300'000;  // ns: under the default slice of 0.75 ms or more
    syscall(SYS_sched_setattr, 0, &attr, 0U);
#endif
}

int StopSignalPipe() {
    if (stopPipe[0] >= 0) return stopPipe[0];
    if (pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return sigaction(SIGTERM, &action, nullptr) == 0 ? stopPipe[0] : -1;
}

void DrainStopSignals(int pipe) {
    char drained[64];
    while (read(pipe, drained, sizeof drained) > 0) {
    }
}

}  // namespace posix
