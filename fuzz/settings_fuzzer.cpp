// The Linux settings file reader and writer. The input is split at NUL
// bytes into: the file's text, a section, a value name, and a value (its
// first byte picks the type). Whatever the text, reading must not fail
// badly, and a value that was written must read back as written.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "backends/posix/SettingsFile.h"
#include "vcl/RegistryValues.h"

namespace {

std::vector<std::string> Fields(const std::string& input, size_t count) {
    std::vector<std::string> fields(count);
    size_t start = 0;
    for (size_t i = 0; i < count && start <= input.size(); ++i) {
        const size_t end = i + 1 == count ? std::string::npos : input.find('\0', start);
        fields[i] = input.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return fields;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> f = Fields(std::string(reinterpret_cast<const char*>(data), size), 4);
    const std::string& text = f[0];
    const std::string& section = f[1];
    const std::string& name = f[2];

    const bool had = posix::HasSection(text, section);
    (void)posix::FindValue(text, section, name);
    const std::string withSection = posix::WithSection(text, section);
    if (had && withSection != text) std::abort();  // nothing to add
    if (posix::UsableSectionName(section) && !posix::HasSection(withSection, section)) std::abort();

    posix::StoredValue value;
    const std::string& raw = f[3];
    if (!raw.empty() && raw[0] & 1) {
        value.type = vcl::REG_DWORD;
        value.data = raw.substr(1, 4);
        value.data.resize(4, '\0');
    } else {
        value.type = vcl::REG_SZ;
        value.data = raw.empty() ? raw : raw.substr(1);
    }
    const auto written = posix::WithValue(withSection, section, name, value);
    if (!written) return 0;
    // A string ends at its first NUL, as in the registry; every other byte,
    // blanks at its end included, comes back as it went in.
    std::string expected = value.data;
    if (value.type == vcl::REG_SZ) expected = expected.substr(0, expected.find('\0'));
    const auto back = posix::FindValue(*written, section, name);
    if (!back || back->type != value.type || back->data != expected) std::abort();
    return 0;
}
