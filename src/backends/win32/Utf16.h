// Texts between the program, which holds them in UTF-8, and the system's
// wide-character API, which takes UTF-16. ASCII is the same in both.
#pragma once

#include <optional>
#include <string>

namespace win32 {

// The same text in UTF-16; nullopt when the text is not UTF-8.
std::optional<std::wstring> ExactUtf16(const std::string& text);
// For showing: what is not UTF-8 shows as U+FFFD.
std::wstring Utf16(const std::string& text);
// An unpaired surrogate becomes U+FFFD.
std::string Utf8(const wchar_t* text, size_t length);

}  // namespace win32
