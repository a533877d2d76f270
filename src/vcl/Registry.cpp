/*
 * Reads and writes typed values under one open key, whose handle is held in current_, with 0
 * meaning none. OpenKey must succeed before values can be reached. Readers fetch raw bytes through
 * ReadData, which checks the stored type, then decode them; writers encode first.
 */
#include "vcl/Registry.h"

#include "rtl/SysUtils.h"

namespace vcl {

TRegistry::~TRegistry() { CloseKey(); }

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
    HANDLE opened = 0;
    if (!services().RegOpenKey(key, canCreate, opened)) return false;
    // Closed only once the new key has opened, so a failed call leaves the previous key current.
    CloseKey();
    current_ = opened;
    return true;
}

void TRegistry::CloseKey() {
    // The destructor also ends here; without services the handle is merely dropped.
    if (current_ && HasServices()) services().RegCloseKey(current_);
    current_ = 0;
}

std::string TRegistry::ReadData(const std::string& name, uint32_t wanted) {
    uint32_t type = 0;
    std::string data;
    if (!current_ || !services().RegQueryValue(current_, name, type, data))
        throw rtl::ERegistryException(rtl::FailedToGetData(name));
    if (type != wanted) throw rtl::ERegistryException(rtl::InvalidDataType(name));
    return data;
}

int32_t TRegistry::ReadInteger(const std::string& name) {
    // A REG_DWORD value not exactly four bytes long raises too.
    const std::optional<int32_t> value = DwordValue(ReadData(name, REG_DWORD));
    if (!value) throw rtl::ERegistryException(rtl::FailedToGetData(name));
    return *value;
}

std::string TRegistry::ReadString(const std::string& name) {
    const std::string data = ReadData(name, REG_SZ);
    // Without a NUL, find gives npos and substr keeps everything.
    return data.substr(0, data.find('\0'));
}

// The terminator is stored too: "abc" takes four bytes.
void TRegistry::WriteString(const std::string& name, const std::string& value) {
    // A NUL would end the text read back early.
    if (!current_ || value.find('\0') != std::string::npos ||
        !services().RegSetValue(current_, name, REG_SZ, value + '\0'))
        throw rtl::ERegistryException(rtl::FailedToSetData(name));
}

bool TRegistry::DeleteValue(const std::string& name) { return current_ && services().RegDeleteValue(current_, name); }

bool TRegistry::ValueExists(const std::string& name) {
    uint32_t type = 0;
    std::string data;
    return current_ && services().RegQueryValue(current_, name, type, data);
}

void TRegistry::WriteInteger(const std::string& name, int32_t value) {
    // -2 is stored as FE FF FF FF.
    if (!current_ || !services().RegSetValue(current_, name, REG_DWORD, DwordBytes(value)))
        throw rtl::ERegistryException(rtl::FailedToSetData(name));
}

}  // namespace vcl
