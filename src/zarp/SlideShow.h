// The show's working state and what its window's handlers do with it: one
// object of the saver unit, made with the saver window and freed in the
// unit's finalization. The handlers (saver.h) call it with the parts of the
// window it drives. It owns what the show holds until it ends: the registry
// objects and screen canvases that activations make, the 1 ms pause timer,
// each screen's slides (its source and, for the length of a tick, the
// read-ahead of its slide) and the wipes' state. On every monitor (the
// setting "monitors" 1) each monitor is a screen of its own.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vcl/Forms.h"
#include "vcl/Graphics.h"
#include "vcl/Registry.h"
#include "vcl/Windows.h"
#include "zarp/CatalogueSource.h"
#include "zarp/ScreenSlides.h"
#include "zarp/SlidePlace.h"
#include "zarp/SlideSource.h"
#include "zarp/Wipes.h"

namespace saver {

// The parts of the saver window that the show drives, and the window's
// placement of its slide: with the place that came with a slide read
// ahead, or none to work it out afresh. On every monitor, monitor k's
// slide is image(k), image(0) being slide.
struct ShowWindow {
    vcl::TForm& form;
    vcl::TImage& slide;
    vcl::TTimer& timer;
    std::function<void(const std::optional<SlidePlace>& ahead)> placeSlide;
    std::function<vcl::TImage&(size_t monitor)> image;
};

class TSlideShow {
public:
    // Asks for the 1 ms pause timer that the wipes' pauses need.
    TSlideShow();
    // Gives back the timer and frees the registry objects and canvases.
    ~TSlideShow();
    TSlideShow(const TSlideShow&) = delete;
    TSlideShow& operator=(const TSlideShow&) = delete;

    // The window black, full screen and without a cursor; the settings
    // read and the timer set from them; the first slide shown and placed;
    // a canvas on the whole screen.
    void Activate(const ShowWindow& window);
    // Part of the screen copied onto the window, the next wipe drawn over
    // it, the next slide taken and placed.
    void Tick(const ShowWindow& window);
    // A mouse move to x across the window: true once it lies more than 5
    // pixels from the first move since activation.
    bool MovedAway(int32_t x);
    // The window closed: the screen's device context released, the cursor
    // shown again.
    void WindowClosed();

    // What the show holds now, for its readers: the primary screen's.
    SlideSource* Source() const { return screens_.empty() ? nullptr : screens_.front()->Source(); }
    const WipeState& Wiping() const { return wipes_; }
    int32_t WipeIndex() const { return wipeIndex_; }
    int32_t ScalePercent() const { return scalePercent_; }
    const vcl::TCanvas* DesktopCanvas() const { return desktopCanvas_; }
    vcl::TRect CopyArea() const { return copyArea_; }
    // The screen as it is now, with the scaling that activation read.
    SlideScreen Screen() const;
    // On every monitor: the monitors' rectangles in use, primary first,
    // and each one's wipe.
    bool OnEveryMonitor() const { return everyMonitor_; }
    const std::vector<vcl::TRect>& MonitorLayout() const { return layout_; }
    const WipeState& MonitorWiping(size_t monitor) const { return monitors_.at(monitor).wipes; }

private:
    class TickEnd;  // lives for the tick: its end wraps the counters

    // A monitor as the show on every monitor uses it.
    struct Monitor {
        vcl::TRect rect;  // in screen coordinates
        vcl::TRect area;  // in the window's client area
        WipeState wipes;  // sized for it
    };

    // Activation, in the order it runs: the settings, the first slide, then
    // the screen's canvas.
    void ReadSettings(vcl::TTimer& timer);
    vcl::TRegistry& NewRegistry();
    void NewDesktopCanvas();

    // A tick, in the order it runs: starts reading the slide it shows,
    // while the wipe draws, draws the wipe of WipeIndex on the window's
    // canvas, and names it, and takes its slide (ScreenSlides).
    void DrawNextWipe(vcl::TCanvas& canvas);
    void EndTick();

    // The show on every monitor (MonitorShow.cpp): activation spreads the
    // window over the monitors and shows each one's first slide; a tick
    // follows the monitors as they are now, then reads, wipes and takes
    // every monitor's slide together.
    void ActivateOnEveryMonitor(const ShowWindow& window);
    // The primary's turn among the monitors with the installed slides.
    CatalogueTurn PrimaryTurn() const;
    void TickOnEveryMonitor(const ShowWindow& window);
    // Spreads the window over these monitors; a monitor added gets its own
    // slides and its first slide, one removed leaves its slide behind.
    // The first failure of a monitor's, once every monitor has its slide.
    std::exception_ptr SpreadOver(const ShowWindow& window, const std::vector<vcl::TRect>& layout);
    // The monitors as they are now; returns how many of them had a slide
    // before (the others' first slides are shown).
    size_t FollowMonitors(const ShowWindow& window, std::exception_ptr& failure);
    std::exception_ptr ShowFirstSlides(const ShowWindow& window, size_t from);
    void PreferPortraitMonitors(const ShowWindow& window, const std::vector<size_t>& fresh);
    void CopyScreenOnEveryMonitor(const ShowWindow& window);
    void DrawWipesTogether(vcl::TCanvas& canvas);
    SlideScreen MonitorScreen(size_t monitor) const;
    void PlaceOnMonitor(const ShowWindow& window, size_t monitor, const std::optional<SlidePlace>& ahead);

    // The settings, as the latest activation read them.
    int32_t delaySeconds_ = 0;
    int32_t scalePercent_ = 0;
    std::string folder_;
    bool everyMonitor_ = false;
    WipeState wipes_;
    int32_t wipeIndex_ = 0;  // the wipe that the next tick draws, in Wipes()
    vcl::TRect copyArea_{};
    vcl::TCanvas* desktopCanvas_ = nullptr;
    Windows::HDC desktopDC_ = nullptr;
    // The input that ends the show.
    int32_t mouseAnchorX_ = 0;
    bool mouseAnchored_ = false;

    bool pauseTimerHeld_ = false;
    std::vector<std::unique_ptr<vcl::TRegistry>> registries_;
    std::vector<std::unique_ptr<vcl::TCanvas>> canvases_;
    std::vector<vcl::TRect> layout_;    // on every monitor: Monitors() as last followed
    std::vector<Monitor> monitors_;     // of layout_, in its order
    std::vector<std::unique_ptr<ScreenSlides>> screens_;  // last: the first to go; the primary's first
};

}  // namespace saver
