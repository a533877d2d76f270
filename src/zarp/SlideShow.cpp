#include "zarp/SlideShow.h"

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

}  // namespace

class TSlideShow::TickEnd {
public:
    explicit TickEnd(TSlideShow& show) : show_(show) {}
    TickEnd(const TickEnd&) = delete;
    TickEnd& operator=(const TickEnd&) = delete;
    // However the tick ends, the read-ahead is done with and WipeIndex
    // wraps at the number of wipes.
    ~TickEnd() { show_.EndTick(); }

private:
    TSlideShow& show_;
};

TSlideShow::TSlideShow()
    : pauseTimerHeld_(Windows::timeBeginPeriod(PauseTimerPeriodMs) == Windows::TIMERR_NOERROR) {}

TSlideShow::~TSlideShow() {
    readAhead_.reset();
    if (pauseTimerHeld_) Windows::timeEndPeriod(PauseTimerPeriodMs);
    canvases_.clear();
    registries_.clear();
}

void TSlideShow::Activate(const ShowWindow& window) {
    source_ = MakeSlideSource();
    mouseAnchored_ = false;
    Windows::ShowCursor(FALSE);
    window.form.SetColor(vcl::clBlack);
    window.form.SetWidth(ScreenWidth());
    window.form.SetHeight(ScreenHeight());
    SizeWipes(wipes_);
    ReadSettings(window.timer);
    PlaceSlide(window.slide, ShowFirstSlide(window.slide.Picture, Screen()));
    NewDesktopCanvas();
}

// The timer is set from DelaySeconds however the read ends.
void TSlideShow::ReadSettings(vcl::TTimer& timer) {
    vcl::TRegistry& registry = NewRegistry();
    auto setInterval = [this, &timer] {
        timer.SetInterval(static_cast<uint32_t>(rtl::MulWrap(delaySeconds_, 1000)));
    };
    try {
        if (registry.OpenKey(zarp::SettingsKey, false)) {
            delaySeconds_ = registry.ReadInteger(zarp::DelayValueName);
            scalePercent_ = registry.ReadInteger(zarp::ScalingValueName);
            const std::string folder = PictureFolder(registry);
            if (!folder.empty()) source_ = MakeSlideSource(folder);
        } else {
            delaySeconds_ = zarp::DefaultDelaySeconds;
            scalePercent_ = zarp::DefaultScalePercent;
        }
    } catch (...) {
        setInterval();
        throw;
    }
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
    SlideReadAhead first(picture, screen, source_->First(), SlideReadAhead::When::AtOnce);
    return first.Show(*source_);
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
    PlaceSlide(window.slide, TakeSlide());
}

void TSlideShow::ReadAhead(vcl::TPicture& picture, const SlideScreen& screen) {
    readAhead_.emplace(picture, screen, source_ ? source_->Upcoming() : std::nullopt,
                       SlideReadAhead::When::WhileTheWipeDraws);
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
    source_->Next();
    return readAhead_->Show(*source_);
}

void TSlideShow::EndTick() {
    readAhead_.reset();
    if (wipeIndex_ == int32_t(Wipes().size())) wipeIndex_ = 0;
}

void TSlideShow::PlaceSlide(vcl::TImage& slide, const std::optional<SlidePlace>& ahead) const {
    const SlidePlace place = ahead && ahead->screen == Screen()
                                 ? *ahead
                                 : PlaceOf(slide.Picture.Width(), slide.Picture.Height(), Screen());
    slide.SetWidth(place.width);
    slide.SetHeight(place.height);
    slide.SetLeft(place.left);
    slide.SetTop(place.top);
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
