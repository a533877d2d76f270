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
    SlideReadAhead first(picture, screen, source_->First(), SlideReadAhead::When::AtOnce);
    return first.Show(*source_);
}

void TSlideShow::ReadAhead(vcl::TPicture& picture, const SlideScreen& screen) {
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
    source_->Next();
    return readAhead_->Show(*source_);
}

void TSlideShow::EndTick() {
    readAhead_.reset();
    if (WipeIndex == int32_t(Wipes().size())) WipeIndex = 0;
}

}  // namespace saver
