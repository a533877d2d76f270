#include "zarp/saver.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "vcl/System.h"
#include "vcl/SystemServices.h"

namespace saver {

using rtl::Round;
using namespace rtl::Const;

TForm1* Form1 = nullptr;

char WindowsDirectory[zarp::WindowsDirectorySize];
std::string FolderSuffix;
vcl::TRegistry* SaverRegistry = nullptr;
int32_t DelaySeconds, ScalePercent, QuarterWidth, CellSize;
int32_t SlideIndex, WipeIndex, WipeStep;
int32_t GridColumn, GridRow, BlindX, BlindTop, BlindPass;
vcl::TRect CopyArea;
rtl::Extended ScaledPictureSize;
vcl::TCanvas* DesktopCanvas = nullptr;
Windows::HDC DesktopDC = nullptr;
int32_t MouseAnchorX;
bool MouseAnchored;
bool FolderReported;

namespace {

// Every activation makes a registry object and a screen canvas that live
// until the process ends. The unit owns them and frees them in its
// finalization; the lists themselves are never destroyed with the
// program's statics, which could run after the platform is gone.
struct OwnedObjects {
    std::vector<std::unique_ptr<vcl::TRegistry>> registries;
    std::vector<std::unique_ptr<vcl::TCanvas>> canvases;
};

OwnedObjects& Owned() {
    static auto* owned = new OwnedObjects;
    return *owned;
}

// Windows ends a pause on a tick of the process's timer, every 15.6 ms
// unless the process asks for a finer one, and the wipes pause for 7 to
// 30 ms: the show holds a 1 ms timer from its start to its end.
constexpr Windows::UINT PauseTimerPeriodMs = 1;
bool PauseTimerHeld = false;

void HoldPauseTimer() {
    if (!PauseTimerHeld)
        PauseTimerHeld = Windows::timeBeginPeriod(PauseTimerPeriodMs) == Windows::TIMERR_NOERROR;
}

void ReleasePauseTimer() {
    if (PauseTimerHeld) Windows::timeEndPeriod(PauseTimerPeriodMs);
    PauseTimerHeld = false;
}

void Finalization() {
    ReleasePauseTimer();
    Owned().canvases.clear();
    Owned().registries.clear();
}

int ScreenWidth() { return Windows::GetSystemMetrics(Windows::SM_CXSCREEN); }
int ScreenHeight() { return Windows::GetSystemMetrics(Windows::SM_CYSCREEN); }

void Ray(int x0, int y0, int x1, int y1) {
    vcl::TCanvas& canvas = Form1->Canvas();
    canvas.MoveTo(x0, y0);
    canvas.LineTo(x1, y1);
}

// Round(x * 0.5) of an integer, centre of the screen along one axis.
int32_t Middle(int32_t size) { return Round(size * Half); }

// Centre of grid cell number n along one axis: i*c + c*0.5, rounded whole.
int32_t CellCentre(int32_t n, int32_t c) { return Round(rtl::Extended(int64_t(n) * c) + c * Half); }

std::string SlidePath(int32_t position) {
    return zarp::BufferText(WindowsDirectory) + FolderSuffix + zarp::SlideCatalogue.at(size_t(position));
}

// A folder whose path does not fit is reported at the first slide, and
// then no slide is read: its path would lie at the file system's root.
bool SlideFolderUsable() {
    if (zarp::WindowsDirectoryFits()) return true;
    if (!FolderReported) {
        FolderReported = true;
        zarp::RequireWindowsDirectoryFits();
    }
    return false;
}

void LoadSlide(vcl::TPicture& picture, int32_t position) {
    if (SlideFolderUsable()) picture.LoadFromFile(SlidePath(position));
}

void WrapCounters() {
    if (SlideIndex == 30) SlideIndex = 0;
    if (WipeIndex == 3) WipeIndex = 0;
}

// Where a picture of that size goes on the screen: PlaceSlide's bounds, and
// the value it leaves in ScaledPictureSize.
struct SlidePlace {
    int32_t left, top, width, height;
    rtl::Extended scaledHeight;
};

SlidePlace PlaceOf(int32_t pictureWidth, int32_t pictureHeight, int32_t screenWidth, int32_t screenHeight,
                   int32_t scalePercent) {
    SlidePlace place{};
    const rtl::Extended scaledWidth = Round(pictureWidth * (scalePercent * Hundredth));
    place.width = Round(scaledWidth * (screenWidth * Per640));
    place.scaledHeight = Round(pictureHeight * (scalePercent * Hundredth));
    place.height = Round(place.scaledHeight * (screenHeight * Per480));
    place.left = Round(rtl::Extended(int64_t(screenWidth) - place.width) * Half);
    place.top = Round(rtl::Extended(int64_t(screenHeight) - place.height) * TwoFifths);
    return place;
}

// The slide that a tick loads, read and decoded while its wipe draws, for
// the place where PlaceSlide will put it on a screen of that size. Only
// the file and the decoder are touched off the GUI thread. The picture
// shown is set aside meanwhile (nothing draws during a tick): once the new
// file has been read, it would be replaced anyway, and its memory goes
// before the new picture is decoded; a file that cannot be read gives it
// back.
class SlideReadAhead {
public:
    SlideReadAhead(vcl::TPicture& shown, const std::string& path, int32_t screenWidth, int32_t screenHeight,
                   int32_t scalePercent)
        : picture_(shown),
          shown_(shown.SetAside()),
          work_(vcl::services().RunInBackground([=, this] { Read(path, screenWidth, screenHeight, scalePercent); })) {}
    SlideReadAhead(const SlideReadAhead&) = delete;
    SlideReadAhead& operator=(const SlideReadAhead&) = delete;
    // A tick left early (its process ending) leaves the picture as it found
    // it, unless the new file had already been read.
    ~SlideReadAhead() {
        work_.reset();
        if (shown_) picture_.PutBack(std::move(shown_));
    }

    // Waits for the slide and shows it; raises what reading its file raised.
    void Show() {
        work_->Wait();
        if (failure_) {
            picture_.PutBack(std::move(shown_));
            std::rethrow_exception(failure_);
        }
        picture_.Assign(std::move(graphic_));
    }

private:
    void Read(const std::string& path, int32_t screenWidth, int32_t screenHeight, int32_t scalePercent) {
        try {
            graphic_ = vcl::ReadGraphic(path);
        } catch (...) {
            failure_ = std::current_exception();
            return;
        }
        shown_.reset();
        try {
            const SlidePlace place =
                PlaceOf(graphic_->Width(), graphic_->Height(), screenWidth, screenHeight, scalePercent);
            const int64_t right = int64_t(place.left) + place.width, bottom = int64_t(place.top) + place.height;
            if (right > INT32_MAX || bottom > INT32_MAX) return;  // never drawn
            const vcl::TRect bounds = vcl::Rect(place.left, place.top, int32_t(right), int32_t(bottom));
            vcl::TRect part;
            if (vcl::StretchedPart(bounds, screenWidth, screenHeight, part))
                graphic_->Prepare(place.width, place.height, part);
        } catch (...) {  // nothing made ahead: the draw decodes, and raises, as it would have
        }
    }

    vcl::TPicture& picture_;
    std::unique_ptr<vcl::TGraphic> shown_;
    std::unique_ptr<vcl::TGraphic> graphic_;
    std::exception_ptr failure_;
    std::unique_ptr<vcl::BackgroundWork> work_;  // last: waited for before the rest goes
};

}  // namespace

TForm1::TForm1(vcl::TApplication* owner) : TForm(owner) {
    HoldPauseTimer();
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
    zarp::FetchWindowsDirectory(WindowsDirectory);
    FolderSuffix = zarp::FolderText();
    MouseAnchored = false;
    Windows::ShowCursor(FALSE);
    Form1->SetColor(vcl::clBlack);
    Form1->SetWidth(ScreenWidth());
    Form1->SetHeight(ScreenHeight());
    SlideIndex = 1;
    WipeStep = 1;
    QuarterWidth = Round(ScreenWidth() * Quarter);
    CellSize = Round(ScreenWidth() * OneTwelfth);

    Owned().registries.push_back(std::make_unique<vcl::TRegistry>());
    SaverRegistry = Owned().registries.back().get();
    auto setInterval = [] { Form1->Timer1->SetInterval(static_cast<uint32_t>(rtl::MulWrap(DelaySeconds, 1000))); };
    try {
        if (SaverRegistry->OpenKey(zarp::SettingsKey, false)) {
            DelaySeconds = SaverRegistry->ReadInteger(zarp::DelayValueName);
            ScalePercent = SaverRegistry->ReadInteger(zarp::ScalingValueName);
        } else {
            DelaySeconds = zarp::DefaultDelaySeconds;
            ScalePercent = zarp::DefaultScalePercent;
        }
    } catch (...) {
        setInterval();
        throw;
    }
    setInterval();

    LoadSlide(Image1->Picture, 0);
    PlaceSlide();

    Owned().canvases.push_back(std::make_unique<vcl::TCanvas>());
    DesktopCanvas = Owned().canvases.back().get();
    DesktopDC = Windows::GetWindowDC(Windows::GetDesktopWindow());
    DesktopCanvas->SetHandle(DesktopDC);
}

void TForm1::PlaceSlide() {
    const SlidePlace place =
        PlaceOf(Image1->Picture.Width(), Image1->Picture.Height(), ScreenWidth(), ScreenHeight(), ScalePercent);
    ScaledPictureSize = place.scaledHeight;
    Image1->SetWidth(place.width);
    Image1->SetHeight(place.height);
    Image1->SetLeft(place.left);
    Image1->SetTop(place.top);
}

void TForm1::Timer1Timer(vcl::TObject*) {
    std::optional<SlideReadAhead> next;
    if (zarp::WindowsDirectoryFits())
        next.emplace(Image1->Picture, SlidePath(SlideIndex), ScreenWidth(), ScreenHeight(), ScalePercent);
    WipeStep = 0;
    GridColumn = 0;
    GridRow = 0;
    CopyArea = vcl::Rect(Image1->Left(), Image1->Height(), 800, 600);
    // Without a screen canvas (an activation that stopped early) there is
    // nothing to copy from; the rest of the tick does not depend on it.
    if (DesktopCanvas) Form1->Canvas().CopyRect(CopyArea, *DesktopCanvas, CopyArea);
    try {
        int32_t wipe = WipeIndex;
        WipeIndex = wipe + 1;
        if (wipe == 0) FanWipe();
        if (wipe == 1) GridWipe();
        if (wipe == 2) BlindsWipe();

        SlideIndex = SlideIndex + 1;
        if (SlideFolderUsable()) next->Show();
        PlaceSlide();
    } catch (...) {
        WrapCounters();
        throw;
    }
    WrapCounters();
}

void TForm1::FanWipe() {
    const int32_t q = QuarterWidth;
    do {
        const int32_t s = WipeStep;
        const int32_t w = ScreenWidth(), h = ScreenHeight();
        const int32_t ends[14][2] = {
            {s - 1, -1}, {s + q, -1}, {s + 2 * q, -1}, {s + 3 * q, -1},
            {s, h},      {s + q, h},  {s + 2 * q, h},  {s + 3 * q, h},
            {-1, s},     {-1, s + q}, {-1, s + 2 * q},
            {w, s},      {w, s + q},  {w, s + 2 * q},
        };
        for (const auto& end : ends) Ray(Middle(ScreenWidth()), Middle(ScreenHeight()), end[0], end[1]);
        WipeStep = WipeStep + 1;
        if (WipeStep % 5 == 0) Windows::Sleep(10);
    } while (WipeStep <= q);
}

void TForm1::GridWipe() {
    constexpr int32_t Columns = 12, Rows = 9;
    const int32_t c = CellSize;
    do {
        const int32_t s = WipeStep;
        for (GridRow = 0; GridRow < Rows; ++GridRow)
            for (GridColumn = 0; GridColumn < Columns; ++GridColumn) {
                int32_t cx = CellCentre(GridColumn, c), cy = CellCentre(GridRow, c);
                Ray(cx, cy, GridColumn * c + s + 1, GridRow * c + 1);
                Ray(cx, cy, GridColumn * c + s + 1, GridRow * c + c + 1);
            }
        GridColumn = GridRow = 0;
        for (GridColumn = 0; GridColumn < Columns; ++GridColumn)
            for (GridRow = 0; GridRow < Rows; ++GridRow) {
                int32_t cx = CellCentre(GridColumn, c), cy = CellCentre(GridRow, c);
                Ray(cx, cy, GridColumn * c + 1, GridRow * c + s + 1);
                Ray(cx, cy, GridColumn * c + c + 1, GridRow * c + s + 1);
            }
        GridColumn = GridRow = 0;
        WipeStep = WipeStep + 1;
        if (WipeStep % 5 == 0) Windows::Sleep(30);
    } while (WipeStep <= c);
}

void TForm1::BlindsWipe() {
    BlindX = 0;
    BlindTop = 0;
    BlindPass = 0;
    do {
        do {
            Ray(BlindX, BlindTop, BlindX, ScreenHeight());
            BlindX = BlindX + 10;
        } while (ScreenWidth() >= BlindX);
        BlindX = 1;
        do {
            Windows::Sleep(7);
            BlindX = BlindX + 1;
        } while (BlindX != 10);
        BlindPass = BlindPass + 1;
        BlindX = BlindPass;
    } while (BlindPass != 11);
}

void TForm1::FormClick(vcl::TObject*) { vcl::Application->Terminate(); }

void TForm1::Image1MouseMove(vcl::TObject*, vcl::TShiftState, int x, int) {
    if (!MouseAnchored) {
        MouseAnchorX = x;
        MouseAnchored = true;
    }
    int64_t distance = int64_t(x) - MouseAnchorX;
    if (distance > 5 || distance < -5) vcl::Application->Terminate();
}

void TForm1::FormKeyDown(vcl::TObject*, uint16_t&, vcl::TShiftState) { vcl::Application->Terminate(); }

void TForm1::FormClose(vcl::TObject*, vcl::TCloseAction&) {
    Windows::ReleaseDC(Windows::GetDesktopWindow(), DesktopDC);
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
    for (char& c : WindowsDirectory) c = '\0';
    FolderSuffix.clear();
    PauseTimerHeld = false;  // a timer of an earlier process went with it
    Finalization();
    vcl::AddFinalization(Finalization);
    SaverRegistry = nullptr;
    DelaySeconds = ScalePercent = QuarterWidth = CellSize = 0;
    SlideIndex = WipeIndex = WipeStep = 0;
    GridColumn = GridRow = BlindX = BlindTop = BlindPass = 0;
    CopyArea = vcl::TRect{};
    ScaledPictureSize = 0;
    DesktopCanvas = nullptr;
    DesktopDC = nullptr;
    MouseAnchorX = 0;
    MouseAnchored = false;
    FolderReported = false;
}

}  // namespace saver
