// The types of the settings store's values, as the registry numbers them,
// and a DWORD's bytes as the registry stores them: four, little-endian,
// whatever the machine's own byte order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vcl {

constexpr uint32_t REG_SZ = 1;
constexpr uint32_t REG_DWORD = 4;

inline std::string DwordBytes(int32_t value) {
    const auto bits = static_cast<uint32_t>(value);
    std::string bytes(4, '\0');
    for (size_t i = 0; i < 4; ++i) bytes[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
    return bytes;
}

// nullopt unless the data is exactly four bytes.
inline std::optional<int32_t> DwordValue(const std::string& bytes) {
    if (bytes.size() != 4) return std::nullopt;
    uint32_t bits = 0;
    for (size_t i = 4; i-- > 0;) bits = (bits << 8) | static_cast<unsigned char>(bytes[i]);
    return static_cast<int32_t>(bits);
}

}  // namespace vcl
