// The Linux program: the program's own entry on the X11 backend.
#include "backends/x11/X11Backend.h"
#include "vcl/Backend.h"
#include "zarp/program.h"

int main(int argc, char** argv) {
    static x11::X11Backend backend(argc, argv);
    vcl::SetBackend(&backend);
    program::ProcessMain();
}
