/*
 * Keeps a registry in memory as a map from key path to values. Paths pass through
 * NormalizeRegistryKey and value names are lower-cased, so both sides find the same entry whatever
 * the spelling. The program works through handles: Open checks access and ties a handle to a path,
 * and KeyOf leads from the handle back to the values. The test names keys by path and needs no
 * handle.
 */
#include "backends/headless/SettingsStore.h"

#include <sstream>

#include "rtl/SysUtils.h"
#include "vcl/RegistryValues.h"

namespace headless {

namespace {

// This limits one part of a path, not the whole path.
constexpr size_t kMaxKeyName = 255;
constexpr size_t kMaxValueName = 16383;
constexpr size_t kMaxValueSize = 1 << 20;

// The backslash after the ancestor is required, so software\app contains software\app\x but not
// software\apple.
bool IsWithin(const std::string& key, const std::string& ancestor) {
    return key == ancestor || (key.size() > ancestor.size() && key.compare(0, ancestor.size(), ancestor) == 0 &&
                               key[ancestor.size()] == '\\');
}

}  // namespace

std::optional<std::string> NormalizeRegistryKey(const std::string& key) {
    const size_t first = key.find_first_not_of('\\');
    if (first == std::string::npos) return std::string();
    const std::string inner = key.substr(first, key.find_last_not_of('\\') - first + 1);
    std::stringstream stream(inner);
    std::string part, normalized;
    while (std::getline(stream, part, '\\')) {
        if (part.empty() || part.size() > kMaxKeyName) return std::nullopt;
        normalized += (normalized.empty() ? "" : "\\") + rtl::LowerCase(part);
    }
    return normalized;
}

void SettingsStore::CreateKey(const std::string& normalized) {
    // Indexing creates an absent key and leaves an existing one with its values. For a\b\c the
    // loop adds a and a\b, and the last line adds the full path.
    keys_[""];
    for (size_t at = normalized.find('\\'); at != std::string::npos; at = normalized.find('\\', at + 1))
        keys_[normalized.substr(0, at)];
    keys_[normalized];
}

// Gives null for a handle that is not open, which the callers turn into failure.
SettingsStore::Values* SettingsStore::KeyOf(vcl::HANDLE handle) {
    auto open = open_.find(handle);
    if (open == open_.end()) return nullptr;
    auto key = keys_.find(open->second);
    return key == keys_.end() ? nullptr : &key->second;
}

// ---- the program's side

bool SettingsStore::Open(const std::string& key, bool canCreate, vcl::HANDLE& hkey) {
    hkey = 0;
    auto normalized = NormalizeRegistryKey(key);
    if (!normalized) return false;
    // Denial comes before the existence test, so a denied key is refused whether or not it exists,
    // and is never created here. It covers all keys beneath it too.
    for (const std::string& denied : setup_.deniedKeys) {
        auto d = NormalizeRegistryKey(denied);
        if (d && IsWithin(*normalized, *d)) return false;
    }
    if (!KeyExists(*normalized)) {
        if (!canCreate) return false;
        CreateKey(*normalized);
    }
    hkey = handles_.NewHandle();
    open_[hkey] = *normalized;
    return true;
}

bool SettingsStore::Query(vcl::HANDLE hkey, const std::string& name, uint32_t& type, std::string& data) {
    Values* values = KeyOf(hkey);
    if (!values) return false;
    auto it = values->find(rtl::LowerCase(name));
    if (it == values->end()) return false;
    type = it->second.type;
    data = it->second.data;
    return true;
}

bool SettingsStore::Set(vcl::HANDLE hkey, const std::string& name, uint32_t type, const std::string& data) {
    Values* values = KeyOf(hkey);
    // Sizes equal to the limits still pass. The stored value keeps the name as written, and
    // setting it again under another spelling replaces both value and spelling.
    if (!values || name.size() > kMaxValueName || data.size() > kMaxValueSize) return false;
    (*values)[rtl::LowerCase(name)] = Value{name, type, data};
    return true;
}

bool SettingsStore::Delete(vcl::HANDLE hkey, const std::string& name) {
    Values* values = KeyOf(hkey);
    // False also when there was no such value to erase.
    return values && values->erase(rtl::LowerCase(name)) > 0;
}

// Returns the normalized path, not the caller's spelling. An empty result means either the root or
// an unknown handle.
std::string SettingsStore::KeyName(vcl::HANDLE hkey) const {
    auto open = open_.find(hkey);
    return open == open_.end() ? std::string() : open->second;
}

// ---- the test's side

bool SettingsStore::KeyExists(const std::string& key) const {
    auto normalized = NormalizeRegistryKey(key);
    // The root counts as existing even before anything is stored.
    return normalized && (normalized->empty() || keys_.count(*normalized));
}

void SettingsStore::SetValue(const std::string& key, const std::string& name, uint32_t type,
                             const std::string& data) {
    // Denied keys and size limits are not consulted here, so a test can place values in keys the
    // program may not open.
    auto normalized = NormalizeRegistryKey(key);
    if (!normalized) return;
    CreateKey(*normalized);
    keys_[*normalized][rtl::LowerCase(name)] = Value{name, type, data};
}

bool SettingsStore::GetValue(const std::string& key, const std::string& name, uint32_t& type,
                             std::string& data) const {
    auto normalized = NormalizeRegistryKey(key);
    if (!normalized) return false;
    auto k = keys_.find(*normalized);
    if (k == keys_.end()) return false;
    auto v = k->second.find(rtl::LowerCase(name));
    if (v == k->second.end()) return false;
    type = v->second.type;
    data = v->second.data;
    return true;
}

void SettingsStore::SetDword(const std::string& key, const std::string& name, int32_t value) {
    SetValue(key, name, vcl::REG_DWORD, vcl::DwordBytes(value));
}

void SettingsStore::SetString(const std::string& key, const std::string& name, const std::string& value) {
    // Registry strings are stored with their terminator, so the size counts one byte more than the
    // text.
    SetValue(key, name, vcl::REG_SZ, value + '\0');
}

std::optional<int32_t> SettingsStore::GetDword(const std::string& key, const std::string& name) const {
    uint32_t type = 0;
    std::string data;
    if (!GetValue(key, name, type, data) || type != vcl::REG_DWORD) return std::nullopt;
    return vcl::DwordValue(data);
}

}  // namespace headless
