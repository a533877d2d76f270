// What the Linux backend keeps of each form window, control and timer it
// hands out; for the files that implement X11Backend.
#pragma once

#include <FL/Fl_Widget.H>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "backends/x11/FormWindow.h"
#include "backends/x11/X11Backend.h"

namespace x11 {

struct X11Backend::Form {
    std::unique_ptr<FormWindow> window;
    vcl::WindowClient* client = nullptr;
    std::vector<vcl::HWND> controls;
    bool focusPlaced = false;
};

struct X11Backend::Control {
    Fl_Widget* widget = nullptr;  // owned by its window
    vcl::HWND parent = 0;
    vcl::ControlKind kind = vcl::ControlKind::Button;
    std::string caption;  // a button's or check box's text as given
};

struct X11Backend::Timer {
    X11Backend* owner = nullptr;
    vcl::TimerClient* client = nullptr;
    double interval = 0;  // seconds
    double due = 0;       // on the timer's grid
    uint64_t id = 0;      // tells a restarted timer from the one that ticked
};

}  // namespace x11
