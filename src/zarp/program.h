// The program entry: chooses what this start is for and runs it.
#pragma once

#include "vcl/Windows.h"
#include "zarp/Locations.h"

namespace program {

// The entry's own copies of the shared locations.
extern char WindowsDirectory[zarp::WindowsDirectorySize];
extern std::string FolderSuffix;
extern Windows::HANDLE InstanceSemaphore;

// The main routine: installer test, single-instance guard, mode dispatch.
void ProgramBlock();

// The whole process: start-up of the units, then the main routine under the
// last-chance report. Ends the process.
[[noreturn]] void ProcessMain();

}  // namespace program
