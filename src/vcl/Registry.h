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

private:
    HANDLE current_ = 0;
};

}  // namespace vcl
