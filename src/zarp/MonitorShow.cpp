// The show on every monitor: each monitor a screen of its own, its own
// slide placed for its size, its own wipe, all of them drawn and paced in
// the same tick.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "vcl/AreaSurface.h"
#include "vcl/Windowing.h"
#include "zarp/MakeSlideSource.h"
#include "zarp/PortraitPreference.h"
#include "zarp/ScreenSize.h"
#include "zarp/SlideShow.h"

namespace saver {

namespace {

// The screen part that a tick copies ends here on each monitor, as on the
// one screen.
constexpr int32_t CopyAreaRight = 800, CopyAreaBottom = 600;

vcl::TRect Bounding(const std::vector<vcl::TRect>& rects) {
    vcl::TRect bounds = rects.front();
    for (const vcl::TRect& r : rects) {
        bounds.Left = std::min(bounds.Left, r.Left);
        bounds.Top = std::min(bounds.Top, r.Top);
        bounds.Right = std::max(bounds.Right, r.Right);
        bounds.Bottom = std::max(bounds.Bottom, r.Bottom);
    }
    return bounds;
}

vcl::TRect Moved(const vcl::TRect& r, int32_t dx, int32_t dy) {
    return vcl::Rect(r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy);
}

int32_t Saturated(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Runs each monitor's part of a step, every one of them whatever another
// raised; the first failure, for the caller to raise when the step is done.
template <class Part>
std::exception_ptr ForEachMonitor(size_t from, size_t to, Part part) {
    std::exception_ptr failure;
    for (size_t monitor = from; monitor < to; ++monitor) try {
            part(monitor);
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    return failure;
}

void RaiseAny(const std::exception_ptr& failure) {
    if (failure) std::rethrow_exception(failure);
}

bool Portrait(int32_t width, int32_t height) { return height > width; }

// The monitors as they are now; a windowing that tells none has the screen.
std::vector<vcl::TRect> MonitorsNow() {
    std::vector<vcl::TRect> monitors = vcl::windowing().Monitors();
    if (monitors.empty()) monitors.push_back(vcl::Rect(0, 0, ScreenWidth(), ScreenHeight()));
    return monitors;
}

}  // namespace

CatalogueTurn TSlideShow::PrimaryTurn() const {
    return everyMonitor_ ? CatalogueTurn{0, int32_t(MonitorsNow().size())} : CatalogueTurn{};
}

void TSlideShow::ActivateOnEveryMonitor(const ShowWindow& window) {
    monitors_.clear();
    layout_.clear();
    RaiseAny(SpreadOver(window, MonitorsNow()));
}

size_t TSlideShow::FollowMonitors(const ShowWindow& window, std::exception_ptr& failure) {
    const std::vector<vcl::TRect> now = MonitorsNow();
    const size_t shown = std::min(screens_.size(), now.size());
    if (now != layout_) failure = SpreadOver(window, now);
    return shown;
}

std::exception_ptr TSlideShow::SpreadOver(const ShowWindow& window, const std::vector<vcl::TRect>& layout) {
    vcl::windowing().ShowOnEveryMonitor(window.form.Handle(), true);
    const size_t before = monitors_.size();
    for (size_t gone = layout.size(); gone < before; ++gone) {
        vcl::TImage& image = window.image(gone);
        image.Picture.SetAside();  // its memory goes with it
        image.SetBounds(0, 0, 0, 0);
    }
    layout_ = layout;
    monitors_.resize(layout.size());
    const vcl::TRect bounds = Bounding(layout);
    for (size_t k = 0; k < layout.size(); ++k) {
        Monitor& monitor = monitors_[k];
        monitor.rect = layout[k];
        monitor.area = Moved(layout[k], -bounds.Left, -bounds.Top);
        monitor.wipes.monitor = WipeScreen{monitor.area.Width(), monitor.area.Height()};
        SizeWipes(monitor.wipes);
    }
    screens_.resize(std::min(screens_.size(), layout.size()));
    const size_t kept = before == 0 ? 0 : screens_.size();
    const std::exception_ptr failure =
        ForEachMonitor(0, kept, [&](size_t k) { PlaceOnMonitor(window, k, std::nullopt); });
    const std::exception_ptr firstSlides = ShowFirstSlides(window, kept);
    return failure ? failure : firstSlides;
}

// From monitor `from` on: each its own source, taking the installed slides
// in turn with the others, and its first slide.
std::exception_ptr TSlideShow::ShowFirstSlides(const ShowWindow& window, size_t from) {
    const int32_t count = int32_t(monitors_.size());
    for (size_t k = screens_.size(); k < monitors_.size(); ++k)
        screens_.push_back(std::make_unique<ScreenSlides>(MakeSlideSource(folder_, {int32_t(k), count})));
    std::vector<size_t> fresh;
    const std::exception_ptr failure = ForEachMonitor(from, monitors_.size(), [&](size_t k) {
        vcl::TImage& image = window.image(k);
        image.Area = monitors_[k].area;
        const std::optional<SlidePlace> place = screens_[k]->ShowFirst(image.Picture, MonitorScreen(k));
        PlaceOnMonitor(window, k, place);
        if (place) fresh.push_back(k);
    });
    PreferPortraitMonitors(window, fresh);
    return failure;
}

// A monitor added at this tick has just shown its first slide: it takes
// its next one at the next tick. A failure is raised once every monitor
// has had its tick.
void TSlideShow::TickOnEveryMonitor(const ShowWindow& window) {
    std::exception_ptr layoutFailure;
    const size_t shown = FollowMonitors(window, layoutFailure);
    for (size_t k = 0; k < monitors_.size(); ++k) {
        if (k < shown) screens_[k]->ReadAhead(window.image(k).Picture, MonitorScreen(k));
        StartWipe(monitors_[k].wipes);
    }
    CopyScreenOnEveryMonitor(window);
    DrawWipesTogether(window.form.Canvas());
    std::vector<size_t> fresh;
    bool waitedOut = false;  // the tick's wait for readings is spent
    const std::exception_ptr failure = ForEachMonitor(0, shown, [&](size_t k) {
        const std::optional<SlidePlace> place = screens_[k]->Take(waitedOut);
        waitedOut = waitedOut || screens_[k]->Pending();
        PlaceOnMonitor(window, k, place);
        if (place) fresh.push_back(k);
    });
    PreferPortraitMonitors(window, fresh);
    RaiseAny(layoutFailure);
    RaiseAny(failure);
}

// The pictures just taken by these monitors change places where a portrait
// one prefers a portrait monitor; each is placed afresh for its monitor.
void TSlideShow::PreferPortraitMonitors(const ShowWindow& window, const std::vector<size_t>& fresh) {
    std::vector<bool> portraitMonitor, portraitPicture;
    for (size_t k : fresh) {
        const vcl::TPicture& picture = window.image(k).Picture;
        portraitMonitor.push_back(Portrait(monitors_[k].area.Width(), monitors_[k].area.Height()));
        portraitPicture.push_back(Portrait(picture.Width(), picture.Height()));
    }
    const std::vector<size_t> order = PreferPortrait(portraitMonitor, portraitPicture);
    std::vector<std::unique_ptr<vcl::TGraphic>> graphics;
    for (size_t i = 0; i < fresh.size(); ++i)
        graphics.push_back(order[i] == i ? nullptr : window.image(fresh[i]).Picture.SetAside());
    for (size_t i = 0; i < fresh.size(); ++i) {
        if (order[i] == i) continue;
        window.image(fresh[i]).Picture.Assign(std::move(graphics[order[i]]));
        PlaceOnMonitor(window, fresh[i], std::nullopt);
    }
}

// Each monitor's part of the screen copied onto its own area, as the one
// screen's is; the primary's part is the one CopyArea tells.
void TSlideShow::CopyScreenOnEveryMonitor(const ShowWindow& window) {
    vcl::Surface* whole = window.form.Canvas().Handle();
    for (size_t k = 0; k < monitors_.size(); ++k) {
        const Monitor& monitor = monitors_[k];
        const vcl::TImage& image = window.image(k);
        const vcl::TRect part =
            vcl::Rect(image.Left() - monitor.area.Left, image.Height(), CopyAreaRight, CopyAreaBottom);
        if (k == 0) copyArea_ = part;
        if (!desktopCanvas_ || !whole) continue;
        vcl::AreaSurface area(*whole, monitor.area);
        vcl::TCanvas canvas(&area);
        canvas.CopyRect(part, *desktopCanvas_, Moved(part, monitor.rect.Left, monitor.rect.Top));
    }
}

// A step of every monitor's wipe, then one pause, the longest that any of
// them asked for: on equal monitors the wipes take the time of one.
void TSlideShow::DrawWipesTogether(vcl::TCanvas& canvas) {
    const int32_t w = wipeIndex_;
    wipeIndex_ = w + 1;
    const std::span<const Wipe> wipes = Wipes();
    if (w < 0 || size_t(w) >= wipes.size()) return;
    vcl::windowing().DrawsWipe(wipes[size_t(w)].name);
    std::vector<std::unique_ptr<vcl::AreaSurface>> areas;
    std::vector<std::unique_ptr<vcl::TCanvas>> canvases;
    std::vector<WipeSteps> steps;
    for (Monitor& monitor : monitors_) {
        vcl::TCanvas* drawnOn = &canvas;  // without a surface nothing is drawn, and the pauses stay
        if (canvas.Handle()) {
            areas.push_back(std::make_unique<vcl::AreaSurface>(*canvas.Handle(), monitor.area));
            canvases.push_back(std::make_unique<vcl::TCanvas>(areas.back().get()));
            drawnOn = canvases.back().get();
        }
        steps.push_back(wipes[size_t(w)].draw(monitor.wipes, *drawnOn));
    }
    for (;;) {
        std::optional<uint32_t> longest;
        for (WipeSteps& monitorSteps : steps)
            if (const std::optional<uint32_t> pause = monitorSteps.Next()) longest = std::max(longest.value_or(0), *pause);
        if (!longest) return;
        Windows::Sleep(*longest);
    }
}

SlideScreen TSlideShow::MonitorScreen(size_t monitor) const {
    const vcl::TRect& area = monitors_.at(monitor).area;
    return {area.Width(), area.Height(), scalePercent_};
}

// The place that came with a slide read ahead where the monitor is still
// the one it was worked out for; else worked out afresh for the monitor.
void TSlideShow::PlaceOnMonitor(const ShowWindow& window, size_t monitor, const std::optional<SlidePlace>& ahead) {
    vcl::TImage& image = window.image(monitor);
    const SlideScreen screen = MonitorScreen(monitor);
    const SlidePlace place =
        ahead && ahead->screen == screen ? *ahead : PlaceOf(image.Picture.Width(), image.Picture.Height(), screen);
    const vcl::TRect& area = monitors_[monitor].area;
    image.Area = area;
    image.SetBounds(Saturated(int64_t(area.Left) + place.left), Saturated(int64_t(area.Top) + place.top), place.width,
                    place.height);
}

}  // namespace saver
