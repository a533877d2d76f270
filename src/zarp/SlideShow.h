// The show's working state: one object of the saver unit, made with the
// saver window and freed in the unit's finalization. Its handlers (saver.h)
// keep their counters and settings in it under their own names, and it
// owns what the show holds until it ends: the registry objects and screen
// canvases that activations make, the 1 ms pause timer, the slide source
// and, for the length of a tick, the read-ahead of its slide.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "rtl/SysUtils.h"
#include "vcl/Graphics.h"
#include "vcl/Registry.h"
#include "vcl/Windows.h"
#include "zarp/SlidePlace.h"
#include "zarp/SlideReadAhead.h"
#include "zarp/SlideSource.h"

namespace saver {

class TSlideShow {
public:
    // Asks for the 1 ms pause timer that the wipes' pauses need.
    TSlideShow();
    // Gives back the timer and frees the registry objects and canvases.
    ~TSlideShow();
    TSlideShow(const TSlideShow&) = delete;
    TSlideShow& operator=(const TSlideShow&) = delete;

    // The settings, as the latest activation read them.
    vcl::TRegistry* SaverRegistry = nullptr;
    int32_t DelaySeconds = 0;
    int32_t ScalePercent = 0;
    // The wipes' sizes (set at activation) and counters.
    int32_t QuarterWidth = 0;
    int32_t CellSize = 0;
    int32_t WipeIndex = 0;  // the wipe that the next tick draws, in Wipes()
    int32_t WipeStep = 0;
    int32_t GridColumn = 0, GridRow = 0, BlindX = 0, BlindTop = 0, BlindPass = 0;
    // The slide.
    vcl::TRect CopyArea{};
    rtl::Extended ScaledPictureSize = 0;
    vcl::TCanvas* DesktopCanvas = nullptr;
    Windows::HDC DesktopDC = nullptr;
    // The input that ends the show.
    int32_t MouseAnchorX = 0;
    bool MouseAnchored = false;

    // SaverRegistry := a new registry object.
    vcl::TRegistry& NewRegistry();
    // DesktopCanvas := a new canvas on the whole screen's DesktopDC.
    void NewDesktopCanvas();

    // The source of this activation's slides, in place of the last one's.
    void UseSource(std::unique_ptr<SlideSource> source);
    SlideSource* Source() const { return source_.get(); }
    // Activation's slide: the source's first, read at once into picture.
    std::optional<SlidePlace> ShowFirstSlide(vcl::TPicture& picture, const SlideScreen& screen);

    // A tick, in the order it runs:
    class Tick;  // lives for the tick: its end wraps the counters
    // starts reading the slide it shows, while the wipe draws,
    void ReadAhead(vcl::TPicture& picture, const SlideScreen& screen);
    // draws the wipe of WipeIndex on the window's canvas, and names it,
    void DrawNextWipe(vcl::TCanvas& canvas);
    // and takes its slide: the source moves on, the slide read ahead
    // becomes the picture. Its place, as SlideReadAhead::Show.
    std::optional<SlidePlace> TakeSlide();

private:
    void EndTick();

    bool pauseTimerHeld_ = false;
    std::vector<std::unique_ptr<vcl::TRegistry>> registries_;
    std::vector<std::unique_ptr<vcl::TCanvas>> canvases_;
    std::unique_ptr<SlideSource> source_;
    std::optional<SlideReadAhead> readAhead_;  // last: the first to go
    bool carried_ = false;                     // readAhead_ is the last tick's
};

class TSlideShow::Tick {
public:
    explicit Tick(TSlideShow& show) : show_(show) {}
    Tick(const Tick&) = delete;
    Tick& operator=(const Tick&) = delete;
    // However the tick ends, the read-ahead is done with (unless its slide
    // is still being read: the next tick takes it) and WipeIndex wraps at
    // the number of wipes.
    ~Tick() { show_.EndTick(); }

private:
    TSlideShow& show_;
};

}  // namespace saver
