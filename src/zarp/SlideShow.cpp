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

// Only 1 puts the show on every monitor; a value of another type is said
// in a line, as the folder's is.
bool EveryMonitor(vcl::TRegistry& registry) {
    if (!registry.ValueExists(zarp::MonitorsValueName)) return false;
    try {
        return registry.ReadInteger(zarp::MonitorsValueName) == 1;
    } catch (const rtl::ERegistryException&) {
        vcl::services().Note(std::string("the setting \"") + zarp::MonitorsValueName +
                             "\" is not a number: showing the primary monitor only");
        return false;
    }
}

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
    screens_.clear();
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
    if (everyMonitor_)
        ActivateOnEveryMonitor(window);
    else
        window.placeSlide(screens_.front()->ShowFirst(window.slide.Picture, Screen()));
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
    auto useSource = [this](std::unique_ptr<SlideSource> source) {
        screens_.clear();
        screens_.push_back(std::make_unique<ScreenSlides>(std::move(source)));
    };
    std::string folder;
    everyMonitor_ = false;
    try {
        if (registry.OpenKey(zarp::SettingsKey, false)) {
            delaySeconds_ = registry.ReadInteger(zarp::DelayValueName);
            scalePercent_ = registry.ReadInteger(zarp::ScalingValueName);
            folder = PictureFolder(registry);
            everyMonitor_ = EveryMonitor(registry);
        } else {
            delaySeconds_ = zarp::DefaultDelaySeconds;
            scalePercent_ = zarp::DefaultScalePercent;
        }
    } catch (...) {
        folder_.clear();
        useSource(MakeSlideSource());
        setInterval();
        throw;
    }
    folder_ = folder;
    useSource(MakeSlideSource(folder, PrimaryTurn()));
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

void TSlideShow::Tick(const ShowWindow& window) {
    const TickEnd end(*this);
    if (everyMonitor_) return TickOnEveryMonitor(window);
    if (!screens_.empty()) screens_.front()->ReadAhead(window.slide.Picture, Screen());
    StartWipe(wipes_);
    copyArea_ = vcl::Rect(window.slide.Left(), window.slide.Height(), CopyAreaRight, CopyAreaBottom);
    // Without a screen canvas (an activation that stopped early) there is
    // nothing to copy from; the rest of the tick does not depend on it.
    if (desktopCanvas_) window.form.Canvas().CopyRect(copyArea_, *desktopCanvas_, copyArea_);
    DrawNextWipe(window.form.Canvas());
    window.placeSlide(screens_.empty() ? std::nullopt : screens_.front()->Take());
}

void TSlideShow::DrawNextWipe(vcl::TCanvas& canvas) {
    const int32_t w = wipeIndex_;
    wipeIndex_ = w + 1;
    const std::span<const Wipe> wipes = Wipes();
    if (w < 0 || size_t(w) >= wipes.size()) return;
    vcl::windowing().DrawsWipe(wipes[size_t(w)].name);
    RunWipe(wipes[size_t(w)], wipes_, canvas);
}

// A slide not read yet stays on for the next tick, the picture as it is.
void TSlideShow::EndTick() {
    for (const std::unique_ptr<ScreenSlides>& screen : screens_) screen->EndTick();
    if (wipeIndex_ == int32_t(Wipes().size())) wipeIndex_ = 0;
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
