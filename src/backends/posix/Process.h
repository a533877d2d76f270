// The process on a POSIX system: its executable, its end, and SIGTERM as a
// message to read.
#pragma once

#include <string>

namespace posix {

// The executable's full path: the name it was started under (a link or a
// copy keeps its own name) when that leads to this very program.
std::string ExecutablePath(const char* argv0);
// Ends the process at once, without static destructors, once what was
// written to the standard streams is out.
[[noreturn]] void EndProcess(int code);
// Asks that the calling thread's pauses end on time also on a busy machine
// (threads it starts later inherit it).
void WakeOnTime();

// SIGTERM (a screen-saver host's way to end the show, a logout's to end
// anything) made readable: the end of a pipe that becomes readable when
// SIGTERM arrives, for a message loop to watch; -1 when it cannot be had.
int StopSignalPipe();
// Reads what the signals wrote, so that the pipe waits again.
void DrainStopSignals(int pipe);

}  // namespace posix
