#include "rtl/IniText.h"

#include <algorithm>
#include <vector>

#include "rtl/SysUtils.h"

namespace rtl {

namespace {

struct Line {
    std::string text;  // without its line end
    std::string end;   // "\n", "\r\n"; for the last line also "" or "\r"
};

// The last line of a text that does not end in a newline.
bool Unterminated(const Line& line) { return line.end.find('\n') == std::string::npos; }

// Gives the last line a line end; a CR it ended in stays in front of the
// newline, so the line reads exactly as before.
void Terminate(Line& line, const std::string& lineEnd) { line.end = line.end == "\r" ? "\r\n" : lineEnd; }

std::vector<Line> SplitLines(const std::string& text) {
    std::vector<Line> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t nl = text.find('\n', start);
        if (nl == std::string::npos) {
            // A last line without a newline may still end in a CR: it belongs
            // to the line end, so the line reads the same once a newline follows.
            std::string rest = text.substr(start);
            const bool cr = !rest.empty() && rest.back() == '\r';
            if (cr) rest.pop_back();
            lines.push_back({rest, cr ? "\r" : ""});
            break;
        }
        const bool cr = nl > start && text[nl - 1] == '\r';
        lines.push_back({text.substr(start, nl - start - (cr ? 1 : 0)), cr ? "\r\n" : "\n"});
        start = nl + 1;
    }
    return lines;
}

std::string JoinLines(const std::vector<Line>& lines) {
    std::string text;
    for (const Line& line : lines) text += line.text + line.end;
    return text;
}

// The section a header line opens, or nullopt for any other line.
std::optional<std::string> HeaderName(const std::string& line) {
    std::string t = Trim(line);
    if (t.size() < 2 || t.front() != '[' || t.back() != ']') return std::nullopt;
    return Trim(t.substr(1, t.size() - 2));
}

bool IsComment(const std::string& line) {
    std::string t = Trim(line);
    return !t.empty() && (t[0] == ';' || t[0] == '#');
}

// The value name of a "name=..." line, or nullopt.
std::optional<std::string> ValueName(const std::string& line) {
    if (IsComment(line) || HeaderName(line)) return std::nullopt;
    size_t eq = line.find('=');
    if (eq == std::string::npos) return std::nullopt;
    return Trim(line.substr(0, eq));
}

// Index of the section's header line, or -1.
long FindHeader(const std::vector<Line>& lines, const std::string& section) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (auto name = HeaderName(lines[i].text); name && SameText(*name, section)) return long(i);
    return -1;
}

// One past the section's last line (the next header or the end).
size_t SectionEnd(const std::vector<Line>& lines, size_t header) {
    size_t i = header + 1;
    while (i < lines.size() && !HeaderName(lines[i].text)) ++i;
    return i;
}

// Index of the section's first line of that name, or the section's end.
size_t FindValueLine(const std::vector<Line>& lines, size_t header, const std::string& name) {
    const size_t end = SectionEnd(lines, header);
    for (size_t i = header + 1; i < end; ++i)
        if (auto key = ValueName(lines[i].text); key && SameText(*key, name)) return i;
    return end;
}

}  // namespace

bool UsableIniSection(const std::string& section) {
    return !section.empty() && section == Trim(section) && section.find_first_of("[]\r\n") == std::string::npos &&
           section.find('\0') == std::string::npos;
}

bool UsableIniName(const std::string& name) {
    return !name.empty() && name == Trim(name) && name.find_first_of("=\r\n[;#") == std::string::npos &&
           name.find('\0') == std::string::npos;
}

bool HasIniSection(const std::string& text, const std::string& section) {
    return UsableIniSection(section) && FindHeader(SplitLines(text), section) >= 0;
}

std::string WithIniSection(const std::string& text, const std::string& section, NewSection where) {
    if (HasIniSection(text, section)) return text;
    std::vector<Line> lines = SplitLines(text);
    std::string end = lines.empty() || Unterminated(lines.front()) ? "\n" : lines.front().end;
    if (!lines.empty() && Unterminated(lines.back())) Terminate(lines.back(), end);
    if (where == NewSection::AfterBlankLine && !lines.empty() && !Trim(lines.back().text).empty())
        lines.push_back({"", end});
    lines.push_back({"[" + section + "]", end});
    return JoinLines(lines);
}

std::optional<std::string> FindIniValue(const std::string& text, const std::string& section, const std::string& name,
                                        ValueBlanks blanks) {
    if (!UsableIniSection(section) || !UsableIniName(name)) return std::nullopt;
    std::vector<Line> lines = SplitLines(text);
    long header = FindHeader(lines, section);
    if (header < 0) return std::nullopt;
    const size_t at = FindValueLine(lines, size_t(header), name);
    if (at == SectionEnd(lines, size_t(header))) return std::nullopt;
    const std::string& line = lines[at].text;
    const std::string value = line.substr(line.find('=') + 1);
    if (blanks == ValueBlanks::Trimmed) return Trim(value);
    const size_t start = value.find_first_not_of(" \t");
    return start == std::string::npos ? std::string() : value.substr(start);
}

std::optional<std::string> WithoutIniValue(const std::string& text, const std::string& section,
                                           const std::string& name) {
    if (!UsableIniSection(section) || !UsableIniName(name)) return std::nullopt;
    std::vector<Line> lines = SplitLines(text);
    long header = FindHeader(lines, section);
    if (header < 0) return std::nullopt;
    const size_t first = size_t(header) + 1, end = SectionEnd(lines, size_t(header));
    const auto named = [&](const Line& line) {
        auto key = ValueName(line.text);
        return key && SameText(*key, name);
    };
    const auto gone = std::remove_if(lines.begin() + long(first), lines.begin() + long(end), named);
    if (gone == lines.begin() + long(end)) return std::nullopt;
    lines.erase(gone, lines.begin() + long(end));
    return JoinLines(lines);
}

std::optional<std::string> WithIniValue(const std::string& text, const std::string& section, const std::string& name,
                                        const std::string& value) {
    if (!UsableIniSection(section) || !UsableIniName(name)) return std::nullopt;
    if (value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) return std::nullopt;
    std::vector<Line> lines = SplitLines(text);
    long header = FindHeader(lines, section);
    if (header < 0) return std::nullopt;
    const std::string newLine = name + "=" + value;
    const size_t end = SectionEnd(lines, size_t(header));
    if (const size_t at = FindValueLine(lines, size_t(header), name); at != end) {
        lines[at].text = newLine;
        return JoinLines(lines);
    }
    // After the section's last non-blank line, so blank separators stay below it.
    size_t at = end;
    while (at > size_t(header) + 1 && Trim(lines[at - 1].text).empty()) --at;
    std::string lineEnd = Unterminated(lines[size_t(header)]) ? "\n" : lines[size_t(header)].end;
    if (Unterminated(lines[at - 1])) Terminate(lines[at - 1], lineEnd);
    lines.insert(lines.begin() + long(at), Line{newLine, lineEnd});
    return JoinLines(lines);
}

std::string WithCrLfLines(const std::string& text) {
    std::string out;
    for (const Line& line : SplitLines(text)) out += line.text + "\r\n";
    return out;
}

}  // namespace rtl
