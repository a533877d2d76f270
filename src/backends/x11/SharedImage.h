// Pictures put through shared memory (MIT-SHM) when the X server runs on
// this machine: the server reads the pixels in place instead of taking a
// screen-sized picture through the connection as one huge request.
#pragma once

#include <X11/Xlib.h>

#include "backends/x11/XSurface.h"
#include "vcl/Surface.h"

namespace x11 {

// Puts `visible` (surface coordinates) of the picture whose top left lies
// at (x, y) onto the target, the raster's words being the visual's pixels
// as they are; returns once the server has taken them. False, with nothing
// drawn, where shared memory cannot be had (a remote display): the caller
// then sends the pixels.
bool PutShared(Display* d, const DrawTarget& t, GC gc, int x, int y, const vcl::Raster& picture,
               const vcl::TRect& visible);

}  // namespace x11
