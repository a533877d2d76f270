// The bitmap reader on arbitrary bytes. Refusals raise EInvalidGraphic or
// EReadError; a picture that is read must be whole and drawable.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "rtl/SysUtils.h"
#include "vcl/Graphics.h"
#include "vcl/Resampler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    vcl::Raster r;
    try {
        r = vcl::ReadBitmapFile(bytes);
    } catch (const rtl::EInvalidGraphic&) {
        return 0;
    } catch (const rtl::EReadError&) {
        return 0;
    }
    if (r.empty()) {
        if (!bytes.empty()) std::abort();  // only an empty file reads as no picture
        return 0;
    }
    if (r.pixels.size() != size_t(r.width) * size_t(r.height)) std::abort();
    for (uint32_t p : r.pixels)
        if (p > 0xFFFFFF) std::abort();
    // Drawing it small; the reader's own limit lets pictures through that
    // take long to shrink, which would only slow the search down.
    if (r.pixels.size() <= (size_t(1) << 22)) {
        const vcl::Raster small = vcl::Resample(r, 7, 5);
        if (small.width != 7 || small.height != 5) std::abort();
    }
    return 0;
}
