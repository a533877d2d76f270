// Pixels of the headless machine: device contexts over window rasters and
// over the whole screen, the drawing trace, and the composed screen.
#include <algorithm>
#include <climits>

#include "backends/headless/MachineImpl.h"
#include "vcl/RasterSurface.h"

namespace headless {

namespace {

constexpr uint32_t kFramePixel = 0xC0C0C0;
constexpr uint32_t kCaptionPixel = 0x000080;
constexpr uint32_t kBorderPixel = 0x808080;
constexpr int kCaptionTop = 4, kCaptionHeight = 23;

vcl::TRect Intersect(const vcl::TRect& a, const vcl::TRect& b) {
    vcl::TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                 std::min(a.Bottom, b.Bottom)};
    if (r.Right < r.Left) r.Right = r.Left;
    if (r.Bottom < r.Top) r.Bottom = r.Top;
    return r;
}

bool Empty(const vcl::TRect& r) { return r.Width() <= 0 || r.Height() <= 0; }

// Copies picture, whose top-left lies at screen (x, y), into out, which
// shows the screen area region; nothing outside clip changes.
void Blit(vcl::Raster& out, const vcl::TRect& region, const vcl::Raster& picture, int x, int y,
          const vcl::TRect& clip) {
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

// How a native control looks: a face with a border and its text.
vcl::Raster RenderControl(const ControlState& control) {
    const vcl::ControlLayout& s = control.layout;
    const int width = std::clamp(s.width, 0, kMaxSide), height = std::clamp(s.height, 0, kMaxSide);
    const bool edit = s.kind == vcl::ControlKind::Edit;
    const vcl::TColor face = edit ? vcl::clWhite : vcl::clBtnFace;
    vcl::Raster picture(width, height, vcl::ColorToPixel(face));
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
    ClientSurface(Machine::Impl& machine, vcl::HWND window) : machine_(machine), window_(window) {}

    int Width() const override { return Target() ? Target()->width : 0; }
    int Height() const override { return Target() ? Target()->height : 0; }

    void Line(int x0, int y0, int x1, int y1, vcl::TColor color) override {
        vcl::Raster* target = Target();
        if (!target) return;
        if (machine_.machine.recordLines) {
            TraceEntry entry = MakeEntry(TraceEntry::Line);
            entry.window = window_;
            entry.x0 = x0, entry.y0 = y0, entry.x1 = x1, entry.y1 = y1;
            machine_.Record(entry);
        }
        vcl::RasterSurface(*target).Line(x0, y0, x1, y1, color);
    }
    void FillRect(const vcl::TRect& r, vcl::TColor color) override {
        if (vcl::Raster* target = Target()) vcl::RasterSurface(*target).FillRect(r, color);
    }
    void PutRaster(int x, int y, const vcl::Raster& picture) override {
        vcl::Raster* target = Target();
        if (!target) return;
        TraceEntry entry = MakeEntry(TraceEntry::CopyRect);
        entry.window = window_;
        entry.x0 = x, entry.y0 = y, entry.x1 = x + picture.width, entry.y1 = y + picture.height;
        machine_.Record(entry);
        vcl::RasterSurface(*target).PutRaster(x, y, picture);
    }
    vcl::Raster GetRaster(const vcl::TRect& r) override {
        const int64_t width = int64_t(r.Right) - r.Left, height = int64_t(r.Bottom) - r.Top;
        if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return vcl::Raster();
        if (vcl::Raster* target = Target()) return vcl::RasterSurface(*target).GetRaster(r);
        return vcl::Raster(int(width), int(height), 0);
    }
    void TextOut(int x, int y, const std::string& text, const vcl::TFont& font, vcl::TColor background) override {
        vcl::Raster* target = Target();
        if (!target) return;
        TraceEntry entry = MakeEntry(TraceEntry::Text);
        entry.window = window_;
        entry.x0 = x, entry.y0 = y;
        entry.text = text;
        machine_.Record(entry);
        vcl::RasterSurface(*target).TextOut(x, y, text, font, background);
    }

private:
    vcl::Raster* Target() const {
        WindowState* window = machine_.Window(window_);
        return window ? &window->raster : nullptr;
    }

    Machine::Impl& machine_;
    vcl::HWND window_;
};

// A device context on the whole screen: reads what the screen shows, and
// writes into whatever window lies under each pixel.
class ScreenSurface : public vcl::Surface {
public:
    explicit ScreenSurface(Machine::Impl& machine) : machine_(machine) {}

    int Width() const override { return machine_.screenWidth; }
    int Height() const override { return machine_.screenHeight; }

    void Line(int x0, int y0, int x1, int y1, vcl::TColor color) override {
        if (machine_.machine.recordLines) {
            TraceEntry entry = MakeEntry(TraceEntry::Line);
            entry.window = machine_.desktopWindow;
            entry.x0 = x0, entry.y0 = y0, entry.x1 = x1, entry.y1 = y1;
            machine_.Record(entry);
        }
        const vcl::TRect box{std::min(x0, x1), std::min(y0, y1), int(std::min<int64_t>(std::max(x0, x1) + int64_t(1), INT32_MAX)),
                             int(std::min<int64_t>(std::max(y0, y1) + int64_t(1), INT32_MAX))};
        Apply(box, [&](vcl::RasterSurface& s, int dx, int dy) { s.Line(x0 + dx, y0 + dy, x1 + dx, y1 + dy, color); });
    }
    void FillRect(const vcl::TRect& r, vcl::TColor color) override {
        Apply(r, [&](vcl::RasterSurface& s, int dx, int dy) {
            s.FillRect(vcl::Rect(r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy), color);
        });
    }
    void PutRaster(int x, int y, const vcl::Raster& picture) override {
        TraceEntry entry = MakeEntry(TraceEntry::CopyRect);
        entry.window = machine_.desktopWindow;
        entry.x0 = x, entry.y0 = y, entry.x1 = x + picture.width, entry.y1 = y + picture.height;
        machine_.Record(entry);
        Apply(vcl::Rect(x, y, x + picture.width, y + picture.height),
              [&](vcl::RasterSurface& s, int dx, int dy) { s.PutRaster(x + dx, y + dy, picture); });
    }
    vcl::Raster GetRaster(const vcl::TRect& r) override {
        const int64_t width = int64_t(r.Right) - r.Left, height = int64_t(r.Bottom) - r.Top;
        if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return vcl::Raster();
        return machine_.Compose(r);
    }
    void TextOut(int x, int y, const std::string& text, const vcl::TFont& font, vcl::TColor background) override {
        TraceEntry entry = MakeEntry(TraceEntry::Text);
        entry.window = machine_.desktopWindow;
        entry.x0 = x, entry.y0 = y;
        entry.text = text;
        machine_.Record(entry);
        Apply(vcl::Rect(0, 0, Width(), Height()),
              [&](vcl::RasterSurface& s, int dx, int dy) { s.TextOut(x + dx, y + dy, text, font, background); });
    }

private:
    // Draws on a copy of the screen area, then hands every changed pixel to
    // the window beneath it.
    template <class Draw>
    void Apply(const vcl::TRect& area, Draw draw) {
        const vcl::TRect region = Intersect(area, vcl::Rect(0, 0, Width(), Height()));
        if (Empty(region)) return;
        const vcl::Raster before = machine_.Compose(region);
        vcl::Raster after = before;
        vcl::RasterSurface surface(after);
        draw(surface, -region.Left, -region.Top);
        for (int y = 0; y < region.Height(); ++y)
            for (int x = 0; x < region.Width(); ++x)
                if (after.at(x, y) != before.at(x, y))
                    machine_.WriteScreenPixel(region.Left + x, region.Top + y, after.at(x, y));
    }

    Machine::Impl& machine_;
};

}  // namespace

void Machine::Impl::Record(TraceEntry entry) {
    entry.at = machine.now_;
    machine.trace.push_back(std::move(entry));
}

std::unique_ptr<vcl::Surface> Machine::Impl::WindowSurface(vcl::HWND window) {
    return std::make_unique<ClientSurface>(*this, window);
}

std::unique_ptr<vcl::Surface> Machine::Impl::ScreenSurface() { return std::make_unique<headless::ScreenSurface>(*this); }

vcl::Raster Machine::Impl::Compose(const vcl::TRect& region) {
    const int width = int(std::clamp<int64_t>(int64_t(region.Right) - region.Left, 0, kMaxSide));
    const int height = int(std::clamp<int64_t>(int64_t(region.Bottom) - region.Top, 0, kMaxSide));
    const vcl::TRect area{region.Left, region.Top, region.Left + width, region.Top + height};
    vcl::Raster out(width, height, 0);
    Blit(out, area, desktop, 0, 0, area);

    std::vector<const WindowState*> shown;
    for (const auto& [handle, window] : windows)
        if (window->visible) shown.push_back(window.get());
    std::sort(shown.begin(), shown.end(), [](const WindowState* a, const WindowState* b) { return a->z < b->z; });
    for (const WindowState* window : shown) {
        const vcl::TRect& r = window->rect;
        if (window->clientRect != r) {
            Fill(out, area, r, kFramePixel);
            Fill(out, area, vcl::Rect(r.Left + 4, r.Top + kCaptionTop, r.Right - 4, r.Top + kCaptionTop + kCaptionHeight),
                 kCaptionPixel);
        }
        Blit(out, area, window->raster, window->clientRect.Left, window->clientRect.Top, window->clientRect);
        for (vcl::HWND handle : window->controls) {
            auto it = controls.find(handle);
            if (it == controls.end()) continue;
            const vcl::ControlLayout& s = it->second.layout;
            Blit(out, area, RenderControl(it->second), window->clientRect.Left + s.left,
                 window->clientRect.Top + s.top, window->clientRect);
        }
    }
    return out;
}

void Machine::Impl::WriteScreenPixel(int x, int y, uint32_t pixel) {
    WindowState* top = nullptr;
    for (auto& [handle, window] : windows) {
        const vcl::TRect& r = window->rect;
        if (!window->visible || x < r.Left || y < r.Top || x >= r.Right || y >= r.Bottom) continue;
        if (!top || window->z > top->z) top = window.get();
    }
    if (!top) {
        if (x >= 0 && y >= 0 && x < desktop.width && y < desktop.height) desktop.at(x, y) = pixel;
        return;
    }
    const int cx = x - top->clientRect.Left, cy = y - top->clientRect.Top;
    if (cx >= 0 && cy >= 0 && cx < top->raster.width && cy < top->raster.height) top->raster.at(cx, cy) = pixel;
}

vcl::Surface* Machine::Impl::HandOut(vcl::HWND window, std::unique_ptr<vcl::Surface> surface) {
    vcl::Surface* dc = surface.get();
    deviceContexts[dc] = DeviceContext{window, std::move(surface)};
    return dc;
}

vcl::Surface* Machine::GetDC(vcl::HWND window) {
    if (window == 0 || window == impl_->desktopWindow) return impl_->HandOut(window, impl_->ScreenSurface());
    if (!impl_->Window(window)) return nullptr;
    return impl_->HandOut(window, impl_->WindowSurface(window));
}

// Windows here draw their frames themselves, so a window's whole-window
// context reaches its client area only.
vcl::Surface* Machine::GetWindowDC(vcl::HWND window) { return GetDC(window); }

bool Machine::ReleaseDC(vcl::HWND window, vcl::Surface* dc) {
    auto it = impl_->deviceContexts.find(dc);
    if (!dc || it == impl_->deviceContexts.end() || it->second.window != window) return false;
    impl_->deviceContexts.erase(it);
    return true;
}

int Machine::OpenDCs() const { return int(impl_->deviceContexts.size()); }

vcl::Raster Machine::Screen() { return impl_->Compose(vcl::Rect(0, 0, impl_->screenWidth, impl_->screenHeight)); }

vcl::Raster Machine::WindowPixels(vcl::HWND window) const {
    const WindowState* state = impl_->Window(window);
    return state ? state->raster : vcl::Raster();
}

}  // namespace headless
