// Files cut short, as a copy or a download stopped midway leaves them.
#pragma once

#include <algorithm>
#include <string>

namespace testpictures {

// The file's first bytes: `fraction` (0 to 1) of them, rounded down.
inline std::string Truncated(const std::string& file, double fraction) {
    return file.substr(0, size_t(double(file.size()) * std::clamp(fraction, 0.0, 1.0)));
}

}  // namespace testpictures
