#include "zarp/SlideShow.h"

#include <limits>
#include <string>
#include <utility>

#include "rtl/SysUtils.h"
#include "vcl/SystemServices.h"
#include "vcl/Windowing.h"
#include "zarp/Locations.h"
#include "zarp/MakeSlideSource.h"
#include "zarp/ScreenSize.h"

namespace saver {

namespace {

// Windows ends a pause on a tick of the process's timer, every 15.6 ms
// unless the process asks for a finer one, and the wipes pause for 7 to
// 30 ms: the show holds a 1 ms timer from its start to its end.
constexpr Windows::UINT PauseTimerPeriodMs = 1;

// The screen part that a tick copies ends here, whatever the screen's size.
constexpr int32_t CopyAreaRight = 800, CopyAreaBottom = 600;

// The folder is a choice the user may never have made: a value of another
// type is no folder, said in a line, not in a report.
std::string PictureFolder(vcl::TRegistry& registry) {
    try {
        return zarp::ReadPictureFolder(registry);
    } catch (const rtl::ERegistryException&) {
        vcl::services().Note(std::string("the setting \"") + zarp::FolderValueName +
                             "\" is not a text: showing the installed slides");
        return "";
    }
}

// How long the show waits for a slide's reading, which is done at once for
// a healthy file: activation's, then a tick's once its wipe is drawn. A
// file on a disk or share that stopped answering is left behind after it.
constexpr uint32_t FirstSlideWaitMs = 1000, TickSlideWaitMs = 500;

}  // namespace

class TSlideShow::TickEnd {
public:
    explicit TickEnd(TSlideShow& show) : show_(show) {}
    TickEnd(const TickEnd&) = delete;
    TickEnd& operator=(const TickEnd&) = delete;
    // However the tick ends, the read-ahead is done with (unless its slide
    // is still being read: the next tick takes it) and WipeIndex wraps at
    // the number of wipes.
    ~TickEnd() { show_.EndTick(); }

private:
    TSlideShow& show_;
};

TSlideShow::TSlideShow()
    : pauseTimerHeld_(Windows::timeBeginPeriod(PauseTimerPeriodMs) == Windows::TIMERR_NOERROR) {}

TSlideShow::~TSlideShow() {
    if (readAhead_ && readAheadTaken_ && readAhead_->Pending()) source_->NeverShown();
    readAhead_.reset();
    if (pauseTimerHeld_) Windows::timeEndPeriod(PauseTimerPeriodMs);
    canvases_.clear();
    registries_.clear();
}

void TSlideShow::Activate(const ShowWindow& window) {
    mouseAnchored_ = false;
    Windows::ShowCursor(FALSE);
    window.form.SetColor(vcl::clBlack);
    window.form.SetWidth(ScreenWidth());
    window.form.SetHeight(ScreenHeight());
    SizeWipes(wipes_);
    ReadSettings(window.timer);
    window.placeSlide(ShowFirstSlide(window.slide.Picture, Screen()));
    NewDesktopCanvas();
}

// The timer is set from DelaySeconds however the read ends, and the show
// has its slides whatever becomes of it: the installed ones unless a
// folder is read.
void TSlideShow::ReadSettings(vcl::TTimer& timer) {
    vcl::TRegistry& registry = NewRegistry();
    auto setInterval = [this, &timer] {
        timer.SetInterval(static_cast<uint32_t>(rtl::MulWrap(delaySeconds_, 1000)));
    };
    std::string folder;
    try {
        if (registry.OpenKey(zarp::SettingsKey, false)) {
            delaySeconds_ = registry.ReadInteger(zarp::DelayValueName);
            scalePercent_ = registry.ReadInteger(zarp::ScalingValueName);
            folder = PictureFolder(registry);
        } else {
            delaySeconds_ = zarp::DefaultDelaySeconds;
            scalePercent_ = zarp::DefaultScalePercent;
        }
    } catch (...) {
        source_ = MakeSlideSource();
        setInterval();
        throw;
    }
    source_ = MakeSlideSource(folder);
    setInterval();
}

vcl::TRegistry& TSlideShow::NewRegistry() {
    registries_.push_back(std::make_unique<vcl::TRegistry>());
    return *registries_.back();
}

void TSlideShow::NewDesktopCanvas() {
    canvases_.push_back(std::make_unique<vcl::TCanvas>());
    desktopCanvas_ = canvases_.back().get();
    desktopDC_ = Windows::GetWindowDC(Windows::GetDesktopWindow());
    desktopCanvas_->SetHandle(desktopDC_);
}

std::optional<SlidePlace> TSlideShow::ShowFirstSlide(vcl::TPicture& picture, const SlideScreen& screen) {
    const std::optional<std::string> file = source_->First();
    SlideReadAhead first(picture, screen, file);
    const std::optional<SlidePlace> place = first.Show(*source_, WaitMs(FirstSlideWaitMs));
    if (!first.Pending()) return place;
    source_->Unanswered(*file);
    SlideReadAhead again(picture, screen, source_->First());
    return again.Show(*source_, WaitMs(FirstSlideWaitMs));
}

void TSlideShow::Tick(const ShowWindow& window) {
    const TickEnd end(*this);
    ReadAhead(window.slide.Picture, Screen());
    StartWipe(wipes_);
    copyArea_ = vcl::Rect(window.slide.Left(), window.slide.Height(), CopyAreaRight, CopyAreaBottom);
    // Without a screen canvas (an activation that stopped early) there is
    // nothing to copy from; the rest of the tick does not depend on it.
    if (desktopCanvas_) window.form.Canvas().CopyRect(copyArea_, *desktopCanvas_, copyArea_);
    DrawNextWipe(window.form.Canvas());
    window.placeSlide(TakeSlide());
}

// A slide still read from the last tick is this tick's.
void TSlideShow::ReadAhead(vcl::TPicture& picture, const SlideScreen& screen) {
    carried_ = readAhead_.has_value();
    if (carried_) return;
    readAheadTaken_ = false;
    readAhead_.emplace(picture, screen, source_ ? source_->Upcoming() : std::nullopt);
}

void TSlideShow::DrawNextWipe(vcl::TCanvas& canvas) {
    const int32_t w = wipeIndex_;
    wipeIndex_ = w + 1;
    const std::span<const Wipe> wipes = Wipes();
    if (w < 0 || size_t(w) >= wipes.size()) return;
    vcl::windowing().DrawsWipe(wipes[size_t(w)].name);
    wipes[size_t(w)].draw(wipes_, canvas);
}

std::optional<SlidePlace> TSlideShow::TakeSlide() {
    if (!source_) return std::nullopt;
    if (!readAheadTaken_) source_->Next();
    readAheadTaken_ = true;
    std::optional<SlidePlace> place = readAhead_->Show(*source_, WaitMs(TickSlideWaitMs));
    if (carried_ && readAhead_->Pending()) {  // a whole tick late: its file is left behind
        readAhead_->LeaveBehind(*source_);
        place = readAhead_->Show(*source_, WaitMs(TickSlideWaitMs));
    }
    return place;
}

// A slide not read yet stays on for the next tick, the picture as it is.
void TSlideShow::EndTick() {
    if (readAhead_ && !readAhead_->Pending()) readAhead_.reset();
    if (wipeIndex_ == int32_t(Wipes().size())) wipeIndex_ = 0;
}

// The bound for a source whose files may stop answering; none (as long as
// the reading takes) for one whose files are the machine's own.
uint32_t TSlideShow::WaitMs(uint32_t bound) const {
    return source_->MayStopAnswering() ? bound : std::numeric_limits<uint32_t>::max();
}

SlideScreen TSlideShow::Screen() const { return {ScreenWidth(), ScreenHeight(), scalePercent_}; }

bool TSlideShow::MovedAway(int32_t x) {
    if (!mouseAnchored_) {
        mouseAnchorX_ = x;
        mouseAnchored_ = true;
    }
    const int64_t distance = int64_t(x) - mouseAnchorX_;
    return distance > 5 || distance < -5;
}

void TSlideShow::WindowClosed() {
    Windows::ReleaseDC(Windows::GetDesktopWindow(), desktopDC_);
    Windows::ShowCursor(TRUE);
}

}  // namespace saver
