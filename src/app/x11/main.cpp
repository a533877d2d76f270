// The Linux program: the program's own entry on the Linux system's services
// and the X11 windowing.
#include <malloc.h>

#include <cstdlib>

#include "backends/posix/PosixSystem.h"
#include "backends/x11/TerminalRequest.h"
#include "backends/x11/X11Backend.h"
#include "vcl/Platform.h"
#include "zarp/program.h"

int main(int argc, char** argv) {
    // Asked for its usage or version, the program answers before anything
    // of it is made, and so has nothing to tear down.
    if (const auto answered = x11::AnswerTerminalRequest(argc, argv, ZARP_VERSION)) return *answered;
#ifdef M_MMAP_THRESHOLD
    // Each slide passes through buffers of megabytes (its file, its drawn
    // picture). Taken from the heap, freed ones stay resident and leave holes
    // that the next, larger one does not fit; mapped on their own, each goes
    // back to the system as soon as it is freed.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
    // Live until the process ends: ProcessMain never returns, and every
    // ending goes through vcl::Halt, whose last step is the system's
    // ExitProcess (docs/ARCHITECTURE.md, "Lifetimes"), so neither these
    // objects nor any static object is ever destroyed behind the program's
    // back.
    const auto arguments = x11::StartArguments(argc, argv, std::getenv("XSCREENSAVER_WINDOW"));
    posix::PosixSystem system(arguments, argc > 0 ? argv[0] : nullptr);
    x11::X11Backend windowing(arguments);
    system.SetInstanceScope(windowing.InstanceScope());
    vcl::SetPlatform(&system, &windowing);
    program::ProcessMain();
}
