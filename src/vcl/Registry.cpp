#include "vcl/Registry.h"

#include "rtl/SysUtils.h"

namespace vcl {

TRegistry::~TRegistry() { CloseKey(); }

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
    HANDLE opened = 0;
    if (!services().RegOpenKey(key, canCreate, opened)) return false;
    CloseKey();
    current_ = opened;
    return true;
}

void TRegistry::CloseKey() {
    if (current_ && HasServices()) services().RegCloseKey(current_);
    current_ = 0;
}

int32_t TRegistry::ReadInteger(const std::string& name) {
    uint32_t type = 0;
    std::string data;
    if (!current_ || !services().RegQueryValue(current_, name, type, data))
        throw rtl::ERegistryException(rtl::FailedToGetData(name));
    if (type != REG_DWORD) throw rtl::ERegistryException(rtl::InvalidDataType(name));
    const std::optional<int32_t> value = DwordValue(data);
    if (!value) throw rtl::ERegistryException(rtl::FailedToGetData(name));
    return *value;
}

void TRegistry::WriteInteger(const std::string& name, int32_t value) {
    if (!current_ || !services().RegSetValue(current_, name, REG_DWORD, DwordBytes(value)))
        throw rtl::ERegistryException(rtl::FailedToSetData(name));
}

}  // namespace vcl
