// What a headless machine is made of, in the order they depend on each
// other: seen only by Machine's own files.
#pragma once

#include "backends/headless/Clock.h"
#include "backends/headless/Desktop.h"
#include "backends/headless/Disk.h"
#include "backends/headless/Handles.h"
#include "backends/headless/Input.h"
#include "backends/headless/Machine.h"
#include "backends/headless/MachineSystem.h"
#include "backends/headless/MachineWindowing.h"
#include "backends/headless/MessageQueue.h"
#include "backends/headless/Pixels.h"
#include "backends/headless/Semaphores.h"
#include "backends/headless/SettingsStore.h"

namespace headless {

// Holds the machine's parts and wires them together by reference: windowing reaches the queue, the
// queue reaches pixels, desktop and clock, and handles serve settings, semaphores, desktop and
// queue. C++ builds members in the order they are declared, whatever the initializer list says,
// and destroys them in reverse, so a part must stand below those it refers to.
struct Machine::Parts {
    Parts(Machine& machine, int screenWidth, int screenHeight)
        : disk(machine),
          settings(machine, handles),
          semaphores(handles),
          desktop(handles, screenWidth, screenHeight),
          input(desktop, machine),
          pixels(desktop, clock, machine, machine),
          queue(clock, desktop, pixels, handles, machine),
          system(machine, machine, disk, settings, semaphores),
          windowing(machine, machine, clock, desktop, pixels, queue) {}

    // First because four later parts are given a reference to it; the clock below it is likewise
    // built before its users.
    Handles handles;
    Clock clock;
    Disk disk;
    SettingsStore settings;
    Semaphores semaphores;
    Desktop desktop;
    Input input;
    Pixels pixels;
    MessageQueue queue;
    MachineSystem system;
    MachineWindowing windowing;
};

}  // namespace headless
