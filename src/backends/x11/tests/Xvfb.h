// Starts a private Xvfb for a test and tells its display name.
#pragma once

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <string>

namespace xvfb {

// Starts Xvfb at 800 x 600 on a free display; sets pid and returns ":N",
// or "" when the server did not come up.
inline std::string Start(pid_t& pid) {
    int ready[2];
    if (pipe(ready) != 0) return "";
    pid = fork();
    if (pid < 0) return "";
    if (pid == 0) {
        close(ready[0]);
        prctl(PR_SET_PDEATHSIG, SIGTERM);  // no server outlives a test run that was cut short
        const std::string fd = std::to_string(ready[1]);
        execl(ZARP_XVFB, "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ready[1]);
    std::string number;
    char c;
    while (read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    close(ready[0]);
    return number.empty() ? "" : ":" + number;
}

}  // namespace xvfb
