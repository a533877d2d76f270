/*
 * Claims a name by binding a unix socket to it: bind both tests and takes the name, leaving no gap
 * in which two processes could each get it.
 */
#include "backends/posix/InstanceMarker.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>

namespace posix {

Claim ClaimMarker(const std::string& name, int& fd) {
    fd = -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.empty() || name.size() + 1 > sizeof address.sun_path) return Claim::Failed;
    // Abstract namespace: the leading NUL.
    std::copy(name.begin(), name.end(), address.sun_path + 1);
    int socketFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socketFd < 0) return Claim::Failed;
    // An abstract name is as long as the length says: a name of 5 bytes counts 6 with the leading
    // NUL.
    auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (bind(socketFd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        // Saved because close may change errno.
        const int error = errno;
        close(socketFd);
        return error == EADDRINUSE ? Claim::HeldElsewhere : Claim::Failed;
    }
    fd = socketFd;
    return Claim::Held;
}

}  // namespace posix
