// The Windows program: sets up the process and runs the program's entry.
#include "zarp/program.h"
// after the program's headers
#include "backends/win32/Win32Backend.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    win32::LoadSystemLibrariesOnlyFromSystemDirectory();
    win32::UseExtendedPrecision();
    static win32::Win32Backend backend;
    vcl::SetBackend(&backend);
    program::ProcessMain();
}
