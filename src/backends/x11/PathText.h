// A path shortened in the middle to fit a width, as Windows' path ellipsis
// shows it: the last part (from the last '/') kept whole while it fits, as
// much of the start as fits before "...", and when the last part alone is
// too wide, "..." and as much of its end as fits.
#pragma once

#include <functional>
#include <string>

namespace x11 {

// measure: a text's width in the label's font. UTF-8 characters are never
// cut; other bytes count as characters of their own.
std::string ShortenPath(const std::string& path, double width, const std::function<double(const std::string&)>& measure);

}  // namespace x11
