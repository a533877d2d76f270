// The Linux program: the program's own entry on the X11 backend.
#include <malloc.h>

#include "backends/x11/X11Backend.h"
#include "vcl/Backend.h"
#include "zarp/program.h"

int main(int argc, char** argv) {
#ifdef M_MMAP_THRESHOLD
    // Each slide passes through buffers of megabytes (its file, its drawn
    // picture). Taken from the heap, freed ones stay resident and leave holes
    // that the next, larger one does not fit; mapped on their own, each goes
    // back to the system as soon as it is freed.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
    // Lives until the process ends: ProcessMain never returns, and every
    // ending goes through vcl::Halt, whose last step is this backend's
    // ExitProcess (docs/ARCHITECTURE.md, "Lifetimes"), so neither this
    // object nor any static object is ever destroyed behind the program's
    // back.
    x11::X11Backend backend(argc, argv);
    vcl::SetBackend(&backend);
    program::ProcessMain();
}
