#include "zarp/saver.h"

#include "vcl/System.h"
#include "vcl/SystemServices.h"
#include "zarp/Locations.h"

namespace saver {

using rtl::Round;
using namespace rtl::Const;

TForm1* Form1 = nullptr;
TSlideShow* SlideShow = nullptr;

namespace {

// The screen part that a tick copies ends here, whatever the screen's size.
constexpr int32_t CopyAreaRight = 800, CopyAreaBottom = 600;

int ScreenWidth() { return Windows::GetSystemMetrics(Windows::SM_CXSCREEN); }
int ScreenHeight() { return Windows::GetSystemMetrics(Windows::SM_CYSCREEN); }

void FreeShow() {
    delete SlideShow;
    SlideShow = nullptr;
}

// The show lives from its window's creation to the process's end, which
// frees it through the unit's finalization or, where a process ends
// without one (the headless machine stopping it), with the process.
void StartShow() {
    FreeShow();
    SlideShow = new TSlideShow;
    vcl::AtProcessEnd(FreeShow);
}

void Finalization() { FreeShow(); }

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

TForm1::TForm1(vcl::TApplication* owner) : TForm(owner) {
    StartShow();
    Caption = "Form1";
    BorderStyle = vcl::bsNone;
    WindowState = vcl::wsMaximized;
    Visible = true;
    SetColor(vcl::clGray);
    DesignLeft = 0;
    DesignTop = 0;
    ClientWidth = 318;
    ClientHeight = 104;
    Font = vcl::TFont{"MS Sans Serif", -11, vcl::clWindowText};
    // The show is placed in screen pixels, whatever the DPI.
    Scaled = false;

    Image1 = Add<vcl::TImage>();
    Image1->Name = "Image1";
    Image1->SetBounds(32, 16, 65, 65);
    Image1->Stretch = true;
    Image1->IncrementalDisplay = false;
    Image1->OnClick = [this](vcl::TObject* s) { FormClick(s); };
    Image1->OnMouseMove = [this](vcl::TObject* s, vcl::TShiftState sh, int x, int y) { Image1MouseMove(s, sh, x, y); };

    Image2 = Add<vcl::TImage>();
    Image2->Name = "Image2";
    Image2->SetBounds(123, 15, 62, 66);

    Timer1 = Add<vcl::TTimer>();
    Timer1->Name = "Timer1";
    Timer1->SetInterval(10000);
    Timer1->OnTimer = [this](vcl::TObject* s) { Timer1Timer(s); };

    OnActivate = [this](vcl::TObject* s) { FormActivate(s); };
    OnClick = [this](vcl::TObject* s) { FormClick(s); };
    OnClose = [this](vcl::TObject* s, vcl::TCloseAction& a) { FormClose(s, a); };
    OnKeyDown = [this](vcl::TObject* s, uint16_t& k, vcl::TShiftState sh) { FormKeyDown(s, k, sh); };
    OnMouseMove = [this](vcl::TObject* s, vcl::TShiftState sh, int x, int y) { Image1MouseMove(s, sh, x, y); };
}

void TForm1::FormActivate(vcl::TObject*) {
    TSlideShow& show = *SlideShow;
    show.MouseAnchored = false;
    Windows::ShowCursor(FALSE);
    Form1->SetColor(vcl::clBlack);
    Form1->SetWidth(ScreenWidth());
    Form1->SetHeight(ScreenHeight());
    show.WipeStep = 1;
    show.QuarterWidth = Round(ScreenWidth() * Quarter);
    show.CellSize = Round(ScreenWidth() * OneTwelfth);

    vcl::TRegistry& registry = show.NewRegistry();
    auto setInterval = [&show] {
        Form1->Timer1->SetInterval(static_cast<uint32_t>(rtl::MulWrap(show.DelaySeconds, 1000)));
    };
    // The show has its slides whatever becomes of the settings' read: the
    // installed ones unless a folder is read.
    std::string folder;
    try {
        if (registry.OpenKey(zarp::SettingsKey, false)) {
            show.DelaySeconds = registry.ReadInteger(zarp::DelayValueName);
            show.ScalePercent = registry.ReadInteger(zarp::ScalingValueName);
            folder = PictureFolder(registry);
        } else {
            show.DelaySeconds = zarp::DefaultDelaySeconds;
            show.ScalePercent = zarp::DefaultScalePercent;
        }
    } catch (...) {
        show.UseSource(MakeSlideSource());
        setInterval();
        throw;
    }
    show.UseSource(MakeSlideSource(folder));
    setInterval();

    PlaceSlide(show.ShowFirstSlide(Image1->Picture, Screen()));
    show.NewDesktopCanvas();
}

SlideScreen TForm1::Screen() const { return {ScreenWidth(), ScreenHeight(), SlideShow->ScalePercent}; }

void TForm1::PlaceSlide() { PutSlide(PlaceOf(Image1->Picture.Width(), Image1->Picture.Height(), Screen())); }

void TForm1::PlaceSlide(const std::optional<SlidePlace>& ahead) {
    if (ahead && ahead->screen == Screen())
        PutSlide(*ahead);
    else
        PlaceSlide();
}

void TForm1::PutSlide(const SlidePlace& place) {
    SlideShow->ScaledPictureSize = place.scaledHeight;
    Image1->SetWidth(place.width);
    Image1->SetHeight(place.height);
    Image1->SetLeft(place.left);
    Image1->SetTop(place.top);
}

void TForm1::Timer1Timer(vcl::TObject*) {
    TSlideShow& show = *SlideShow;
    const TSlideShow::Tick tick(show);
    show.ReadAhead(Image1->Picture, Screen());
    show.WipeStep = 0;
    show.GridColumn = 0;
    show.GridRow = 0;
    show.CopyArea = vcl::Rect(Image1->Left(), Image1->Height(), CopyAreaRight, CopyAreaBottom);
    // Without a screen canvas (an activation that stopped early) there is
    // nothing to copy from; the rest of the tick does not depend on it.
    if (show.DesktopCanvas) Canvas().CopyRect(show.CopyArea, *show.DesktopCanvas, show.CopyArea);
    show.DrawNextWipe(Canvas());
    PlaceSlide(show.TakeSlide());
}

void TForm1::FormClick(vcl::TObject*) { vcl::Application->Terminate(); }

void TForm1::Image1MouseMove(vcl::TObject*, vcl::TShiftState, int x, int) {
    TSlideShow& show = *SlideShow;
    if (!show.MouseAnchored) {
        show.MouseAnchorX = x;
        show.MouseAnchored = true;
    }
    const int64_t distance = int64_t(x) - show.MouseAnchorX;
    if (distance > 5 || distance < -5) vcl::Application->Terminate();
}

void TForm1::FormKeyDown(vcl::TObject*, uint16_t&, vcl::TShiftState) { vcl::Application->Terminate(); }

void TForm1::FormClose(vcl::TObject*, vcl::TCloseAction&) {
    Windows::ReleaseDC(Windows::GetDesktopWindow(), SlideShow->DesktopDC);
    Windows::ShowCursor(TRUE);
}

void TForm1::WMSysCommand(vcl::TMessage& message) {
    // The system must not start a screen saver over the running one.
    if (message.WParam == Windows::SC_SCREENSAVE) {
        message.Result = 1;
        return;
    }
    TForm::WMSysCommand(message);
}

void Initialization() {
    Form1 = nullptr;
    vcl::AddFinalization(Finalization);
}

}  // namespace saver
