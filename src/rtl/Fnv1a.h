// The 64-bit FNV-1a hash of a text: quick, well spread, and fixed for
// ever, so that names derived from it (a deck's log file) stay the same.
#pragma once

#include <cstdint>
#include <string_view>

namespace rtl {

constexpr uint64_t Fnv1a(std::string_view text) {
    uint64_t hash = 14695981039346656037ull;
    for (char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return hash;
}

}  // namespace rtl
