// What a Linux program answers when it is started from a terminal to be
// asked about rather than run: its usage and its version.
#pragma once

#include <optional>

namespace x11 {

// A first argument "--help" or "-h" prints the usage (the synopsis of the
// manual page, zarp(6)), "--version" prints "zarp VERSION", each on
// standard output, whatever the program's file name. Returns the exit code
// (0, or 1 when standard output could not take it) for such a start and
// nullopt, having done nothing, for every other.
std::optional<int> AnswerTerminalRequest(int argc, char** argv, const char* version);

}  // namespace x11
