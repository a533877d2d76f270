/*
 * Keeps typed values as lines of an ini text. The functions on the text find a value or return a
 * changed copy and touch no file; the settings operations at the end join them to the file on
 * disk. Each of those reads the whole file afresh and, for a change, writes the whole new text
 * back, so no state is held between calls. Decode and Encode are the two ends of the value format
 * and must change together.
 */
#include "backends/posix/SettingsFile.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>

#include "backends/posix/DataFiles.h"
#include "backends/posix/Files.h"
#include "rtl/IniText.h"
#include "rtl/SysUtils.h"
#include "vcl/RegistryValues.h"

namespace posix {

namespace {

// Marks a value without a known prefix. Encode has no case for it, so such a value can be read but
// not written.
constexpr uint32_t REG_NONE = 0;
constexpr size_t kMaxSettingsBytes = 1 << 20;  // a settings file is a few lines

// Takes an optional sign and decimal digits, blanks around them allowed; value is set only on
// success.
bool ParseDword(const std::string& text, int32_t& value) {
    std::string t = rtl::Trim(text);
    if (t.empty()) return false;
    size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
    if (i == t.size()) return false;
    for (size_t j = i; j < t.size(); ++j)
        if (t[j] < '0' || t[j] > '9') return false;
    // At most eleven digits keep strtoll from overflowing, so the range test sees the true number:
    // 2147483648 gets that far and is refused there.
    if (t.size() - i > 11) return false;
    long long v = std::strtoll(t.c_str(), nullptr, 10);
    if (v < INT32_MIN || v > INT32_MAX) return false;
    value = int32_t(v);
    return true;
}

// A bad number after "dword:" makes the value unreadable, while a line with neither prefix is
// still a value: "plain=10" gives REG_NONE with the data "10".
std::optional<StoredValue> Decode(const std::string& raw) {
    static const std::string dword = "dword:", sz = "sz:";
    if (raw.compare(0, dword.size(), dword) == 0) {
        int32_t v = 0;
        if (!ParseDword(raw.substr(dword.size()), v)) return std::nullopt;
        return StoredValue{vcl::REG_DWORD, vcl::DwordBytes(v)};
    }
    if (raw.compare(0, sz.size(), sz) == 0) return StoredValue{vcl::REG_SZ, raw.substr(sz.size())};
    return StoredValue{REG_NONE, raw};
}

std::optional<std::string> Encode(const StoredValue& value) {
    if (value.type == vcl::REG_DWORD) {
        const std::optional<int32_t> number = vcl::DwordValue(value.data);
        if (!number) return std::nullopt;
        return "dword:" + std::to_string(*number);
    }
    if (value.type == vcl::REG_SZ) {
        // The NULs that end a registry string are dropped, so "text" with a closing NUL is stored
        // as "sz:text"; one further inside is refused below.
        std::string text = value.data;
        while (!text.empty() && text.back() == '\0') text.pop_back();
        // The length 3 is needed because the literal would otherwise end at its NUL, and NULs
        // would not be searched for.
        if (text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) return std::nullopt;
        return "sz:" + text;
    }
    return std::nullopt;
}

}  // namespace

bool UsableSectionName(const std::string& section) { return rtl::UsableIniSection(section); }

bool HasSection(const std::string& text, const std::string& section) { return rtl::HasIniSection(text, section); }

std::string WithSection(const std::string& text, const std::string& section) {
    return rtl::WithIniSection(text, section, rtl::NewSection::AfterBlankLine);
}

std::optional<StoredValue> FindValue(const std::string& text, const std::string& section, const std::string& name) {
    // Blanks at the end belong to a stored text, such as a folder name ending in a space, so they
    // must not be trimmed here.
    auto raw = rtl::FindIniValue(text, section, name, rtl::ValueBlanks::TrailingKept);
    if (!raw) return std::nullopt;
    return Decode(*raw);
}

std::optional<std::string> WithValue(const std::string& text, const std::string& section, const std::string& name,
                                     const StoredValue& value) {
    if (!rtl::UsableIniSection(section) || !rtl::UsableIniName(name)) return std::nullopt;
    auto encoded = Encode(value);
    if (!encoded) return std::nullopt;
    return rtl::WithIniValue(text, section, name, *encoded);
}

std::optional<std::string> WithoutValue(const std::string& text, const std::string& section, const std::string& name) {
    return rtl::WithoutIniValue(text, section, name);
}

// ---------------------------------------------------------------- the file

bool SettingsFile::Read(std::string& text) const {
    return ReadWholeFile(path_, kMaxSettingsBytes, text) != FileRead::Failed;
}

bool SettingsFile::Write(const std::string& text) const {
    size_t slash = path_.find_last_of('/');
    std::string folder = slash == std::string::npos ? "" : path_.substr(0, slash);
    if (!MakeFolders(folder, 0700)) return false;
    struct stat old;
    // The mask can only be read by setting it, so it is put back at once.
    mode_t mask = umask(0);
    umask(mask);
    // A rewritten file keeps its permission bits; a new one gets 0644 less the mask, so a mask of
    // 077 gives 0600.
    const mode_t mode = stat(path_.c_str(), &old) == 0 ? (old.st_mode & 07777) : (0644 & ~mask);
    return WriteWholeFile(path_, text, NewFile{mode, true, false});
}

std::string SettingsPath() { return ConfigHome() + "/zarp/settings.ini"; }

// ---------------------------------------------------------------- the registry's operations

bool OpenSettingsKey(const std::string& key, bool canCreate) {
    if (!UsableSectionName(key)) return false;
    SettingsFile file(SettingsPath());
    std::string text;
    if (!file.Read(text)) return false;
    // An existing section is enough and causes no write; only a missing one with canCreate changes
    // the file.
    return HasSection(text, key) || (canCreate && file.Write(WithSection(text, key)));
}

// type and data are left as they were when this returns false.
bool QuerySettingsValue(const std::string& key, const std::string& name, uint32_t& type, std::string& data) {
    std::string text;
    if (!SettingsFile(SettingsPath()).Read(text)) return false;
    auto value = FindValue(text, key, name);
    if (!value) return false;
    type = value->type;
    data = value->data;
    return true;
}

bool SetSettingsValue(const std::string& key, const std::string& name, uint32_t type, const std::string& data) {
    SettingsFile file(SettingsPath());
    std::string text;
    if (!file.Read(text)) return false;
    auto updated = WithValue(text, key, name, StoredValue{type, data});
    // A file too large to be read back would lose every setting.
    return updated && updated->size() <= kMaxSettingsBytes && file.Write(*updated);
}

bool DeleteSettingsValue(const std::string& key, const std::string& name) {
    SettingsFile file(SettingsPath());
    std::string text;
    if (!file.Read(text)) return false;
    auto updated = WithoutValue(text, key, name);
    return updated && file.Write(*updated);
}

}  // namespace posix
