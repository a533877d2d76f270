// The settings store of the headless machine (the current user's hive):
// keys are backslash paths and value names, both without regard to case.
#include <algorithm>
#include <cstring>
#include <sstream>

#include "backends/headless/MachineImpl.h"
#include "rtl/SysUtils.h"

namespace headless {

namespace {

constexpr size_t kMaxKeyName = 255;
constexpr size_t kMaxValueName = 16383;
constexpr size_t kMaxValueSize = 1 << 20;

std::string DwordBytes(int32_t value) {
    std::string bytes(4, '\0');
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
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

namespace {

bool IsWithin(const std::string& key, const std::string& ancestor) {
    return key == ancestor || (key.size() > ancestor.size() && key.compare(0, ancestor.size(), ancestor) == 0 &&
                               key[ancestor.size()] == '\\');
}

}  // namespace

void Machine::Impl::CreateRegistryKey(const std::string& normalized) {
    registry[""];
    for (size_t at = normalized.find('\\'); at != std::string::npos; at = normalized.find('\\', at + 1))
        registry[normalized.substr(0, at)];
    registry[normalized];
}

std::map<std::string, RegistryValue>* Machine::Impl::RegistryKey(vcl::HANDLE handle) {
    auto open = registryHandles.find(handle);
    if (open == registryHandles.end()) return nullptr;
    auto key = registry.find(open->second);
    return key == registry.end() ? nullptr : &key->second;
}

// ---- the program's side

bool Machine::RegOpenKey(const std::string& key, bool canCreate, vcl::HANDLE& hkey) {
    hkey = 0;
    auto normalized = NormalizeRegistryKey(key);
    if (!normalized) return false;
    for (const std::string& denied : deniedKeys) {
        auto d = NormalizeRegistryKey(denied);
        if (d && IsWithin(*normalized, *d)) return false;
    }
    if (!KeyExists(*normalized)) {
        if (!canCreate) return false;
        impl_->CreateRegistryKey(*normalized);
    }
    hkey = impl_->NewHandle();
    impl_->registryHandles[hkey] = *normalized;
    return true;
}

bool Machine::RegQueryValue(vcl::HANDLE hkey, const std::string& name, uint32_t& type, std::string& data) {
    auto* values = impl_->RegistryKey(hkey);
    if (!values) return false;
    auto it = values->find(rtl::LowerCase(name));
    if (it == values->end()) return false;
    type = it->second.type;
    data = it->second.data;
    return true;
}

bool Machine::RegSetValue(vcl::HANDLE hkey, const std::string& name, uint32_t type, const std::string& data) {
    auto* values = impl_->RegistryKey(hkey);
    if (!values || name.size() > kMaxValueName || data.size() > kMaxValueSize) return false;
    (*values)[rtl::LowerCase(name)] = RegistryValue{name, type, data};
    settingsChanges.push_back({impl_->registryHandles[hkey], name, false, type, data});
    return true;
}

bool Machine::RegDeleteValue(vcl::HANDLE hkey, const std::string& name) {
    auto* values = impl_->RegistryKey(hkey);
    if (!values || !values->erase(rtl::LowerCase(name))) return false;
    settingsChanges.push_back({impl_->registryHandles[hkey], name, true, 0, {}});
    return true;
}

void Machine::RegCloseKey(vcl::HANDLE hkey) { impl_->registryHandles.erase(hkey); }

// ---- the test's side

bool Machine::KeyExists(const std::string& key) const {
    auto normalized = NormalizeRegistryKey(key);
    return normalized && (normalized->empty() || impl_->registry.count(*normalized));
}

void Machine::SetValue(const std::string& key, const std::string& name, uint32_t type, const std::string& data) {
    auto normalized = NormalizeRegistryKey(key);
    if (!normalized) return;
    impl_->CreateRegistryKey(*normalized);
    impl_->registry[*normalized][rtl::LowerCase(name)] = RegistryValue{name, type, data};
}

bool Machine::GetValue(const std::string& key, const std::string& name, uint32_t& type, std::string& data) const {
    auto normalized = NormalizeRegistryKey(key);
    if (!normalized) return false;
    auto k = impl_->registry.find(*normalized);
    if (k == impl_->registry.end()) return false;
    auto v = k->second.find(rtl::LowerCase(name));
    if (v == k->second.end()) return false;
    type = v->second.type;
    data = v->second.data;
    return true;
}

void Machine::SetDword(const std::string& key, const std::string& name, int32_t value) {
    SetValue(key, name, vcl::REG_DWORD, DwordBytes(value));
}

void Machine::SetString(const std::string& key, const std::string& name, const std::string& value) {
    SetValue(key, name, vcl::REG_SZ, value + '\0');
}

std::optional<int32_t> Machine::GetDword(const std::string& key, const std::string& name) const {
    uint32_t type = 0;
    std::string data;
    if (!GetValue(key, name, type, data) || type != vcl::REG_DWORD || data.size() != 4) return std::nullopt;
    int32_t value = 0;
    std::memcpy(&value, data.data(), 4);
    return value;
}

}  // namespace headless
