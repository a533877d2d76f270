// The PNG reader on arbitrary bytes: the header, then a decode to a small
// size and of a part. Refusals raise EInvalidGraphic; anything else (a
// crash, a leak, an allocation beyond the limits, a wrong size) is a fault.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "RasterChecks.h"
#include "rtl/SysUtils.h"
#include "vcl/Graphics.h"
#include "vcl/PngCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    vcl::PngHeader header;
    try {
        header = vcl::ReadPngHeader(bytes);
    } catch (const rtl::EInvalidGraphic&) {
        return 0;
    }
    if (header.width <= 0 || header.height <= 0 || header.width > vcl::MaxPictureSide ||
        header.height > vcl::MaxPictureSide || int64_t(header.width) * header.height > vcl::MaxPicturePixels)
        std::abort();
    try {
        ExpectSize(vcl::DecodePngPart(bytes, 40, 30, {0, 0, 40, 30}), 40, 30);
        ExpectSize(vcl::DecodePngPart(bytes, 400, 300, {100, 100, 120, 110}), 20, 10);
    } catch (const rtl::EInvalidGraphic&) {
    }
    return 0;
}
