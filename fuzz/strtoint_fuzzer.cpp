// StrToInt and TryStrToInt must agree on every text: the same value, or a
// refusal by both (EConvertError with the text in its message). Every value
// read must also survive IntToStr and back.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "rtl/SysUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    int32_t tried = 0;
    const bool ok = rtl::TryStrToInt(text, tried);
    try {
        const int32_t value = rtl::StrToInt(text);
        if (!ok || value != tried) std::abort();
    } catch (const rtl::EConvertError& e) {
        if (ok || e.Message() != rtl::NotAValidInteger(text)) std::abort();
    }
    if (ok) {
        int32_t again = 0;
        if (!rtl::TryStrToInt(rtl::IntToStr(tried), again) || again != tried) std::abort();
    }
    return 0;
}
