/*
 * Reads and edits a text of [section] headers and name=value lines, and moves that text to and
 * from disk. Each edit splits the text into lines that keep their own line ends, changes or adds
 * only what it must and joins them again, so comments, unknown lines and mixed line ends survive.
 * WithValue does not create a missing section; WithSection has to come first. SettingsFile handles
 * the text as a whole and knows nothing of its format.
 */
#include "backends/x11/SettingsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "rtl/SysUtils.h"
#include "vcl/Backend.h"

namespace x11 {

namespace {

// The type Decode gives a value without a known prefix. Encode refuses it, so such a value can be
// read but not stored.
constexpr uint32_t REG_NONE = 0;
constexpr size_t kMaxSettingsBytes = 1 << 20;  // a settings file is a few lines

struct Line {
    std::string text;  // without its line end
    std::string end;   // "\n", "\r\n"; for the last line also "" or "\r"
};

// The last line of a file that does not end in a newline.
bool Unterminated(const Line& line) { return line.end.find('\n') == std::string::npos; }

// Gives the last line a line end; a CR it ended in stays in front of the
// newline, so the line reads exactly as before.
void Terminate(Line& line, const std::string& lineEnd) { line.end = line.end == "\r" ? "\r\n" : lineEnd; }

// "a\r\nb\r" gives "a" with "\r\n" and "b" with "\r". Empty text gives no lines, and a final
// newline opens no further empty one.
std::vector<Line> SplitLines(const std::string& text) {
    std::vector<Line> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        if (nl == std::string::npos) {
            // A last line without a newline may still end in a CR: it belongs
            // to the line end, so the line reads the same once a newline follows.
            std::string rest = text.substr(start);
            std::string end;
            if (!rest.empty() && rest.back() == '\r') {
                rest.pop_back();
                end = "\r";
            }
            lines.push_back({rest, end});
            break;
        }
        size_t stop = nl;
        std::string end = "\n";
        // The test against start keeps an empty line from looking at the byte before it.
        if (stop > start && text[stop - 1] == '\r') {
            --stop;
            end = "\r\n";
        }
        lines.push_back({text.substr(start, stop - start), end});
        start = nl + 1;
    }
    return lines;
}

std::string JoinLines(const std::vector<Line>& lines) {
    std::string text;
    for (const Line& line : lines) text += line.text + line.end;
    return text;
}

// Strips spaces and tabs only; a CR, newline or NUL stays, which the checks on names rely on to
// find them.
std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

bool SameName(const std::string& a, const std::string& b) { return rtl::SameText(a, b); }

// The section a header line opens, or nullopt for any other line.
std::optional<std::string> HeaderName(const std::string& line) {
    std::string t = Trim(line);
    // "[]" counts as a header with an empty name: no usable section name matches it, yet it ends
    // the section above.
    if (t.size() < 2 || t.front() != '[' || t.back() != ']') return std::nullopt;
    return Trim(t.substr(1, t.size() - 2));
}

bool IsComment(const std::string& line) {
    std::string t = Trim(line);
    return !t.empty() && (t[0] == ';' || t[0] == '#');
}

// The value name of a "name=..." line, or nullopt.
std::optional<std::string> ValueName(const std::string& line) {
    // Comments and headers go first because they may hold a '=' too: "[a=b]" is a header, not a
    // value named "[a".
    if (IsComment(line) || HeaderName(line)) return std::nullopt;
    size_t eq = line.find('=');
    if (eq == std::string::npos) return std::nullopt;
    return Trim(line.substr(0, eq));
}

// Index of the section's header line, or -1.
long FindHeader(const std::vector<Line>& lines, const std::string& section) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (auto name = HeaderName(lines[i].text); name && SameName(*name, section)) return long(i);
    return -1;
}

// One past the section's last line (the next header or the end).
size_t SectionEnd(const std::vector<Line>& lines, size_t header) {
    size_t i = header + 1;
    while (i < lines.size() && !HeaderName(lines[i].text)) ++i;
    return i;
}

// Leaves value untouched when it returns false.
bool ParseDword(const std::string& text, int32_t& value) {
    std::string t = Trim(text);
    if (t.empty()) return false;
    size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
    if (i == t.size()) return false;
    for (size_t j = i; j < t.size(); ++j)
        if (t[j] < '0' || t[j] > '9') return false;
    // Bounds the digits so that strtoll cannot overflow before the range check below. Leading
    // zeros count towards the 11.
    if (t.size() - i > 11) return false;
    long long v = std::strtoll(t.c_str(), nullptr, 10);
    if (v < INT32_MIN || v > INT32_MAX) return false;
    value = int32_t(v);
    return true;
}

// A number is stored signed in the text and as four bytes, lowest first, in the result: "dword:-2"
// gives FE FF FF FF. A malformed number yields nullopt rather than passing as an untyped value.
std::optional<StoredValue> Decode(const std::string& raw) {
    static const std::string dword = "dword:", sz = "sz:";
    if (raw.compare(0, dword.size(), dword) == 0) {
        int32_t v = 0;
        if (!ParseDword(raw.substr(dword.size()), v)) return std::nullopt;
        auto u = uint32_t(v);
        std::string data(4, '\0');
        for (int i = 0; i < 4; ++i) data[size_t(i)] = char((u >> (8 * i)) & 0xFF);
        return StoredValue{vcl::REG_DWORD, data};
    }
    if (raw.compare(0, sz.size(), sz) == 0) return StoredValue{vcl::REG_SZ, raw.substr(sz.size())};
    return StoredValue{REG_NONE, raw};
}

std::optional<std::string> Encode(const StoredValue& value) {
    if (value.type == vcl::REG_DWORD) {
        if (value.data.size() != 4) return std::nullopt;
        uint32_t u = 0;
        // Starts from the highest byte, the reverse of Decode's order, so FE FF FF FF becomes
        // "dword:-2" again.
        for (int i = 3; i >= 0; --i) u = (u << 8) | static_cast<unsigned char>(value.data[size_t(i)]);
        return "dword:" + std::to_string(int32_t(u));
    }
    if (value.type == vcl::REG_SZ) {
        std::string text = value.data;
        while (!text.empty() && text.back() == '\0') text.pop_back();
        // Trailing NULs are gone by now; one further in, or a line break, could not be kept on a
        // single line. The length 3 is given because the NUL would otherwise end the set early.
        if (text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) return std::nullopt;
        return "sz:" + text;
    }
    return std::nullopt;
}

// Refuses names that would not read back as written: a '=' would cut the name short, a leading
// ';', '#' or '[' can turn the line into a comment or header, and outer blanks would be trimmed.
bool UsableValueName(const std::string& name) {
    return !name.empty() && name == Trim(name) && name.find_first_of("=\r\n[;#") == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace

bool UsableSectionName(const std::string& section) {
    return !section.empty() && section == Trim(section) && section.find_first_of("[]\r\n") == std::string::npos &&
           section.find('\0') == std::string::npos;
}

bool HasSection(const std::string& text, const std::string& section) {
    return UsableSectionName(section) && FindHeader(SplitLines(text), section) >= 0;
}

std::string WithSection(const std::string& text, const std::string& section) {
    if (HasSection(text, section)) return text;
    std::vector<Line> lines = SplitLines(text);
    // The first line sets the style for what is added: "[A]\r\nx=sz:1" with section B becomes
    // "[A]\r\nx=sz:1\r\n\r\n[B]\r\n".
    std::string end = lines.empty() || Unterminated(lines.front()) ? "\n" : lines.front().end;
    if (!lines.empty() && Unterminated(lines.back())) Terminate(lines.back(), end);
    if (!lines.empty() && !Trim(lines.back().text).empty()) lines.push_back({"", end});
    lines.push_back({"[" + section + "]", end});
    return JoinLines(lines);
}

std::optional<StoredValue> FindValue(const std::string& text, const std::string& section, const std::string& name) {
    if (!UsableSectionName(section) || !UsableValueName(name)) return std::nullopt;
    std::vector<Line> lines = SplitLines(text);
    long header = FindHeader(lines, section);
    if (header < 0) return std::nullopt;
    for (size_t i = size_t(header) + 1; i < SectionEnd(lines, size_t(header)); ++i) {
        auto key = ValueName(lines[i].text);
        if (!key || !SameName(*key, name)) continue;
        const std::string& line = lines[i].text;
        // The first line of that name decides: if it does not decode, later duplicates are not
        // tried.
        return Decode(Trim(line.substr(line.find('=') + 1)));
    }
    return std::nullopt;
}

std::optional<std::string> WithValue(const std::string& text, const std::string& section, const std::string& name,
                                     const StoredValue& value) {
    if (!UsableSectionName(section) || !UsableValueName(name)) return std::nullopt;
    auto encoded = Encode(value);
    if (!encoded) return std::nullopt;
    std::vector<Line> lines = SplitLines(text);
    long header = FindHeader(lines, section);
    if (header < 0) return std::nullopt;
    const std::string newLine = name + "=" + *encoded;
    const size_t end = SectionEnd(lines, size_t(header));
    for (size_t i = size_t(header) + 1; i < end; ++i) {
        if (auto key = ValueName(lines[i].text); key && SameName(*key, name)) {
            // Only the text is replaced; the line keeps its own line end and place.
            lines[i].text = newLine;
            return JoinLines(lines);
        }
    }
    // After the section's last non-blank line, so blank separators stay below it.
    size_t at = end;
    while (at > size_t(header) + 1 && Trim(lines[at - 1].text).empty()) --at;
    std::string lineEnd = Unterminated(lines[size_t(header)]) ? "\n" : lines[size_t(header)].end;
    // Without this the new value would run on in the same line. "[A]" given n as 5 becomes
    // "[A]\nn=dword:5\n".
    if (Unterminated(lines[at - 1])) Terminate(lines[at - 1], lineEnd);
    lines.insert(lines.begin() + long(at), Line{newLine, lineEnd});
    return JoinLines(lines);
}

// ---------------------------------------------------------------- the file

namespace {

// Creates missing parents first, by recursion. An empty folder, from a path with no slash or only
// a leading one, needs no creating.
bool MakeFolders(const std::string& folder) {
    if (folder.empty()) return true;
    struct stat st;
    if (stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    size_t slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(folder.substr(0, slash))) return false;
    // EEXIST counts as success, since another process may have made the folder after the stat
    // above.
    return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // Zero bytes written counts as a failure, so the loop cannot spin without progress.
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

}  // namespace

// A file that does not exist reads as empty text and true. Any other failure also leaves the text
// empty but returns false, so callers must check the result before writing an edited text back.
bool SettingsFile::Read(std::string& text) const {
    text.clear();
    int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && size_t(st.st_size) <= kMaxSettingsBytes;
    char buffer[4096];
    while (ok) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        text.append(buffer, size_t(n));
        // Checked again here because the file may grow after fstat.
        if (text.size() > kMaxSettingsBytes) ok = false;
    }
    close(fd);
    if (!ok) text.clear();
    return ok;
}

bool SettingsFile::Write(const std::string& text) const {
    size_t slash = path_.find_last_of('/');
    std::string folder = slash == std::string::npos ? "" : path_.substr(0, slash);
    if (!MakeFolders(folder)) return false;
    // The temporary file lies in the same folder so that rename stays within one file system and
    // replaces the old file in a single step.
    std::string temp = path_ + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) return false;
    struct stat old;
    // The mask can only be read by setting it, so it is put back at once.
    mode_t mask = umask(0);
    umask(mask);
    // mkstemp creates the file for its owner alone. An existing file's mode is carried over; a new
    // file gets 0644 less the mask, so 027 gives 0640.
    fchmod(fd, stat(path_.c_str(), &old) == 0 ? (old.st_mode & 07777) : (0644 & ~mask));
    // The bytes must be on disk before rename, or a crash could leave the name on an incomplete
    // file.
    bool ok = WriteAll(fd, text) && fsync(fd) == 0;
    // close comes first in the expression so that it runs even after a failed write.
    ok = close(fd) == 0 && ok;
    if (ok) ok = rename(temp.c_str(), path_.c_str()) == 0;
    if (!ok) unlink(temp.c_str());
    return ok;
}

}  // namespace x11
