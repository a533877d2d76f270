/*
 * Shows the slides in a borderless maximized window and ends the program on a click, a key or a
 * mouse move that the show counts as moving away. The form mostly wires events: activation and
 * timer ticks go to SlideShow with a ShowWindow, through which the show reaches the images and the
 * timer and calls back to have a slide placed. The constructor makes the show first, and the
 * handlers rely on it being there.
 */
#include "zarp/saver.h"

#include <string>

#include "vcl/System.h"

namespace saver {

TForm1* Form1 = nullptr;
TSlideShow* SlideShow = nullptr;

namespace {

// Runs from both the process-end hook and the finalization; the null left behind makes a second
// call do nothing.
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
    // The image gets the clicks and moves over its own area, so it needs the same handlers as the
    // form.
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

// The callbacks capture this form, so the result must not be used once the form is gone.
ShowWindow TForm1::Window() {
    return {*this, *Image1, *Timer1, [this](const std::optional<SlidePlace>& ahead) { PlaceSlide(ahead); },
            [this](size_t monitor) -> vcl::TImage& { return SlideImage(monitor); }};
}

vcl::TImage& TForm1::SlideImage(size_t monitor) {
    if (monitor == 0) return *Image1;
    // Fills the gap up to the monitor asked for: a first call with 2 makes Slide1 and Slide2 and
    // returns the second, so monitor n sits at index n - 1.
    while (monitorImages_.size() < monitor) {
        vcl::TImage* image = Add<vcl::TImage>();
        image->Name = "Slide" + std::to_string(monitorImages_.size() + 1);
        image->Stretch = true;
        image->IncrementalDisplay = false;
        image->OnClick = Image1->OnClick;
        image->OnMouseMove = Image1->OnMouseMove;
        monitorImages_.push_back(image);
    }
    return *monitorImages_[monitor - 1];
}

void TForm1::PlaceSlide() {
    PutSlide(PlaceOf(Image1->Picture.Width(), Image1->Picture.Height(), SlideShow->Screen()));
}

void TForm1::PlaceSlide(const std::optional<SlidePlace>& ahead) {
    // A place worked out for another screen would be off, so it is then computed afresh from the
    // picture that Image1 holds by now.
    if (ahead && ahead->screen == SlideShow->Screen())
        PutSlide(*ahead);
    else
        PlaceSlide();
}

void TForm1::PutSlide(const SlidePlace& place) {
    Image1->SetWidth(place.width);
    Image1->SetHeight(place.height);
    Image1->SetLeft(place.left);
    Image1->SetTop(place.top);
}

void TForm1::FormActivate(vcl::TObject*) { SlideShow->Activate(Window()); }

void TForm1::Timer1Timer(vcl::TObject*) { SlideShow->Tick(Window()); }

void TForm1::FormClick(vcl::TObject*) { vcl::Application->Terminate(); }

// Only x is handed on, so the show cannot tell a purely vertical move from none.
void TForm1::Image1MouseMove(vcl::TObject*, vcl::TShiftState, int x, int) {
    if (SlideShow->MovedAway(x)) vcl::Application->Terminate();
}

void TForm1::FormKeyDown(vcl::TObject*, uint16_t&, vcl::TShiftState) { vcl::Application->Terminate(); }

void TForm1::FormClose(vcl::TObject*, vcl::TCloseAction&) { SlideShow->WindowClosed(); }

void TForm1::WMSysCommand(vcl::TMessage& message) {
    // The system must not start a screen saver over the running one.
    if (message.WParam == Windows::SC_SCREENSAVE) {
        // Answered here and kept from the base class, which gets every other command.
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
