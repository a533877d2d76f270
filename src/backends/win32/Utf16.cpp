/*
 * Fits the conversions of rtl, which work with char16_t strings, to the wchar_t strings of the
 * Windows API.
 */
#include "backends/win32/Utf16.h"

#include "rtl/LongPath.h"
#include "rtl/WideText.h"

namespace win32 {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide characters are UTF-16 units");

namespace {

// Copies unit by unit without converting, which is right only while both types have the same size.
std::wstring Wide(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

}  // namespace

std::optional<std::wstring> ExactUtf16(const std::string& text) {
    const auto wide = rtl::ExactUtf16(text);
    if (!wide) return std::nullopt;
    return Wide(*wide);
}

std::wstring Utf16(const std::string& text) { return Wide(rtl::ShownUtf16(text)); }

std::string Utf8(const wchar_t* text, size_t length) {
    return rtl::Utf8(std::u16string(text, text + length));
}

std::string Utf8(const std::wstring& text) { return Utf8(text.data(), text.size()); }

// The conversion is the exact one, since a path with replaced characters could name another file.
std::optional<std::wstring> FilePath(const std::string& path) { return ExactUtf16(rtl::LongPathForm(path)); }

}  // namespace win32
