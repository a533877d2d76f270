#include "backends/win32/Utf16.h"

#include <climits>

#include "backends/win32/WinApi.h"

namespace win32 {

namespace {

std::optional<std::wstring> Widened(const std::string& text, DWORD flags) {
    if (text.empty()) return std::wstring();
    if (text.size() > INT_MAX) return std::nullopt;
    const int length = MultiByteToWideChar(CP_UTF8, flags, text.data(), int(text.size()), nullptr, 0);
    if (length <= 0) return std::nullopt;
    std::wstring wide(size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, flags, text.data(), int(text.size()), wide.data(), length);
    return wide;
}

}  // namespace

std::optional<std::wstring> ExactUtf16(const std::string& text) { return Widened(text, MB_ERR_INVALID_CHARS); }

std::wstring Utf16(const std::string& text) { return Widened(text, 0).value_or(std::wstring()); }

std::string Utf8(const wchar_t* text, size_t length) {
    if (length == 0 || length > INT_MAX) return "";
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, int(length), nullptr, 0, nullptr, nullptr);
    if (size <= 0) return "";
    std::string narrow(size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, int(length), narrow.data(), size, nullptr, nullptr);
    return narrow;
}

}  // namespace win32
