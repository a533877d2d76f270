#include "rtl/LongPath.h"

#include <vector>

#include "rtl/WideText.h"

namespace rtl {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

size_t NameEnd(const std::string& path, size_t pos) {
    while (pos < path.size() && !IsSeparator(path[pos])) ++pos;
    return pos;
}

// The names from pos on, one backslash between them, "." dropped and ".."
// taking the name before it back.
std::string Names(const std::string& path, size_t pos) {
    std::vector<std::string> names;
    while (pos < path.size()) {
        const size_t end = NameEnd(path, pos);
        const std::string name = path.substr(pos, end - pos);
        if (name == "..") {
            if (!names.empty()) names.pop_back();
        } else if (!name.empty() && name != ".") {
            names.push_back(name);
        }
        pos = end + 1;
    }
    std::string joined;
    for (const auto& name : names) joined += (joined.empty() ? "" : "\\") + name;
    return joined;
}

// A share's "server\share", and in rest where the path goes on after it;
// empty when the path names no share (a device or an already prefixed
// path, a server alone).
std::string Share(const std::string& path, size_t& rest) {
    if (path.size() < 3 || !IsSeparator(path[0]) || !IsSeparator(path[1]) || IsSeparator(path[2])) return "";
    if ((path[2] == '?' || path[2] == '.') && (path.size() == 3 || IsSeparator(path[3]))) return "";
    const size_t serverEnd = NameEnd(path, 2);
    if (serverEnd + 1 >= path.size() || IsSeparator(path[serverEnd + 1])) return "";
    rest = NameEnd(path, serverEnd + 1);
    return path.substr(2, serverEnd - 2) + "\\" + path.substr(serverEnd + 1, rest - serverEnd - 1);
}

}  // namespace

std::string LongPathForm(const std::string& path) {
    if (ShownUtf16(path).size() + 1 <= LongestUnprefixedPath) return path;
    const bool drive = path.size() >= 3 && IsLetter(path[0]) && path[1] == ':' && IsSeparator(path[2]);
    size_t rest = 3;
    const std::string share = drive ? "" : Share(path, rest);
    if (!drive && share.empty()) return path;
    const std::string names = Names(path, rest);
    const std::string last = !names.empty() && IsSeparator(path.back()) ? "\\" : "";
    if (drive) return "\\\\?\\" + path.substr(0, 2) + "\\" + names + last;
    return "\\\\?\\UNC\\" + share + (names.empty() ? "" : "\\") + names + last;
}

bool FitsCurrentDirectory(const std::string& folder) {
    const bool endsInSeparator = !folder.empty() && IsSeparator(folder.back());
    return ShownUtf16(folder).size() + (endsInSeparator ? 0 : 1) + 1 <= MaxPath;
}

}  // namespace rtl
