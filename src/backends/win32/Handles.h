// Between the form layer's handles and the system's, for the files that
// implement Win32Backend; and the names of its window classes.
#pragma once

#include "backends/win32/WinApi.h"

namespace win32 {

constexpr const wchar_t* FormClass = L"ZarpForm";
constexpr const wchar_t* ApplicationClass = L"ZarpApplication";

inline HWND Native(vcl::HWND window) { return reinterpret_cast<HWND>(window); }
inline vcl::HWND Handle(HWND window) { return reinterpret_cast<vcl::HWND>(window); }

}  // namespace win32
