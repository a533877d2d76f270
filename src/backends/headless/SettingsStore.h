// The settings store of the headless machine (the current user's hive):
// keys are backslash paths and value names, both without regard to case.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "backends/headless/Handles.h"
#include "backends/headless/Setup.h"
#include "vcl/SystemServices.h"

namespace headless {

// Lower-cased key path without outer backslashes; nullopt for an empty
// part or an over-long name.
std::optional<std::string> NormalizeRegistryKey(const std::string& key);

class SettingsStore {
public:
    SettingsStore(const Setup& setup, Handles& handles) : setup_(setup), handles_(handles) {}

    // The test's side: no denied keys, no handles.
    bool KeyExists(const std::string& key) const;
    // Any type, raw bytes (e.g. a 2-byte REG_DWORD or a REG_BINARY).
    void SetValue(const std::string& key, const std::string& name, uint32_t type, const std::string& data);
    bool GetValue(const std::string& key, const std::string& name, uint32_t& type, std::string& data) const;
    void SetDword(const std::string& key, const std::string& name, int32_t value);
    void SetString(const std::string& key, const std::string& name, const std::string& value);
    std::optional<int32_t> GetDword(const std::string& key, const std::string& name) const;

    // The program's side, through handles it opens and closes.
    bool Open(const std::string& key, bool canCreate, vcl::HANDLE& hkey);
    bool Query(vcl::HANDLE hkey, const std::string& name, uint32_t& type, std::string& data);
    bool Set(vcl::HANDLE hkey, const std::string& name, uint32_t type, const std::string& data);
    bool Delete(vcl::HANDLE hkey, const std::string& name);
    // The lower-cased path of the key a handle has open.
    std::string KeyName(vcl::HANDLE hkey) const;
    void Close(vcl::HANDLE hkey) { open_.erase(hkey); }
    void EndProcess() { open_.clear(); }  // its handles go with it

private:
    struct Value {
        std::string name;  // as last written
        uint32_t type = 0;
        std::string data;
    };
    using Values = std::map<std::string, Value>;  // by lower-cased name

    void CreateKey(const std::string& normalized);
    Values* KeyOf(vcl::HANDLE handle);

    const Setup& setup_;
    Handles& handles_;
    std::map<std::string, Values> keys_;  // by normalized path
    std::map<vcl::HANDLE, std::string> open_;
};

}  // namespace headless
