// Drawing surfaces over X drawables: the form windows, their back buffers
// while they paint, the whole screen, and windows of other programs.
#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <optional>

#include "vcl/Surface.h"

namespace x11 {

// What a surface draws on at one moment. A drawable of 0 means there is
// nothing to draw on (the window is gone or not on screen).
struct DrawTarget {
    Drawable drawable = 0;
    int width = 0, height = 0;
    Visual* visual = nullptr;
    int depth = 0;
    bool fltkCompatible = false;  // FLTK's default visual: its text can go on directly
    bool includeInferiors = false;  // the screen: draw over and read through child windows
    // Where the surface's origin lies in the drawable. The surface reaches
    // the whole drawable: from (-left, -top) to (width, height).
    int left = 0, top = 0;
};

// FLTK's size for a font: a negative height is the characters' own, a
// positive one the whole cell's, of which the characters take about 4/5.
int FltkFontSize(const vcl::TFont& font);

// The target of a window of any program, looked up now.
DrawTarget ForeignWindowTarget(Window window);
// The root window of the default screen, its origin at (left, top): the
// primary monitor's corner, as the screen's origin is on Windows; a
// monitor left of or above it lies at negative coordinates.
DrawTarget ScreenTarget(int left = 0, int top = 0);
// A window of another program that stands for the desktop: read with the
// windows inside it, like the screen.
DrawTarget DesktopTarget(Window window);
// A drawable of FLTK's default visual (a form window or its back buffer).
DrawTarget FltkTarget(Drawable drawable, int width, int height);

class XSurface : public vcl::Surface {
public:
    // resolve is asked afresh before every operation, so a window that is
    // re-created or resized is followed.
    explicit XSurface(std::function<DrawTarget()> resolve);
    ~XSurface() override;
    XSurface(const XSurface&) = delete;
    XSurface& operator=(const XSurface&) = delete;

    int Width() const override;
    int Height() const override;
    void Line(int x0, int y0, int x1, int y1, vcl::TColor color) override;
    void FillRect(const vcl::TRect& r, vcl::TColor color) override;
    void PutRaster(int x, int y, const vcl::Raster& picture) override;
    vcl::Raster GetRaster(const vcl::TRect& r) override;
    void TextOut(int x, int y, const std::string& text, const vcl::TFont& font, vcl::TColor background) override;

    // From now on drawing does nothing and reading gives black.
    void Release();
    bool Released() const { return released_; }

private:
    DrawTarget Target() const;
    GC GcFor(const DrawTarget& target);
    void SetColor(GC gc, const DrawTarget& target, vcl::TColor color);

    // A colour as the GC's foreground pixel for one visual.
    struct Ink {
        Visual* visual = nullptr;
        int depth = 0;
        vcl::TColor color = 0;
        bool operator==(const Ink&) const = default;
    };
    // What the GC was last set to; -1 and no ink for nothing yet.
    struct GcState {
        int subwindowMode = -1;
        std::optional<Ink> ink;
    };

    std::function<DrawTarget()> resolve_;
    bool released_ = false;
    GC gc_ = nullptr;
    int gcDepth_ = 0;
    GcState gcState_;
};

}  // namespace x11
