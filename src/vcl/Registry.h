// Per-user settings store with the usual Delphi-style error texts.
#pragma once

#include <cstdint>
#include <string>

#include "vcl/SystemServices.h"

namespace vcl {

class TRegistry {
public:
    TRegistry() = default;  // root: the current user's settings
    ~TRegistry();           // closes the current key
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    // Opens key with full access; with canCreate creates it when missing.
    bool OpenKey(const std::string& key, bool canCreate);
    void CloseKey();
    // A REG_DWORD value as a signed 32-bit integer; raises
    // ERegistryException when missing, unreadable or of another type.
    int32_t ReadInteger(const std::string& name);
    // Raises ERegistryException when it cannot be stored.
    void WriteInteger(const std::string& name, int32_t value);
    // A REG_SZ value's text, up to its NUL; raises ERegistryException when
    // missing, unreadable or of another type.
    std::string ReadString(const std::string& name);
    // Stores the text as REG_SZ; raises ERegistryException when it cannot
    // be stored as it is (a NUL inside it, or what the store refuses).
    void WriteString(const std::string& name, const std::string& value);
    // False when there is no such value (or no open key).
    bool DeleteValue(const std::string& name);
    bool ValueExists(const std::string& name);

private:
    // The value's data when it is of the wanted type; else the exception.
    std::string ReadData(const std::string& name, uint32_t wanted);
    HANDLE current_ = 0;
};

}  // namespace vcl
