/*
 * Rounds a slide's size, places it by the space left over, then finds its visible part, which
 * needs all four bounds set first.
 */
#include "zarp/SlidePlace.h"

#include <climits>

#include "rtl/SysUtils.h"
#include "vcl/Graphics.h"

namespace saver {

using rtl::Round;
using namespace rtl::Const;

namespace {

std::optional<vcl::TRect> ShownPart(const SlidePlace& place) {
    // Summed in 64 bits, so an edge past the 32-bit range gives no part instead of overflowing.
    const int64_t right = int64_t(place.left) + place.width, bottom = int64_t(place.top) + place.height;
    if (right > INT32_MAX || bottom > INT32_MAX) return std::nullopt;
    vcl::TRect part;
    if (!vcl::StretchedPart(vcl::Rect(place.left, place.top, int32_t(right), int32_t(bottom)), place.screen.width,
                            place.screen.height, part))
        return std::nullopt;
    return part;
}

}  // namespace

SlidePlace PlaceOf(int32_t pictureWidth, int32_t pictureHeight, const SlideScreen& screen) {
    SlidePlace place;
    place.screen = screen;
    // Rounded before the screen factor too: 101 wide at 33 % gives 33, then 66 on a 1280 screen,
    // not 67.
    const rtl::Extended scaledWidth = Round(pictureWidth * (screen.scalePercent * Hundredth));
    place.width = Round(scaledWidth * (screen.width * Per640));
    const rtl::Extended scaledHeight = Round(pictureHeight * (screen.scalePercent * Hundredth));
    place.height = Round(scaledHeight * (screen.height * Per480));
    // Negative for a slide wider than the screen: 1480 on 1280 gives -100.
    place.left = Round(rtl::Extended(int64_t(screen.width) - place.width) * Half);
    place.top = Round(rtl::Extended(int64_t(screen.height) - place.height) * TwoFifths);
    place.shownPart = ShownPart(place);
    return place;
}

}  // namespace saver
