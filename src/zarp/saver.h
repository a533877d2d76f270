// The full-screen slide show: the saver window, its slide timer, the three
// wipes and the input that ends the show.
#pragma once

#include <cstdint>
#include <string>

#include "rtl/SysUtils.h"
#include "vcl/Forms.h"
#include "vcl/Registry.h"
#include "vcl/Windows.h"
#include "zarp/Locations.h"

namespace saver {

class TForm1 : public vcl::TForm {
public:
    explicit TForm1(vcl::TApplication* owner);

    vcl::TImage* Image1;
    vcl::TImage* Image2;
    vcl::TTimer* Timer1;

    void FormActivate(vcl::TObject* sender);
    void FormClick(vcl::TObject* sender);
    void Timer1Timer(vcl::TObject* sender);
    void Image1MouseMove(vcl::TObject* sender, vcl::TShiftState shift, int x, int y);
    void FormKeyDown(vcl::TObject* sender, uint16_t& key, vcl::TShiftState shift);
    void FormClose(vcl::TObject* sender, vcl::TCloseAction& action);
    void WMSysCommand(vcl::TMessage& message) override;

    void PlaceSlide();
    void FanWipe();
    void GridWipe();
    void BlindsWipe();
};

extern TForm1* Form1;

// The unit's working state, shared by the handlers above.
extern char WindowsDirectory[zarp::WindowsDirectorySize];
extern std::string FolderSuffix;
extern vcl::TRegistry* SaverRegistry;
extern int32_t DelaySeconds;
extern int32_t ScalePercent;
extern int32_t QuarterWidth;
extern int32_t CellSize;
extern int32_t SlideIndex;
extern int32_t WipeIndex;
extern int32_t WipeStep;
extern int32_t GridColumn, GridRow, BlindX, BlindTop, BlindPass;
extern vcl::TRect CopyArea;
extern rtl::Extended ScaledPictureSize;
extern vcl::TCanvas* DesktopCanvas;
extern Windows::HDC DesktopDC;
extern int32_t MouseAnchorX;
extern bool MouseAnchored;
extern bool FolderReported;  // a folder path too long for the buffer, once

// Unit start-up: every variable empty or zero.
void Initialization();

}  // namespace saver
