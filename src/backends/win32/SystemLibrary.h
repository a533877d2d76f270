// Functions of the system folder's libraries, found at run time.
#pragma once

#include <string>

#include "backends/win32/WinApi.h"

namespace win32 {

// A function of a library of the system folder, or null where this Windows
// has none. The library is named by its full path: never one planted beside
// the program.
template <class Function>
Function SystemFunction(const char* library, const char* name) {
    HMODULE module = GetModuleHandleA(library);
    char folder[MAX_PATH] = {};
    const UINT length = module ? 0 : GetSystemDirectoryA(folder, MAX_PATH);
    if (!module && length > 0 && length < MAX_PATH)
        module = LoadLibraryA((std::string(folder, length) + "\\" + library).c_str());
    return module ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

}  // namespace win32
