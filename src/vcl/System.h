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

void ClearExitProcs();

// Runs the exit procedures and ends the process with code.
[[noreturn]] void Halt(int code = 0);

// Runs the program block; an exception that leaves it gets the last-chance
// report ("Application Error") and exit code 1. Ends through Halt.
[[noreturn]] void RunProgram(void (*block)());

// The executable's file name without its folder.
std::string ExtractFileName(const std::string& path);

}  // namespace vcl
