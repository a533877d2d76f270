// The full-screen slide show: the saver window, its slide timer and the
// input that ends the show. The handlers hand the work to the unit's show
// object (SlideShow.h), which keeps the working state; the wipes are in
// Wipes.h, the slides come from a SlideSource (SlideSource.h).
#pragma once

#include <cstdint>
#include <cstddef>
#include <optional>
#include <vector>

#include "vcl/Forms.h"
#include "zarp/SlidePlace.h"
#include "zarp/SlideShow.h"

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

    // Sizes and centres Image1 for its picture on the screen as it is now.
    void PlaceSlide();
    // The slide of that monitor when the show is on every monitor: Image1
    // for the primary, the others made when first needed, each ending the
    // show as Image1 does.
    vcl::TImage& SlideImage(size_t monitor);

private:
    // The place that came with a slide read ahead, where the screen is
    // still the one it was worked out for; else PlaceSlide.
    void PlaceSlide(const std::optional<SlidePlace>& ahead);
    void PutSlide(const SlidePlace& place);
    // The parts of the window that the show drives.
    ShowWindow Window();

    std::vector<vcl::TImage*> monitorImages_;  // of the monitors after the primary, owned by the form
};

extern TForm1* Form1;

// The show: made with Form1, freed in the unit's finalization.
extern TSlideShow* SlideShow;

// Unit start-up: no window, no show.
void Initialization();

}  // namespace saver
