// Starts a private X server for a test and tells its display name: Xvfb,
// or Xorg with the dummy driver where a test needs several monitors.
#pragma once

#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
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

// Keeps a display's number from other servers while it lives, taken once
// the display's own server has been killed: it holds the socket name that
// a server of that number listens on, so a server that picks a free number
// passes over it. A program that was on the display holds its instance
// marker, named after the display, until it notices the server gone; a
// server that took the number in the meantime would show its programs a
// second instance.
class NumberKept {
public:
    explicit NumberKept(const std::string& display) : socket_(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        const std::string name = "/tmp/.X11-unix/X" + display.substr(1);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::copy(name.begin(), name.end(), address.sun_path + 1);  // the abstract name, after a NUL
        if (socket_ >= 0)
            bind(socket_, reinterpret_cast<sockaddr*>(&address), socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size()));
    }
    ~NumberKept() {
        if (socket_ >= 0) close(socket_);
    }
    NumberKept(const NumberKept&) = delete;
    NumberKept& operator=(const NumberKept&) = delete;

private:
    int socket_;
};

// Xvfb at 800 x 600.
inline std::string Start(pid_t& pid) {
    return StartServer(pid, {ZARP_XVFB, "-screen", "0", "800x600x24", "-nolisten", "tcp"});
}

}  // namespace xvfb
