// Functions of the system folder's libraries, found at run time.
#pragma once

#include <string>

#include "backends/win32/WinApi.h"

namespace win32 {

// A function of a library of the system folder, or null where this Windows
// has none. The library is named by its full path: never one planted beside
// the program. The library's name is ASCII; the system folder's may not be.
template <class Function>
Function SystemFunction(const char* library, const char* name) {
    const std::wstring file(library, library + std::char_traits<char>::length(library));
    HMODULE module = GetModuleHandleW(file.c_str());
    wchar_t folder[MAX_PATH] = {};
    const UINT length = module ? 0 : GetSystemDirectoryW(folder, MAX_PATH);
    if (!module && length > 0 && length < MAX_PATH)
        module = LoadLibraryW((std::wstring(folder, length) + L"\\" + file).c_str());
    return module ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

}  // namespace win32
