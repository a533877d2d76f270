#include "backends/x11/PathText.h"

#include <vector>

namespace x11 {

namespace {

constexpr const char* kDots = "...";

bool Continues(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Where each character of the text starts, and its end.
std::vector<size_t> CharacterStarts(const std::string& text) {
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size(); ++i)
        if (!Continues(text[i]) || i == 0) starts.push_back(i);
    starts.push_back(text.size());
    return starts;
}

// The largest of the candidates 0..count-1 that fits, each fitting when a
// smaller one does not; -1 when none fits.
long LastFitting(size_t count, const std::function<bool(size_t)>& fits) {
    long low = 0, high = long(count) - 1, found = -1;
    while (low <= high) {
        const long middle = (low + high) / 2;
        if (fits(size_t(middle))) {
            found = middle;
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    return found;
}

}  // namespace

std::string ShortenPath(const std::string& path, double width, const std::function<double(const std::string&)>& measure) {
    if (measure(path) <= width) return path;
    const size_t slash = path.rfind('/');
    const std::string head = slash == std::string::npos ? "" : path.substr(0, slash);
    const std::string tail = slash == std::string::npos ? path : path.substr(slash);
    // As much of the start as fits, the last part whole: longer starts fit less.
    const std::vector<size_t> headEnds = CharacterStarts(head);
    const long kept = LastFitting(headEnds.size(), [&](size_t i) {
        return measure(head.substr(0, headEnds[i]) + kDots + tail) <= width;
    });
    if (kept >= 0) return head.substr(0, headEnds[size_t(kept)]) + kDots + tail;
    // The last part alone is too wide: its end, as much as fits.
    const std::vector<size_t> tailStarts = CharacterStarts(tail);
    const long dropped = LastFitting(tailStarts.size(), [&](size_t i) {
        return measure(kDots + tail.substr(tailStarts[tailStarts.size() - 1 - i])) <= width;
    });
    return dropped >= 0 ? kDots + tail.substr(tailStarts[tailStarts.size() - 1 - size_t(dropped)]) : kDots;
}

}  // namespace x11
