// The show's working state and what its window's handlers do with it: one
// object of the saver unit, made with the saver window and freed in the
// unit's finalization. The handlers (saver.h) call it with the parts of the
// window it drives. It owns what the show holds until it ends: the registry
// objects and screen canvases that activations make, the 1 ms pause timer,
// the slide source, the wipes' state and, for the length of a tick, the
// read-ahead of its slide.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "vcl/Forms.h"
#include "vcl/Graphics.h"
#include "vcl/Registry.h"
#include "vcl/Windows.h"
#include "zarp/SlidePlace.h"
#include "zarp/SlideReadAhead.h"
#include "zarp/SlideSource.h"
#include "zarp/Wipes.h"

namespace saver {

// The parts of the saver window that the show drives, and the window's
// placement of its slide: with the place that came with a slide read
// ahead, or none to work it out afresh.
struct ShowWindow {
    vcl::TForm& form;
    vcl::TImage& slide;
    vcl::TTimer& timer;
    std::function<void(const std::optional<SlidePlace>& ahead)> placeSlide;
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

    // What the show holds now, for its readers.
    SlideSource* Source() const { return source_.get(); }
    const WipeState& Wiping() const { return wipes_; }
    int32_t WipeIndex() const { return wipeIndex_; }
    int32_t ScalePercent() const { return scalePercent_; }
    const vcl::TCanvas* DesktopCanvas() const { return desktopCanvas_; }
    vcl::TRect CopyArea() const { return copyArea_; }
    // The screen as it is now, with the scaling that activation read.
    SlideScreen Screen() const;

private:
    class TickEnd;  // lives for the tick: its end wraps the counters

    // Activation, in the order it runs: the settings, the first slide, then
    // the screen's canvas.
    void ReadSettings(vcl::TTimer& timer);
    vcl::TRegistry& NewRegistry();
    // Activation's slide: the source's first, read at once into picture.
    std::optional<SlidePlace> ShowFirstSlide(vcl::TPicture& picture, const SlideScreen& screen);
    void NewDesktopCanvas();

    // A tick, in the order it runs: starts reading the slide it shows,
    // while the wipe draws,
    void ReadAhead(vcl::TPicture& picture, const SlideScreen& screen);
    // draws the wipe of WipeIndex on the window's canvas, and names it,
    void DrawNextWipe(vcl::TCanvas& canvas);
    // and takes its slide: the source moves on, the slide read ahead
    // becomes the picture. Its place, as SlideReadAhead::Show.
    std::optional<SlidePlace> TakeSlide();
    void EndTick();
    uint32_t WaitMs(uint32_t bound) const;


    // The settings, as the latest activation read them.
    int32_t delaySeconds_ = 0;
    int32_t scalePercent_ = 0;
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
    std::unique_ptr<SlideSource> source_;
    std::optional<SlideReadAhead> readAhead_;  // last: the first to go
    bool carried_ = false;                     // readAhead_ is the last tick's
    bool readAheadTaken_ = false;              // the source has moved past its file
};

}  // namespace saver
