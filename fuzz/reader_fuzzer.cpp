// One picture format's reader on arbitrary bytes, through the loader the
// show reads a folder's pictures with: the header, then a render to a small
// size and of a part, colours converted. The format is the table's row
// named ZARP_FUZZ_FORMAT, whatever the bytes' signature says. Refusals
// raise rtl::Exception; anything else (a crash, a leak, an allocation beyond
// the limits, a wrong size) is a fault.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "RasterChecks.h"
#include "rtl/SysUtils.h"
#include "vcl/Graphics.h"
#include "vcl/PictureFormats.h"

namespace {

const vcl::PictureFormat& Format() {
    for (const vcl::PictureFormat& format : vcl::PictureFormats())
        if (std::strcmp(format.name, ZARP_FUZZ_FORMAT) == 0) return format;
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const vcl::PictureFormat& format = Format();
    const std::unique_ptr<vcl::TEncodedImage> picture = format.make();
    try {
        picture->LoadFromBytes(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const rtl::Exception&) {
        return 0;
    }
    const int64_t w = picture->Width(), h = picture->Height();
    if (w <= 0 || h <= 0 || w > vcl::MaxPictureSide || h > vcl::MaxPictureSide || w * h > vcl::MaxPicturePixels)
        std::abort();
    try {
        ExpectSize(picture->Render(40, 30), 40, 30);
        ExpectSize(picture->RenderPart(400, 300, {100, 100, 120, 110}), 20, 10);
    } catch (const rtl::Exception&) {
    }
    return 0;
}
