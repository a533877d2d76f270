// The preview painter of the program entry: paints the preview bitmap into
// a window of the display control panel for as long as that window shows.
#pragma once

#include <string>

#include "vcl/Graphics.h"
#include "zarp/Locations.h"

namespace program {

// The window's full size anchored at 0, 0; the block copied on every pass.
extern vcl::TRect PreviewRect;

// Time to wait for messages between two polls of the window.
constexpr unsigned PreviewPauseMs = 50;

// Paints into the window named by the second argument; never returns. The
// bitmap's path is built on every pass from the entry's own copies of the
// Windows directory and of the folder text.
[[noreturn]] void PreviewPainter(const char (&windowsDirectory)[zarp::WindowsDirectorySize], const std::string& folder);

// Unit start-up of the painter's state.
void PreviewInitialization();

}  // namespace program
