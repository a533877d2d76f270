// Pixels of the headless machine: device contexts over window rasters and
// over the whole screen, the drawing trace they keep, and the screen
// composed from the windows.
#pragma once

#include <map>
#include <memory>

#include "backends/headless/Clock.h"
#include "backends/headless/Desktop.h"
#include "backends/headless/Record.h"
#include "backends/headless/Setup.h"
#include "vcl/Surface.h"

namespace headless {

class Pixels {
public:
    Pixels(Desktop& desktop, const Clock& clock, Record& record, const Setup& setup)
        : desktop_(desktop), clock_(clock), record_(record), setup_(setup) {}

    vcl::Raster Compose(const vcl::TRect& region) const;  // what the screen shows there
    void Paint(WindowState& window);  // the window's client paints itself, and the trace says so

    // Device contexts as the program gets and gives them back; each looks
    // its window up at every call, so it outlives the window harmlessly.
    vcl::Surface* GetDC(vcl::HWND window);  // 0 or the desktop's: the whole screen
    bool ReleaseDC(vcl::HWND window, vcl::Surface* dc);
    int OpenDCs() const { return int(handedOut_.size()); }
    void EndProcess() { handedOut_.clear(); }

    // For the surfaces: drawing goes into the window's raster, or into
    // whatever window lies under a pixel of the screen.
    vcl::Raster* RasterOf(vcl::HWND window);
    void WriteScreenPixel(int x, int y, uint32_t pixel);
    void Trace(TraceEntry entry);  // at the present time
    bool RecordsLines() const { return setup_.recordLines; }
    int ScreenWidth() const { return desktop_.Width(); }
    int ScreenHeight() const { return desktop_.Height(); }
    vcl::HWND DesktopWindow() const { return desktop_.DesktopWindow(); }

private:
    struct HandedOut {
        vcl::HWND window = 0;
        std::unique_ptr<vcl::Surface> surface;
    };

    Desktop& desktop_;
    const Clock& clock_;
    Record& record_;
    const Setup& setup_;
    std::map<vcl::Surface*, HandedOut> handedOut_;
};

}  // namespace headless
