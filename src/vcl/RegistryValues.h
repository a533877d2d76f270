// The types of the settings store's values, as the registry numbers them.
#pragma once

#include <cstdint>

namespace vcl {

constexpr uint32_t REG_SZ = 1;
constexpr uint32_t REG_DWORD = 4;

}  // namespace vcl
