#include "backends/posix/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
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
