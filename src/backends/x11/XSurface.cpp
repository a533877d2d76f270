/*
 * Draws lines, filled rectangles, pictures and text on X drawables and reads their pixels back. A
 * surface holds no drawable, but a function that yields a DrawTarget: the drawable with its size,
 * origin, visual and depth. Each operation asks for it anew, clips to it in surface coordinates,
 * and adds the origin only in the X call. An empty target, as after Release, turns the operation
 * into nothing. Lines, fills and pictures share one cached GC, whose last settings are remembered
 * to save requests. Pictures go out unconverted where the visual allows it and are repacked pixel
 * by pixel where it does not.
 */
#include "backends/x11/XSurface.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xutil.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "backends/x11/Display.h"
#include "backends/x11/LayoutTrace.h"
#include "backends/x11/SharedImage.h"
#include "backends/x11/TickTrace.h"
#include "vcl/Graphics.h"

namespace x11 {

namespace {

// Rasters read in one piece never exceed this many pixels.
constexpr int64_t kMaxReadPixels = vcl::MaxPicturePixels;
// X coordinates are 16-bit; lines reaching further are cut down to a box
// this far around the surface before they are sent.
constexpr int kLineMargin = 4096;
// Ends up to this far out are sent unchanged, which leaves room to add the target's origin before
// the 16-bit limit of 32767.
constexpr int kMaxCoordinate = 16000;

// How a visual packs red, green and blue into a pixel value.
class PixelFormat {
public:
    PixelFormat(Visual* visual, int depth) {
        if (visual) {
            red_ = visual->red_mask;
            green_ = visual->green_mask;
            blue_ = visual->blue_mask;
        }
        // Shifting by the full width of the type is undefined, hence the separate case. With the
        // usual masks, depth 24 leaves no extra bits and depth 32 leaves 0xFF000000.
        unsigned long all = depth >= 64 ? ~0UL : ((1UL << depth) - 1);
        extra_ = all & ~(red_ | green_ | blue_);  // alpha of 32-bit visuals: opaque
    }
    // True when a pixel's low 24 bits are 0xRRGGBB, just as a raster stores them.
    bool Plain() const { return red_ == 0xFF0000 && green_ == 0xFF00 && blue_ == 0xFF; }
    unsigned long Extra() const { return extra_; }
    unsigned long ToPixel(uint32_t rgb) const {
        return Put((rgb >> 16) & 0xFF, red_) | Put((rgb >> 8) & 0xFF, green_) | Put(rgb & 0xFF, blue_) | extra_;
    }
    uint32_t FromPixel(unsigned long pixel) const {
        return (Get(pixel, red_) << 16) | (Get(pixel, green_) << 8) | Get(pixel, blue_);
    }

private:
    // Fits an 8-bit value to the mask's width and moves it into place. For the red mask 0xF800,
    // shift is 11 and bits is 5: 0x80 becomes 16, which lands as 0x8000.
    static unsigned long Put(unsigned value, unsigned long mask) {
        if (!mask) return 0;
        int shift = std::countr_zero(mask), bits = std::popcount(mask);
        unsigned long v = bits <= 8 ? value >> (8 - bits) : (unsigned long)value << (bits - 8);
        return (v << shift) & mask;
    }
    // The way back from Put. Narrow channels are scaled with rounding instead of shifted, so that
    // full stays full: 5-bit 31 gives 255, where a shift would give 248, and 16 gives 132. Wider
    // channels lose their low bits.
    static uint32_t Get(unsigned long pixel, unsigned long mask) {
        if (!mask) return 0;
        int shift = std::countr_zero(mask), bits = std::popcount(mask);
        unsigned long v = (pixel & mask) >> shift;
        if (bits >= 8) return uint32_t(v >> (bits - 8));
        unsigned long max = (1UL << bits) - 1;
        return uint32_t((v * 255 + max / 2) / max);
    }
    unsigned long red_ = 0, green_ = 0, blue_ = 0, extra_ = 0;
};

// Only when the server's image order is this machine's may a pixel be read or written as a whole
// uint32_t.
bool NativeByteOrder(const XImage* image) {
    return image->byte_order == (std::endian::native == std::endian::little ? LSBFirst : MSBFirst);
}

// The part of r on the target's drawable, in surface coordinates: a
// surface whose origin lies inside its drawable (the screen's, at the
// primary monitor's corner) reaches left of and above that origin too.
vcl::TRect Clip(const vcl::TRect& r, const DrawTarget& t) {
    // With the origin 1920 pixels into the drawable, Left may go down to -1920. Without an overlap
    // the width or height comes out zero or negative, which the callers must test before passing
    // it to X as unsigned.
    return {std::max(r.Left, -t.left), std::max(r.Top, -t.top), std::min(r.Right, t.width), std::min(r.Bottom, t.height)};
}

// Cuts the segment to the box; false when nothing of it lies inside.
bool ClipSegment(double& x0, double& y0, double& x1, double& y1, double loX, double loY, double hiX, double hiY) {
    double t0 = 0, t1 = 1;
    const double dx = x1 - x0, dy = y1 - y0;
    // The segment is taken as start + t * (dx, dy) with t from 0 to 1. Each box edge narrows that
    // range: a negative p means the line enters there and raises t0, a positive one means it
    // leaves and lowers t1. From x = 0 to 10 with a box from 2 to 5, t0 becomes 0.2 and t1 becomes
    // 0.5.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - loX, hiX - x0, y0 - loY, hiY - y0};
    for (int i = 0; i < 4; ++i) {
        // Parallel to this edge: the line is either wholly outside it, or the edge does not limit
        // it. This also avoids a division by zero.
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    // Both new ends are worked out from the old start, so x0 and y0 are overwritten last.
    const double ax = x0 + t0 * dx, ay = y0 + t0 * dy;
    x1 = x0 + t1 * dx;
    y1 = y0 + t1 * dy;
    x0 = ax;
    y0 = ay;
    return true;
}

bool FarAway(int v) { return v < -kMaxCoordinate || v > kMaxCoordinate; }

// Cuts a segment with a far end down to the box around the target's
// drawable, so that X's 16-bit coordinates hold it; false when nothing of
// it is left to draw.
bool FitCoordinates(int& x0, int& y0, int& x1, int& y1, const DrawTarget& t) {
    // Segments with near ends pass untouched, so that cutting and rounding cannot alter the pixels
    // of ordinary lines.
    if (!FarAway(x0) && !FarAway(y0) && !FarAway(x1) && !FarAway(y1)) return true;
    double ax = x0, ay = y0, bx = x1, by = y1;
    // On a target 1920 wide with its origin at 0, a level line from x = 0 to 100000 is cut at 1920
    // + 4096 = 6016, well outside what can be seen. The lower bounds take in the part of the
    // drawable left of and above the origin.
    if (!ClipSegment(ax, ay, bx, by, -double(t.left) - kLineMargin, -double(t.top) - kLineMargin,
                     double(t.width) + kLineMargin, double(t.height) + kLineMargin))
        return false;
    x0 = int(std::lround(ax));
    y0 = int(std::lround(ay));
    x1 = int(std::lround(bx));
    y1 = int(std::lround(by));
    // An end that rounds onto the other leaves a line without length, which paints nothing.
    return x0 != x1 || y0 != y1;
}

// A line's time as the tick trace sees it, whichever way the line returns.
struct TracedLine {
    TracedLine() { TickTrace().LineBegins(); }
    ~TracedLine() { TickTrace().LineEnds(); }
    TracedLine(const TracedLine&) = delete;
    TracedLine& operator=(const TracedLine&) = delete;
};

// Reads a drawable's pixels of the given rectangle (inside it) into out at (ox, oy).
void ReadPixels(const DrawTarget& t, const vcl::TRect& area, vcl::Raster& out, int ox, int oy) {
    Display* d = OpenedDisplay();
    // An area clipped to nothing ends here, before its size is cast to unsigned.
    if (!d || area.Width() <= 0 || area.Height() <= 0) return;
    XImage* image = nullptr;
    {
        // The window can go or be unmapped between the target's query and this request, and
        // XGetImage then fails. The trap catches that, and out keeps what it held.
        ErrorTrap trap;
        image = XGetImage(d, t.drawable, area.Left + t.left, area.Top + t.top, unsigned(area.Width()),
                          unsigned(area.Height()), AllPlanes, ZPixmap);
        if (trap.Failed() && image) {
            XDestroyImage(image);
            image = nullptr;
        }
    }
    if (!image) return;
    PixelFormat format(t.visual, t.depth);
    const bool fast = image->bits_per_pixel == 32 && NativeByteOrder(image) && format.Plain();
    for (int y = 0; y < area.Height(); ++y) {
        uint32_t* row = &out.at(ox, oy + y);
        if (fast) {
            const auto* src = reinterpret_cast<const uint32_t*>(image->data + size_t(y) * size_t(image->bytes_per_line));
            // The top byte is unused or alpha in the drawable, while rasters hold 0xRRGGBB, so it
            // is cleared.
            for (int x = 0; x < area.Width(); ++x) row[x] = src[x] & 0xFFFFFF;
        } else {
            for (int x = 0; x < area.Width(); ++x) row[x] = format.FromPixel(XGetPixel(image, x, y));
        }
    }
    XDestroyImage(image);
}

// Where the raster's words already are the visual's pixels (the usual
// 24-bit visuals), X takes the visible part as it is: through shared
// memory where it can, else straight from the raster, not copied once more
// on its way out.
bool PutAsIs(Display* d, const DrawTarget& t, GC gc, const PixelFormat& format, int x, int y, const vcl::Raster& picture,
             const vcl::TRect& visible) {
    // Extra bits rule this way out as well: a 32-bit visual needs its alpha set, which the
    // raster's words do not have, so PutRaster must copy them.
    if (!format.Plain() || format.Extra() != 0) return false;
    // Made without pixels at first, to learn how Xlib would lay out a picture of this size. The
    // rows must be exactly four bytes per pixel, with no padding, to match the raster.
    XImage* image = XCreateImage(d, t.visual, unsigned(t.depth), ZPixmap, 0, nullptr, unsigned(picture.width),
                                 unsigned(picture.height), 32, 0);
    if (!image) return false;
    const bool asIs = image->bits_per_pixel == 32 && NativeByteOrder(image) &&
                      int64_t(image->bytes_per_line) == int64_t(picture.width) * 4;
    if (asIs && PutShared(d, t, gc, x, y, picture, visible)) {
        XDestroyImage(image);
        return true;
    }
    if (asIs) {
        // X only reads the pixels; the image never owns them.
        image->data = const_cast<char*>(reinterpret_cast<const char*>(picture.pixels.data()));
        // The source offset skips what is clipped away: a picture placed at x = -30 on a target
        // starting at 0 is read from its column 30.
        XPutImage(d, t.drawable, gc, image, visible.Left - x, visible.Top - y, visible.Left + t.left,
                  visible.Top + t.top, unsigned(visible.Width()), unsigned(visible.Height()));
        // XDestroyImage frees the data it finds, and these pixels belong to the raster.
        image->data = nullptr;
    }
    XDestroyImage(image);
    return asIs;
}

}  // namespace

// ---------------------------------------------------------------- targets

int FltkFontSize(const vcl::TFont& font) {
    // The design fonts are narrower than FLTK's sans at the same height.
    const double pixels = font.Height < 0 ? -double(font.Height) * 0.85 : double(font.Height) * 0.8;
    // A Height of -16 gives 13.6 and so 14, and a Height of 20 gives 16. The limits keep the size
    // between 6 and 200.
    return int(std::clamp(std::lround(pixels), 6L, 200L));
}

DrawTarget ForeignWindowTarget(Window window) {
    XWindowAttributes a;
    // Asked of the server at each call, so the size follows the window. One that is gone or not
    // viewable gives the empty target.
    if (!QueryWindow(window, a) || a.map_state != IsViewable) return {};
    DrawTarget t;
    t.drawable = window;
    t.width = a.width;
    t.height = a.height;
    t.visual = a.visual;
    t.depth = a.depth;
    // FLTK can draw straight into the window only if both visual and depth are its own; otherwise
    // TextOut goes by way of a pixmap.
    t.fltkCompatible = fl_visual && a.visual == fl_visual->visual && a.depth == fl_visual->depth;
    return t;
}

DrawTarget DesktopTarget(Window window) {
    DrawTarget t = ForeignWindowTarget(window);
    // Drawing then covers the window's children too. On an empty target the flag has no effect, as
    // there is no drawable.
    t.includeInferiors = true;
    return t;
}

DrawTarget ScreenTarget(int left, int top) {
    Display* d = OpenedDisplay();
    if (!d) return {};
    int screen = DefaultScreen(d);
    DrawTarget t;
    t.drawable = RootWindow(d, screen);
    t.left = left;
    t.top = top;
    // Width and height count from the origin to the far edge: a root 3840 wide with its origin at
    // 1920 gives 1920, and Clip allows the other 1920 as negative coordinates.
    t.width = DisplayWidth(d, screen) - left;
    t.height = DisplayHeight(d, screen) - top;
    t.visual = DefaultVisual(d, screen);
    t.depth = DefaultDepth(d, screen);
    t.fltkCompatible = fl_visual && t.visual == fl_visual->visual;
    t.includeInferiors = true;
    return t;
}

DrawTarget FltkTarget(Drawable drawable, int width, int height) {
    // fl_visual is unset until FLTK has opened its display, and the target needs its visual and
    // depth.
    if (!drawable || !fl_visual) return {};
    DrawTarget t;
    t.drawable = drawable;
    t.width = width;
    t.height = height;
    t.visual = fl_visual->visual;
    t.depth = fl_visual->depth;
    t.fltkCompatible = true;
    return t;
}

// ---------------------------------------------------------------- surface

XSurface::XSurface(std::function<DrawTarget()> resolve) : resolve_(std::move(resolve)) {}

XSurface::~XSurface() { Release(); }

void XSurface::Release() {
    // May be called again, as the destructor does: the flag makes Target empty from now on, and
    // the GC is freed once. With the display closed there is nothing left to free it on.
    released_ = true;
    if (gc_ && OpenedDisplay()) XFreeGC(OpenedDisplay(), gc_);
    gc_ = nullptr;
}

DrawTarget XSurface::Target() const {
    if (released_ || !OpenedDisplay()) return {};
    DrawTarget t = resolve_();
    // A target without area counts as none, so that the callers need to test little more than the
    // drawable.
    if (t.width <= 0 || t.height <= 0) return {};
    return t;
}

int XSurface::Width() const { return Target().width; }
int XSurface::Height() const { return Target().height; }

GC XSurface::GcFor(const DrawTarget& target) {
    Display* d = OpenedDisplay();
    // X accepts a GC only on drawables of the depth it was made for, so a target whose depth has
    // changed needs a new one.
    if (gc_ && gcDepth_ != target.depth) {
        XFreeGC(d, gc_);
        gc_ = nullptr;
    }
    if (!gc_) {
        XGCValues values;
        values.cap_style = CapNotLast;  // a line leaves its end point unpainted
        values.line_width = 0;
        // Copies with this GC would otherwise send exposure events.
        values.graphics_exposures = False;
        ErrorTrap trap;
        gc_ = XCreateGC(d, target.drawable, GCCapStyle | GCLineWidth | GCGraphicsExposures, &values);
        if (trap.Failed()) {
            gc_ = nullptr;
            return nullptr;
        }
        gcDepth_ = target.depth;
        // A new GC has X's defaults, so the remembered settings must be forgotten, or a needed
        // change would be skipped.
        gcState_ = {};
    }
    // A run of lines alike (a wipe's thousands) sets the GC once, not once a line.
    const int mode = target.includeInferiors ? IncludeInferiors : ClipByChildren;
    if (gcState_.subwindowMode != mode) {
        XSetSubwindowMode(d, gc_, mode);
        gcState_.subwindowMode = mode;
    }
    return gc_;
}

void XSurface::SetColor(GC gc, const DrawTarget& target, vcl::TColor color) {
    // Visual and depth belong to the comparison, since the same colour can pack into another pixel
    // value on another visual.
    const Ink ink{target.visual, target.depth, color};
    if (gcState_.ink == ink) return;
    XSetForeground(OpenedDisplay(), gc, PixelFormat(target.visual, target.depth).ToPixel(vcl::ColorToPixel(color)));
    gcState_.ink = ink;
}

void XSurface::Line(int x0, int y0, int x1, int y1, vcl::TColor color) {
    const TracedLine traced;
    // A line without length paints nothing, in keeping with the unpainted end point, and costs no
    // request.
    if (x0 == x1 && y0 == y1) return;
    DrawTarget t = Target();
    GC gc = t.drawable ? GcFor(t) : nullptr;
    // The ends are cut in surface coordinates; the origin is added only when the line is sent.
    if (!gc || !FitCoordinates(x0, y0, x1, y1, t)) return;
    SetColor(gc, t, color);
    XDrawLine(OpenedDisplay(), t.drawable, gc, x0 + t.left, y0 + t.top, x1 + t.left, y1 + t.top);
}

void XSurface::FillRect(const vcl::TRect& r, vcl::TColor color) {
    DrawTarget t = Target();
    const vcl::TRect c = Clip(r, t);
    // Sizes go to X as unsigned, where a negative one would turn into a huge rectangle.
    if (!t.drawable || c.Width() <= 0 || c.Height() <= 0) return;
    GC gc = GcFor(t);
    if (!gc) return;
    SetColor(gc, t, color);
    XFillRectangle(OpenedDisplay(), t.drawable, gc, c.Left + t.left, c.Top + t.top, unsigned(c.Width()),
                   unsigned(c.Height()));
}

void XSurface::PutRaster(int x, int y, const vcl::Raster& picture) {
    if (picture.empty()) return;
    DrawTarget t = Target();
    const vcl::TRect place = vcl::PutPlace(x, y, picture);
    const vcl::TRect c = Clip(place, t);
    if (!t.drawable || c.Width() <= 0 || c.Height() <= 0) return;
    GC gc = GcFor(t);
    if (!gc) return;
    Display* d = OpenedDisplay();
    PixelFormat format(t.visual, t.depth);
    // When this fails, the visible part alone is copied into an image in the visual's own format.
    if (PutAsIs(d, t, gc, format, x, y, picture, c)) return;
    XImage* image = XCreateImage(d, t.visual, unsigned(t.depth), ZPixmap, 0, nullptr, unsigned(c.Width()),
                                 unsigned(c.Height()), 32, 0);
    if (!image) return;
    // From malloc, because XDestroyImage releases the data with free.
    image->data = static_cast<char*>(std::malloc(size_t(image->bytes_per_line) * size_t(c.Height())));
    if (!image->data) {
        XDestroyImage(image);
        return;
    }
    const bool fast = image->bits_per_pixel == 32 && NativeByteOrder(image) && format.Plain();
    const uint32_t extra = uint32_t(format.Extra());
    for (int row = 0; row < c.Height(); ++row) {
        const uint32_t* src =
            picture.pixels.data() + size_t(c.Top - y + row) * size_t(picture.width) + size_t(c.Left - x);
        if (fast) {
            auto* dst = reinterpret_cast<uint32_t*>(image->data + size_t(row) * size_t(image->bytes_per_line));
            // The extra bits make the pixels opaque on a visual with alpha.
            for (int col = 0; col < c.Width(); ++col) dst[col] = src[col] | extra;
        } else {
            for (int col = 0; col < c.Width(); ++col) XPutPixel(image, col, row, format.ToPixel(src[col]));
        }
    }
    XPutImage(d, t.drawable, gc, image, 0, 0, c.Left + t.left, c.Top + t.top, unsigned(c.Width()),
              unsigned(c.Height()));
    XDestroyImage(image);
}

vcl::Raster XSurface::GetRaster(const vcl::TRect& r) {
    // Widened before subtracting, as the difference of two far apart ints may not fit an int.
    const int64_t w = int64_t(r.Right) - r.Left, h = int64_t(r.Bottom) - r.Top;
    if (w <= 0 || h <= 0 || w * h > kMaxReadPixels) return vcl::Raster();
    vcl::Raster out(static_cast<int>(w), static_cast<int>(h));
    DrawTarget t = Target();
    const vcl::TRect c = Clip(r, t);
    // The raster always has the size asked for. Pixels outside the drawable are not read and keep
    // what a new raster holds; the offsets put the rest in its right place.
    if (t.drawable) ReadPixels(t, c, out, c.Left - r.Left, c.Top - r.Top);
    return out;
}

void XSurface::TextOut(int x, int y, const std::string& text, const vcl::TFont& font, vcl::TColor background) {
    DrawTarget t = Target();
    if (!t.drawable || text.empty()) return;
    // Set before measuring, since fl_width, fl_height and fl_descent answer for the current font.
    fl_font(FL_HELVETICA, FltkFontSize(font));
    const int w = int(std::ceil(fl_width(text.c_str(), int(text.size())))), h = fl_height();
    LayoutTrace::Text(x, y, w, h, text);
    const uint32_t ink = vcl::ColorToPixel(font.Color);
    auto draw = [&](Drawable drawable, int left, int top) {
        // Points FLTK's drawing at the given drawable, so text can be drawn outside a widget's own
        // draw; the matching end call puts the earlier target back.
        fl_begin_offscreen(drawable);
        fl_color(uchar(ink >> 16), uchar(ink >> 8), uchar(ink));
        // fl_draw wants the baseline, while y is the top of the text: the baseline lies the
        // descent above the bottom of the line.
        fl_draw(text.c_str(), int(text.size()), left, top + h - fl_descent());
        fl_end_offscreen();
    };
    if (t.fltkCompatible) {
        // The sums are made in 64 bits and capped, so text placed near the end of the int range
        // cannot overflow. The background goes first, as the text would be painted over otherwise.
        FillRect({x, y, int(std::min<int64_t>(int64_t(x) + w, INT32_MAX)), int(std::min<int64_t>(int64_t(y) + h, INT32_MAX))},
                 background);
        draw(t.drawable, x + t.left, y + t.top);
        return;
    }
    // Another visual: draw the text off screen in FLTK's and copy the pixels.
    if (w <= 0 || h <= 0 || int64_t(w) * h > kMaxReadPixels || !fl_visual) return;
    Display* d = OpenedDisplay();
    Pixmap scratch = XCreatePixmap(d, RootWindow(d, fl_screen), unsigned(w), unsigned(h), unsigned(fl_visual->depth));
    DrawTarget s = FltkTarget(scratch, w, h);
    XSurface scratchSurface([s] { return s; });
    scratchSurface.FillRect({0, 0, w, h}, background);
    draw(scratch, 0, 0);
    // Reading turns FLTK's pixels into plain 0xRRGGBB, and PutRaster packs those for the target's
    // visual and clips them.
    vcl::Raster pixels = scratchSurface.GetRaster({0, 0, w, h});
    // Released before the pixmap is freed, so that the surface cannot draw on it any more.
    scratchSurface.Release();
    XFreePixmap(d, scratch);
    PutRaster(x, y, pixels);
}

}  // namespace x11
