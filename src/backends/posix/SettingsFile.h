// The per-user settings store on a POSIX system: each registry key is a
// section of an ini file, each value a line "name=dword:N" (a signed decimal
// REG_DWORD) or "name=sz:text" (a REG_SZ: the text's bytes as they are, to
// the end of the line, blanks at its end included; a text with a line
// break or a NUL cannot be stored). A key exists exactly when its section
// does. The file holds at most 1 MB: a value that would make it larger is
// not stored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace posix {

struct StoredValue {
    uint32_t type = 0;  // REG_DWORD, REG_SZ, or REG_NONE for a line of no known type
    std::string data;   // REG_DWORD: four bytes, least significant first
};

// ---- on the file's text (names compare without regard to ASCII case)
bool HasSection(const std::string& text, const std::string& section);
// The text with the section added at its end, after a blank line, when it
// is missing.
std::string WithSection(const std::string& text, const std::string& section);
// nullopt when the section or the value is missing, or the value unreadable.
std::optional<StoredValue> FindValue(const std::string& text, const std::string& section, const std::string& name);
// The text with the value set, every other line kept; nullopt when the
// section is missing or the name or value cannot be written as a line.
std::optional<std::string> WithValue(const std::string& text, const std::string& section, const std::string& name,
                                     const StoredValue& value);
// The text without the value; nullopt when the section or the value is
// missing.
std::optional<std::string> WithoutValue(const std::string& text, const std::string& section, const std::string& name);
// Whether a key name can stand in the file at all.
bool UsableSectionName(const std::string& section);

// ---- the file itself
class SettingsFile {
public:
    explicit SettingsFile(std::string path) : path_(std::move(path)) {}
    const std::string& Path() const { return path_; }
    // A missing file reads as empty; false when it exists but cannot be read.
    bool Read(std::string& text) const;
    // Writes a temporary file beside it and renames it over the old one,
    // creating the folder when needed.
    bool Write(const std::string& text) const;

private:
    std::string path_;
};

// Where the settings live: $XDG_CONFIG_HOME/zarp/settings.ini.
std::string SettingsPath();

// ---- the registry's operations on the file at SettingsPath()
// Opens (with canCreate: creates) the key; false when it cannot.
bool OpenSettingsKey(const std::string& key, bool canCreate);
bool QuerySettingsValue(const std::string& key, const std::string& name, uint32_t& type, std::string& data);
bool SetSettingsValue(const std::string& key, const std::string& name, uint32_t type, const std::string& data);
// False when the value is missing or the file cannot be rewritten.
bool DeleteSettingsValue(const std::string& key, const std::string& name);

}  // namespace posix
