// The marker of a live instance on a POSIX system: an abstract-namespace
// unix socket bound to the marker's name. The name vanishes with the
// socket, so a crashed or killed holder never leaves a stale marker behind.
#pragma once

#include <string>

namespace posix {

enum class Claim { Held, HeldElsewhere, Failed };

// Binds a socket to the name; Held gives its descriptor in fd, to close when
// the marker is to go (it goes with the process anyway).
Claim ClaimMarker(const std::string& name, int& fd);

}  // namespace posix
