// The command-line splitter: ParamCount and ParamStr must agree (every
// counted parameter present and not empty, nothing past them), quotes never
// survive, and the parameters quoted and joined again split the same way.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "rtl/SysUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string raw(reinterpret_cast<const char*>(data), size);
    const rtl::CommandLine line(raw);
    const int count = line.ParamCount();
    if (count < 0 || size_t(count) > size) std::abort();
    if (!line.ParamStr(-1).empty() || !line.ParamStr(count + 1).empty()) std::abort();
    std::string joined = "program";
    for (int i = 1; i <= count; ++i) {
        const std::string param = line.ParamStr(i);
        if (param.empty() || param.find('"') != std::string::npos || param.find('\0') != std::string::npos)
            std::abort();
        joined += " \"" + param + "\"";
    }
    const rtl::CommandLine again(joined);
    if (again.ParamCount() != count) std::abort();
    for (int i = 1; i <= count; ++i)
        if (again.ParamStr(i) != line.ParamStr(i)) std::abort();
    return 0;
}
