// Starts a private X server for a test and tells its display name: Xvfb,
// or Xorg with the dummy driver where a test needs several monitors.
#pragma once

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace xvfb {

// Starts the server (its path and arguments) on a free display that it
// picks itself; sets pid and returns ":N", or "" when it did not come up.
inline std::string StartServer(pid_t& pid, std::vector<std::string> args) {
    int ready[2];
    if (pipe(ready) != 0) return "";
    args.push_back("-displayfd");
    args.push_back(std::to_string(ready[1]));
    pid = fork();
    if (pid < 0) return "";
    if (pid == 0) {
        close(ready[0]);
        prctl(PR_SET_PDEATHSIG, SIGTERM);  // no server outlives a test run that was cut short
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(ready[1]);
    std::string number;
    char c;
    while (read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    close(ready[0]);
    return number.empty() ? "" : ":" + number;
}

// Keeps a display's number from other servers while it lives, once the
// display's own server is killed: the server's lock file is made to name
// this process. A program that was on the display holds its instance marker,
// named after the display, until it notices the server gone; a server that
// took the number in the meantime would show its programs a second instance.
class NumberKept {
public:
    explicit NumberKept(const std::string& display) : lock_("/tmp/.X" + display.substr(1) + "-lock") {
        const std::string kept = lock_ + ".kept";
        if (FILE* file = std::fopen(kept.c_str(), "w")) {
            std::fprintf(file, "%10d\n", int(getpid()));  // as servers write it
            std::fclose(file);
            std::rename(kept.c_str(), lock_.c_str());
        }
    }
    ~NumberKept() { std::remove(lock_.c_str()); }
    NumberKept(const NumberKept&) = delete;
    NumberKept& operator=(const NumberKept&) = delete;

private:
    std::string lock_;
};

// Xvfb at 800 x 600.
inline std::string Start(pid_t& pid) {
    return StartServer(pid, {ZARP_XVFB, "-screen", "0", "800x600x24", "-nolisten", "tcp"});
}

}  // namespace xvfb
