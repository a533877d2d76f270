#include "zarp/SlideShow.h"

#include <utility>

#include "vcl/Windowing.h"
#include "zarp/Wipes.h"

namespace saver {

namespace {

// Windows ends a pause on a tick of the process's timer, every 15.6 ms
// unless the process asks for a finer one, and the wipes pause for 7 to
// 30 ms: the show holds a 1 ms timer from its start to its end.
constexpr Windows::UINT PauseTimerPeriodMs = 1;

// How long the show waits for a slide's reading, which is done at once for
// a healthy file: activation's, then a tick's once its wipe is drawn. A
// file on a disk or share that stopped answering is left behind after it.
constexpr uint32_t FirstSlideWaitMs = 1000, TickSlideWaitMs = 500;

}  // namespace

TSlideShow::TSlideShow()
    : pauseTimerHeld_(Windows::timeBeginPeriod(PauseTimerPeriodMs) == Windows::TIMERR_NOERROR) {}

TSlideShow::~TSlideShow() {
    readAhead_.reset();
    if (pauseTimerHeld_) Windows::timeEndPeriod(PauseTimerPeriodMs);
    canvases_.clear();
    registries_.clear();
}

vcl::TRegistry& TSlideShow::NewRegistry() {
    registries_.push_back(std::make_unique<vcl::TRegistry>());
    SaverRegistry = registries_.back().get();
    return *SaverRegistry;
}

void TSlideShow::NewDesktopCanvas() {
    canvases_.push_back(std::make_unique<vcl::TCanvas>());
    DesktopCanvas = canvases_.back().get();
    DesktopDC = Windows::GetWindowDC(Windows::GetDesktopWindow());
    DesktopCanvas->SetHandle(DesktopDC);
}

void TSlideShow::UseSource(std::unique_ptr<SlideSource> source) { source_ = std::move(source); }

std::optional<SlidePlace> TSlideShow::ShowFirstSlide(vcl::TPicture& picture, const SlideScreen& screen) {
    const std::optional<std::string> file = source_->First();
    SlideReadAhead first(picture, screen, file, SlideReadAhead::When::AtOnce);
    const std::optional<SlidePlace> place = first.Show(*source_, FirstSlideWaitMs);
    if (!first.Pending()) return place;
    source_->Unanswered(*file);
    SlideReadAhead again(picture, screen, source_->First(), SlideReadAhead::When::AtOnce);
    return again.Show(*source_, FirstSlideWaitMs);
}

// A slide still read from the last tick is this tick's.
void TSlideShow::ReadAhead(vcl::TPicture& picture, const SlideScreen& screen) {
    carried_ = readAhead_.has_value();
    if (carried_) return;
    readAhead_.emplace(picture, screen, source_ ? source_->Upcoming() : std::nullopt,
                       SlideReadAhead::When::WhileTheWipeDraws);
}

void TSlideShow::DrawNextWipe(vcl::TCanvas& canvas) {
    const int32_t w = WipeIndex;
    WipeIndex = w + 1;
    const std::span<const Wipe> wipes = Wipes();
    if (w < 0 || size_t(w) >= wipes.size()) return;
    vcl::windowing().DrawsWipe(wipes[size_t(w)].name);
    wipes[size_t(w)].draw(*this, canvas);
}

std::optional<SlidePlace> TSlideShow::TakeSlide() {
    if (!source_) return std::nullopt;
    if (!carried_) source_->Next();
    std::optional<SlidePlace> place = readAhead_->Show(*source_, TickSlideWaitMs);
    if (carried_ && readAhead_->Pending()) {  // a whole tick late: its file is left behind
        readAhead_->LeaveBehind(*source_);
        place = readAhead_->Show(*source_, TickSlideWaitMs);
    }
    return place;
}

// A slide not read yet stays on for the next tick, the picture as it is.
void TSlideShow::EndTick() {
    if (readAhead_ && !readAhead_->Pending()) readAhead_.reset();
    if (WipeIndex == int32_t(Wipes().size())) WipeIndex = 0;
}

}  // namespace saver
