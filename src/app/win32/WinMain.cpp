// The Windows program: sets up the process and runs the program's entry.
#include "zarp/program.h"
// after the program's headers
#include "backends/win32/Win32Backend.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    win32::LoadSystemLibrariesOnlyFromSystemDirectory();
    win32::UseExtendedPrecision();
    // Lives until the process ends: ProcessMain never returns, and every
    // ending goes through vcl::Halt, whose last step is this backend's
    // ExitProcess (docs/ARCHITECTURE.md, "Lifetimes"). It is both the
    // system's services and the windowing.
    win32::Win32Backend backend;
    vcl::SetPlatform(&backend, &backend);
    program::ProcessMain();
}
