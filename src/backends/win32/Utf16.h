// Texts and paths between the program, which holds them in UTF-8, and the
// system's wide-character API, which takes UTF-16 (rtl/WideText.h). ASCII
// is the same in both. A text from the system always converts: an unpaired
// surrogate in it comes back as U+FFFD.
#pragma once

#include <optional>
#include <string>

namespace win32 {

// The same text in UTF-16; nullopt when the text is not UTF-8.
std::optional<std::wstring> ExactUtf16(const std::string& text);
// For showing: what is not UTF-8 shows as U+FFFD.
std::wstring Utf16(const std::string& text);
std::string Utf8(const wchar_t* text, size_t length);
std::string Utf8(const std::wstring& text);
// A path for the file calls, in the long-path form where it needs one
// (rtl/LongPath.h); nullopt when it is not UTF-8, so names no file.
std::optional<std::wstring> FilePath(const std::string& path);

}  // namespace win32
