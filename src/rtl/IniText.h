// Ini texts: sections opened by a line "[name]", values as lines
// "name=value". Section and value names compare without regard to ASCII
// case. A change keeps every other line as it was, its line end included.
#pragma once

#include <optional>
#include <string>

namespace rtl {

// Whether a section or a value name can stand in an ini text at all.
bool UsableIniSection(const std::string& section);
bool UsableIniName(const std::string& name);

bool HasIniSection(const std::string& text, const std::string& section);

// Where a section added to a text goes: after a blank line, or right after
// the last line.
enum class NewSection { AfterBlankLine, Directly };

// The text with the section added at its end when it is missing.
std::string WithIniSection(const std::string& text, const std::string& section, NewSection where);

// What is taken of a found value: the text without the blanks around it,
// or with the blanks after it kept, for a value whose text may end in them.
enum class ValueBlanks { Trimmed, TrailingKept };

// The value of the section's first line of that name; nullopt when the
// section or the value is missing.
std::optional<std::string> FindIniValue(const std::string& text, const std::string& section, const std::string& name,
                                        ValueBlanks blanks = ValueBlanks::Trimmed);

// The text with the value set: the section's first line of that name is
// replaced, or a line is added after the section's last line that is not
// blank. nullopt when the section is missing, a name is unusable, or the
// value holds a line break or a NUL.
std::optional<std::string> WithIniValue(const std::string& text, const std::string& section, const std::string& name,
                                        const std::string& value);

// The text without the section's lines of that name; nullopt when the
// section or the value is missing.
std::optional<std::string> WithoutIniValue(const std::string& text, const std::string& section,
                                           const std::string& name);

// The text with every line ended by CR LF, the last one too.
std::string WithCrLfLines(const std::string& text);

}  // namespace rtl
