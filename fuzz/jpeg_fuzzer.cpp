// The JPEG reader on arbitrary bytes: the header, then a decode to a small
// size. Refusals raise EJPEG; anything else (a crash, a leak, an allocation
// beyond the limits, a wrong size) is a fault.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "rtl/SysUtils.h"
#include "vcl/JpegCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    vcl::JpegHeader header;
    try {
        header = vcl::ReadJpegHeader(bytes);
    } catch (const rtl::EJPEG&) {
        return 0;
    }
    if (header.width <= 0 || header.height <= 0 || header.width > vcl::MaxPictureSide ||
        header.height > vcl::MaxPictureSide || int64_t(header.width) * header.height > vcl::MaxPicturePixels)
        std::abort();
    try {
        const vcl::Raster r = vcl::DecodeJpegToSize(bytes, 40, 30);
        if (r.width != 40 || r.height != 30 || r.pixels.size() != 40u * 30u) std::abort();
        for (uint32_t p : r.pixels)
            if (p > 0xFFFFFF) std::abort();
    } catch (const rtl::EJPEG&) {
    }
    return 0;
}
