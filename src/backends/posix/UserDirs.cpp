/*
 * Finds the user's pictures folder by reading the text of user-dirs.dirs line by line.
 * FolderOfLine parses one line from left to right with a moving position and gives up at the first
 * thing that does not fit; UserDirFromText keeps the last line that did. PicturesFolder then
 * checks the result on disk and falls back step by step.
 */
#include "backends/posix/UserDirs.h"

#include <sys/stat.h>

#include <sstream>

#include "backends/posix/Files.h"

namespace posix {

namespace {

constexpr size_t kMaxUserDirsBytes = 64 * 1024;

void SkipBlanks(const std::string& line, size_t& at) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
}

// The folder of one line XDG_kind_DIR="...", or nullopt for any other line.
std::optional<std::string> FolderOfLine(const std::string& line, const std::string& kind, const std::string& home) {
    const std::string name = "XDG_" + kind + "_DIR";
    size_t at = 0;
    SkipBlanks(line, at);
    // at is at most the line's length here, which compare accepts, so an empty line simply does
    // not match.
    if (line.compare(at, name.size(), name) != 0) return std::nullopt;
    at += name.size();
    SkipBlanks(line, at);
    if (at >= line.size() || line[at++] != '=') return std::nullopt;
    SkipBlanks(line, at);
    if (at >= line.size() || line[at++] != '"') return std::nullopt;
    std::string folder;
    // Only a leading $HOME is replaced; any other start but a slash is refused, so "$(command)"
    // never becomes a path.
    if (line.compare(at, 5, "$HOME") == 0) {
        folder = home;
        at += 5;
        if (at < line.size() && line[at] != '/' && line[at] != '"') return std::nullopt;  // $HOMEX
    } else if (at >= line.size() || line[at] != '/') {
        return std::nullopt;
    }
    for (; at < line.size() && line[at] != '"'; ++at) {
        // Skipping the backslash also keeps an escaped quote from ending the loop: a\"b is read as
        // a"b.
        if (line[at] == '\\' && at + 1 < line.size()) ++at;
        folder += line[at];
    }
    if (at >= line.size()) return std::nullopt;  // no closing quote
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

// stat follows links, so a link to a folder counts as one.
bool IsFolder(const std::string& path) {
    struct stat s;
    return !path.empty() && stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

}  // namespace

std::optional<std::string> UserDirFromText(const std::string& text, const std::string& kind, const std::string& home) {
    std::optional<std::string> found;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (auto folder = FolderOfLine(line, kind, home)) found = folder;
    return found;
}

std::string PicturesFolder(const std::string& home, const std::string& configHome) {
    std::string text;
    // A missing, unreadable or oversized file is no error, it only leads to the fallbacks.
    if (ReadWholeFile(configHome + "/user-dirs.dirs", kMaxUserDirsBytes, text) == FileRead::Done)
        if (auto named = UserDirFromText(text, "PICTURES", home); named && IsFolder(*named)) return *named;
    const std::string pictures = home + "/Pictures";
    return IsFolder(pictures) ? pictures : home;
}

}  // namespace posix
