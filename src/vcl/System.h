// Process-level services: parameters, Halt, and running the program block
// under the last-chance report.
#pragma once

#include <functional>
#include <string>

namespace vcl {

int ParamCount();
std::string ParamStr(int index);

// Registered procedures run by Halt, last registered first.
void AddExitProc(std::function<void()> proc);
// A unit's finalization: frees what the unit owns until the process ends.
// Halt runs them after the exit procedures, last registered first.
void AddFinalization(std::function<void()> proc);

// Forgets the exit procedures and the finalizations (a new process).
void ClearExitProcs();

// What the operating system takes back when a process ends, for a platform
// whose processes end without one: the headless machine runs many in one
// program. AtProcessEnd registers the freeing of an object that lives until
// the process ends; ReclaimProcess frees them all, forgets the exit
// procedures and finalizations unrun, and is the last thing such a
// platform does with a process.
void AtProcessEnd(std::function<void()> release);
void ReclaimProcess();

// Ends the process with code, in this order:
//  1. the exit procedures, among them the application's shutdown, which
//     destroys the forms (their OnDestroy handlers run);
//  2. the units' finalizations, last registered first: the registry
//     objects and canvases they own go while the platform is still there;
//  3. the platform's end: the windowing hands back what it holds
//     (Windowing::HandBack), then SystemServices::ExitProcess ends the
//     process without running static destructors, so nothing is ever torn
//     down after the platform it needs.
// A backend that loses its platform (the X display gone) ends the process
// at once instead, skipping 1 and 2, since those would need it.
[[noreturn]] void Halt(int code = 0);

// Runs the program block; an exception that leaves it gets the last-chance
// report ("Application Error") and exit code 1. Ends through Halt.
[[noreturn]] void RunProgram(void (*block)());

// Reads a whole file through the platform; raises EFOpenError when it
// cannot be opened.
std::string ReadWholeFile(const std::string& path);
// The file that a read of path reads (SystemServices::ReadablePath), to name it in
// a report.
std::string FileReadFor(const std::string& path);

// The executable's file name without its folder.
std::string ExtractFileName(const std::string& path);
// The folder of the path, its last delimiter included; "" for a bare name.
std::string ExtractFilePath(const std::string& path);

}  // namespace vcl
