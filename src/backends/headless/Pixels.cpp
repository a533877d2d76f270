/*
 * Turns window rasters into a screen picture and sends drawing back the other way. Compose layers
 * the background, then each shown window with its frame, raster and controls, from the bottom up.
 * A client surface draws straight into its window's raster, while a screen surface draws on a
 * composed copy and passes the changed pixels to WriteScreenPixel, which finds their owner. Both
 * surfaces keep only a reference to Pixels, so Pixels must outlive them, and both note their calls
 * through Trace, which stamps the time. Surfaces from GetDC belong to handedOut_ until ReleaseDC
 * or EndProcess destroys them.
 */
#include "backends/headless/Pixels.h"

#include <algorithm>
#include <array>
#include <climits>

#include "vcl/RasterSurface.h"

namespace headless {

namespace {

constexpr uint32_t kFramePixel = 0xC0C0C0;
constexpr uint32_t kCaptionPixel = 0x000080;
constexpr uint32_t kBorderPixel = 0x808080;
// Both are measured from the window's top edge: a framed window at top 100 has its caption in rows
// 104 to 126.
constexpr int kCaptionTop = 4, kCaptionHeight = 23;

vcl::TRect Intersect(const vcl::TRect& a, const vcl::TRect& b) {
    vcl::TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                 std::min(a.Bottom, b.Bottom)};
    // Rectangles that do not meet would come out inverted, so they collapse to zero size: columns
    // 0 to 10 and 20 to 30 give left 20 and right 10, and right is raised to 20. Loops over the
    // result then do nothing.
    if (r.Right < r.Left) r.Right = r.Left;
    if (r.Bottom < r.Top) r.Bottom = r.Top;
    return r;
}

bool Empty(const vcl::TRect& r) { return r.Width() <= 0 || r.Height() <= 0; }

// Copies picture, whose top-left lies at screen (x, y), into out, which
// shows the screen area region; nothing outside clip changes.
void Blit(vcl::Raster& out, const vcl::TRect& region, const vcl::Raster& picture, int x, int y,
          const vcl::TRect& clip) {
    // Cutting to the picture's own bounds as well keeps both at() calls in range, provided out is
    // at least as large as region. With region.Left 100 and the picture at x 90, the first column
    // copied is picture column 10, into column 0 of out.
    const vcl::TRect area = Intersect(Intersect(region, clip), vcl::Rect(x, y, x + picture.width, y + picture.height));
    for (int sy = area.Top; sy < area.Bottom; ++sy)
        for (int sx = area.Left; sx < area.Right; ++sx)
            out.at(sx - region.Left, sy - region.Top) = picture.at(sx - x, sy - y);
}

void Fill(vcl::Raster& out, const vcl::TRect& region, const vcl::TRect& rect, uint32_t pixel) {
    const vcl::TRect area = Intersect(region, rect);
    for (int y = area.Top; y < area.Bottom; ++y)
        for (int x = area.Left; x < area.Right; ++x) out.at(x - region.Left, y - region.Top) = pixel;
}

constexpr int kCheckSide = 13;

// A check box: its box at the left, crossed when checked, on the window's
// colour, and its text beside it.
vcl::Raster RenderCheckBox(const ControlState& control, vcl::TColor face) {
    const vcl::ControlLayout& s = control.layout;
    // A negative side becomes zero and a huge one is cut to kMaxSide, so a strange layout cannot
    // ask for an unbounded raster.
    vcl::Raster picture(std::clamp(s.width, 0, kMaxSide), std::clamp(s.height, 0, kMaxSide), vcl::ColorToPixel(face));
    if (picture.empty()) return picture;
    vcl::RasterSurface surface(picture);
    // Centres the box: a control 17 high gives top 2 and bottom 14. A control lower than the box
    // keeps top 0. Bottom is the box's last row, whereas the rectangle filled next takes the row
    // after it as its edge.
    const int top = std::max(0, (picture.height - kCheckSide) / 2), bottom = top + kCheckSide - 1;
    surface.FillRect(vcl::Rect(0, top, kCheckSide, top + kCheckSide), vcl::clWhite);
    for (auto [x0, y0, x1, y1] : {std::array{0, top, kCheckSide - 1, top}, {0, bottom, kCheckSide - 1, bottom},
                                  {0, top, 0, bottom}, {kCheckSide - 1, top, kCheckSide - 1, bottom}})
        surface.Line(x0, y0, x1, y1, vcl::clGray);
    if (control.checked) {
        // With top 2 and bottom 14 the strokes run from (3, 5) to (10, 12) and from (9, 5) to (2,
        // 12).
        surface.Line(3, top + 3, kCheckSide - 3, bottom - 2, vcl::clBlack);
        surface.Line(kCheckSide - 4, top + 3, 2, bottom - 2, vcl::clBlack);
    }
    // A font height may be negative, which in Windows fonts means character height, so its
    // absolute value is used for centring: height 17 with font height -11 gives 3.
    const int textTop = std::max(0, (picture.height - std::abs(s.font.Height)) / 2);
    surface.TextOut(kCheckSide + 4, textTop, control.text, s.font, face);
    return picture;
}

// How a native control looks: a face with a border and its text.
vcl::Raster RenderControl(const ControlState& control, vcl::TColor windowColor) {
    const vcl::ControlLayout& s = control.layout;
    // Only a check box shows the window's colour behind it; the other kinds bring their own face
    // colour.
    if (s.kind == vcl::ControlKind::CheckBox) return RenderCheckBox(control, windowColor);
    const int width = std::clamp(s.width, 0, kMaxSide), height = std::clamp(s.height, 0, kMaxSide);
    const bool edit = s.kind == vcl::ControlKind::Edit;
    const vcl::TColor face = edit ? vcl::clWhite : vcl::clBtnFace;
    vcl::Raster picture(width, height, vcl::ColorToPixel(face));
    // The border loops below index height - 1 and width - 1, so an empty picture has to leave
    // here.
    if (picture.empty()) return picture;
    for (int x = 0; x < width; ++x) picture.at(x, 0) = picture.at(x, height - 1) = kBorderPixel;
    for (int y = 0; y < height; ++y) picture.at(0, y) = picture.at(width - 1, y) = kBorderPixel;
    vcl::RasterSurface surface(picture);
    const int textTop = std::max(0, (height - std::abs(s.font.Height)) / 2);
    surface.TextOut(3, textTop, control.text, s.font, face);
    return picture;
}

// A device context on a window's client area. It looks the window up at
// every call, so it outlives the window harmlessly.
class ClientSurface : public vcl::Surface {
public:
    ClientSurface(Pixels& pixels, vcl::HWND window) : pixels_(pixels), window_(window) {}

    // A window that has gone reports zero size, and the drawing calls below then neither draw nor
    // leave a trace.
    int Width() const override { return Target() ? Target()->width : 0; }
    int Height() const override { return Target() ? Target()->height : 0; }

    void Line(int x0, int y0, int x1, int y1, vcl::TColor color) override {
        vcl::Raster* target = Target();
        if (!target) return;
        // Lines enter the trace only when the setup asks for them. Copies and text are traced
        // regardless, and fills are not traced.
        if (pixels_.RecordsLines()) {
            // The zero time is a placeholder that Trace overwrites with the clock's.
            TraceEntry entry = MakeEntry(TraceEntry::Line, 0);
            entry.window = window_;
            entry.x0 = x0, entry.y0 = y0, entry.x1 = x1, entry.y1 = y1;
            pixels_.Trace(entry);
        }
        vcl::RasterSurface(*target).Line(x0, y0, x1, y1, color);
    }
    void FillRect(const vcl::TRect& r, vcl::TColor color) override {
        if (vcl::Raster* target = Target()) vcl::RasterSurface(*target).FillRect(r, color);
    }
    void PutRaster(int x, int y, const vcl::Raster& picture) override {
        vcl::Raster* target = Target();
        if (!target) return;
        TraceEntry entry = MakeEntry(TraceEntry::CopyRect, 0);
        entry.window = window_;
        // The trace keeps the rectangle as the program asked for it, before any cut to the
        // window's edges.
        entry.x0 = x, entry.y0 = y, entry.x1 = x + picture.width, entry.y1 = y + picture.height;
        pixels_.Trace(entry);
        vcl::RasterSurface(*target).PutRaster(x, y, picture);
    }
    vcl::Raster GetRaster(const vcl::TRect& r) override {
        // The subtraction is done in 64 bits because the edges may lie at opposite ends of the int
        // range, where a 32-bit difference would overflow.
        const int64_t width = int64_t(r.Right) - r.Left, height = int64_t(r.Bottom) - r.Top;
        if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return vcl::Raster();
        if (vcl::Raster* target = Target()) return vcl::RasterSurface(*target).GetRaster(r);
        // A window that has gone still yields a zeroed picture of the size asked for, so the
        // caller can index it as usual. Only a bad size gives an empty raster.
        return vcl::Raster(int(width), int(height), 0);
    }
    void TextOut(int x, int y, const std::string& text, const vcl::TFont& font, vcl::TColor background) override {
        vcl::Raster* target = Target();
        if (!target) return;
        TraceEntry entry = MakeEntry(TraceEntry::Text, 0);
        entry.window = window_;
        entry.x0 = x, entry.y0 = y;
        entry.text = text;
        pixels_.Trace(entry);
        vcl::RasterSurface(*target).TextOut(x, y, text, font, background);
    }

private:
    vcl::Raster* Target() const { return pixels_.RasterOf(window_); }

    Pixels& pixels_;
    vcl::HWND window_;
};

// A device context on the whole screen: reads what the screen shows, and
// writes into whatever window lies under each pixel.
class ScreenSurface : public vcl::Surface {
public:
    explicit ScreenSurface(Pixels& pixels) : pixels_(pixels) {}

    int Width() const override { return pixels_.ScreenWidth(); }
    int Height() const override { return pixels_.ScreenHeight(); }

    void Line(int x0, int y0, int x1, int y1, vcl::TColor color) override {
        if (pixels_.RecordsLines()) {
            TraceEntry entry = MakeEntry(TraceEntry::Line, 0);
            // The entry carries the desktop's handle even when the context was asked for with
            // window 0.
            entry.window = pixels_.DesktopWindow();
            entry.x0 = x0, entry.y0 = y0, entry.x1 = x1, entry.y1 = y1;
            pixels_.Trace(entry);
        }
        // A line includes its end points but a rectangle excludes its right and bottom edges,
        // hence the added one: x from 5 to 2 gives left 2 and right 6. The sum is made in 64 bits
        // and capped, so an end at INT32_MAX does not wrap.
        const vcl::TRect box{std::min(x0, x1), std::min(y0, y1), int(std::min<int64_t>(std::max(x0, x1) + int64_t(1), INT32_MAX)),
                             int(std::min<int64_t>(std::max(y0, y1) + int64_t(1), INT32_MAX))};
        Apply(box, [&](vcl::RasterSurface& s, int dx, int dy) { s.Line(x0 + dx, y0 + dy, x1 + dx, y1 + dy, color); });
    }
    void FillRect(const vcl::TRect& r, vcl::TColor color) override {
        // The offsets dx and dy turn screen coordinates into those of the copied area: with the
        // area starting at column 50, dx is -50 and a rectangle at left 50 is drawn at 0.
        Apply(r, [&](vcl::RasterSurface& s, int dx, int dy) {
            s.FillRect(vcl::Rect(r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy), color);
        });
    }
    void PutRaster(int x, int y, const vcl::Raster& picture) override {
        TraceEntry entry = MakeEntry(TraceEntry::CopyRect, 0);
        entry.window = pixels_.DesktopWindow();
        entry.x0 = x, entry.y0 = y, entry.x1 = x + picture.width, entry.y1 = y + picture.height;
        pixels_.Trace(entry);
        Apply(vcl::Rect(x, y, x + picture.width, y + picture.height),
              [&](vcl::RasterSurface& s, int dx, int dy) { s.PutRaster(x + dx, y + dy, picture); });
    }
    vcl::Raster GetRaster(const vcl::TRect& r) override {
        const int64_t width = int64_t(r.Right) - r.Left, height = int64_t(r.Bottom) - r.Top;
        if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return vcl::Raster();
        return pixels_.Compose(r);
    }
    void TextOut(int x, int y, const std::string& text, const vcl::TFont& font, vcl::TColor background) override {
        TraceEntry entry = MakeEntry(TraceEntry::Text, 0);
        entry.window = pixels_.DesktopWindow();
        entry.x0 = x, entry.y0 = y;
        entry.text = text;
        pixels_.Trace(entry);
        // The extent of the text is not measured, so the whole screen is taken as the area. That
        // costs a full composition, but still only changed pixels are written back.
        Apply(vcl::Rect(0, 0, Width(), Height()),
              [&](vcl::RasterSurface& s, int dx, int dy) { s.TextOut(x + dx, y + dy, text, font, background); });
    }

private:
    // Draws on a copy of the screen area, then hands every changed pixel to
    // the window beneath it.
    template <class Draw>
    void Apply(const vcl::TRect& area, Draw draw) {
        // Cutting to the screen first bounds the copy, and an area wholly outside it ends the
        // call.
        const vcl::TRect region = Intersect(area, vcl::Rect(0, 0, Width(), Height()));
        if (Empty(region)) return;
        const vcl::Raster before = pixels_.Compose(region);
        vcl::Raster after = before;
        vcl::RasterSurface surface(after);
        draw(surface, -region.Left, -region.Top);
        // The comparison finds what was drawn without knowing the shape. A pixel drawn in the
        // colour already shown counts as unchanged, so the raster beneath is not written there.
        for (int y = 0; y < region.Height(); ++y)
            for (int x = 0; x < region.Width(); ++x)
                if (after.at(x, y) != before.at(x, y))
                    pixels_.WriteScreenPixel(region.Left + x, region.Top + y, after.at(x, y));
    }

    Pixels& pixels_;
};

}  // namespace

void Pixels::Trace(TraceEntry entry) {
    entry.at = clock_.Now();
    record_.trace.push_back(std::move(entry));
}

// The pointer leads into the window's own state and must not be kept beyond the window's life. The
// surfaces therefore ask again at each call.
vcl::Raster* Pixels::RasterOf(vcl::HWND window) {
    WindowState* state = desktop_.Window(window);
    return state ? &state->raster : nullptr;
}

void Pixels::Paint(WindowState& window) {
    // The flag is cleared before the client paints, so a repaint requested during painting is not
    // lost. The Paint entry is also written first, which puts the entries of the drawing after it.
    window.needsPaint = false;
    Trace(MakeEntry(TraceEntry::Paint, 0, window.handle));
    ClientSurface surface(*this, window.handle);
    // The window needs a client, and the desktop must still find it by its handle, since the
    // surface reaches the raster that way.
    window.client->Paint(surface);
}

vcl::Raster Pixels::Compose(const vcl::TRect& region) const {
    // An inverted region becomes empty, and one beyond kMaxSide loses its right or bottom part
    // while its top-left corner stays put. The differences are taken in 64 bits to avoid overflow.
    const int width = int(std::clamp<int64_t>(int64_t(region.Right) - region.Left, 0, kMaxSide));
    const int height = int(std::clamp<int64_t>(int64_t(region.Bottom) - region.Top, 0, kMaxSide));
    const vcl::TRect area{region.Left, region.Top, region.Left + width, region.Top + height};
    vcl::Raster out(width, height, 0);
    Blit(out, area, desktop_.Background(), 0, 0, area);
    // The order matters: each later window overwrites those below it.
    for (const WindowState* window : desktop_.ShownBottomUp()) {
        const vcl::TRect& r = window->rect;
        // Equal rectangles mean a window without a frame, whose client area covers all of it.
        // Otherwise the frame is filled first and the caption laid over it: a window from (0, 0)
        // to (200, 100) gets a caption from (4, 4) to (196, 27).
        if (window->clientRect != r) {
            Fill(out, area, r, kFramePixel);
            Fill(out, area, vcl::Rect(r.Left + 4, r.Top + kCaptionTop, r.Right - 4, r.Top + kCaptionTop + kCaptionHeight),
                 kCaptionPixel);
        }
        // The client rectangle is the clip, so a raster larger than the client area does not spill
        // over the frame.
        Blit(out, area, window->raster, window->clientRect.Left, window->clientRect.Top, window->clientRect);
        for (vcl::HWND handle : window->controls) {
            const ControlState* control = desktop_.Control(handle);
            if (!control) continue;
            const vcl::ControlLayout& s = control->layout;
            // Controls are drawn anew from their present text and state and are not stored in the
            // raster, so a changed caption shows at the next composition without a repaint.
            Blit(out, area, RenderControl(*control, window->layout.color), window->clientRect.Left + s.left,
                 window->clientRect.Top + s.top, window->clientRect);
        }
    }
    return out;
}

// Gives the pixel to the topmost window at that point, or to the background where there is none.
void Pixels::WriteScreenPixel(int x, int y, uint32_t pixel) {
    WindowState* top = desktop_.TopWindowAt(x, y);
    if (!top) {
        vcl::Raster& background = desktop_.Background();
        if (x >= 0 && y >= 0 && x < background.width && y < background.height) background.at(x, y) = pixel;
        return;
    }
    // A point on the frame falls outside the raster and is dropped, not passed to a window below:
    // with the client area starting at column 104, x 100 gives cx -4. Under a control the raster
    // does change, but the control still covers it.
    const int cx = x - top->clientRect.Left, cy = y - top->clientRect.Top;
    if (cx >= 0 && cy >= 0 && cx < top->raster.width && cy < top->raster.height) top->raster.at(cx, cy) = pixel;
}

vcl::Surface* Pixels::GetDC(vcl::HWND window) {
    std::unique_ptr<vcl::Surface> surface;
    // Zero is tested before the lookup because it stands for the screen here, not for an unknown
    // window, which gets nullptr.
    if (window == 0 || window == desktop_.DesktopWindow())
        surface = std::make_unique<ScreenSurface>(*this);
    else if (desktop_.Window(window))
        surface = std::make_unique<ClientSurface>(*this, window);
    else
        return nullptr;
    vcl::Surface* dc = surface.get();
    // The map owns the surface, and the plain pointer is both the key and what the caller holds.
    // The window is kept as it was passed, for ReleaseDC to compare.
    handedOut_[dc] = HandedOut{window, std::move(surface)};
    return dc;
}

bool Pixels::ReleaseDC(vcl::HWND window, vcl::Surface* dc) {
    auto it = handedOut_.find(dc);
    // The window must be the very value given to GetDC: a context obtained with 0 is not released
    // with the desktop's handle. A refusal leaves the context open and counted.
    if (!dc || it == handedOut_.end() || it->second.window != window) return false;
    // This destroys the surface, so the caller's pointer is dead from here on.
    handedOut_.erase(it);
    return true;
}

}  // namespace headless
