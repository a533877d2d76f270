/*
 * Builds the exceptions that refuse a picture: both public functions raise through Raise, which
 * attaches the detail before throwing, and CheckPictureSize simply returns when the size is
 * acceptable.
 */
#include "vcl/PictureRefusals.h"

#include <utility>

#include "rtl/SysUtils.h"
#include "vcl/Graphics.h"

namespace vcl {

namespace {

[[noreturn]] void Raise(const std::string& message, std::string detail) {
    rtl::EInvalidGraphic error(message);
    error.SetDetail(std::move(detail));
    throw error;
}

}  // namespace

void RaiseNotValid(const char* format, std::string detail) { Raise(rtl::ImageIsNotValid(format), std::move(detail)); }

void CheckPictureSize(const char* format, int64_t width, int64_t height) {
    const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
    if (width <= 0 || height <= 0) RaiseNotValid(format, size);
    if (width > MaxPictureSide || height > MaxPictureSide)
        Raise(rtl::ImageIsTooLarge(format), size + ", a side over " + std::to_string(MaxPictureSide));
    // Comes after the checks on the sides, so both factors are already positive and bounded when
    // they are multiplied.
    if (width * height > MaxPicturePixels)
        Raise(rtl::ImageIsTooLarge(format),
              size + ", more than " + std::to_string(MaxPicturePixels / 1000000) + " megapixels");
}

}  // namespace vcl
