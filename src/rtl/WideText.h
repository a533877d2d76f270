// Texts between the program, which holds them in UTF-8, and Windows' wide
// characters, UTF-16. ASCII is the same in both.
#pragma once

#include <optional>
#include <string>

namespace rtl {

// The same text in UTF-16; nullopt when the text is not UTF-8 (a stray or
// missing continuation byte, an overlong form, a surrogate's code, a code
// above U+10FFFF).
std::optional<std::u16string> ExactUtf16(const std::string& utf8);
// For showing: each piece that is not UTF-8 shows as one U+FFFD.
std::u16string ShownUtf16(const std::string& utf8);
// Always valid UTF-8: an unpaired surrogate, which a Windows name may hold,
// becomes U+FFFD.
std::string Utf8(const char16_t* text, size_t length);
std::string Utf8(const std::u16string& text);

}  // namespace rtl
