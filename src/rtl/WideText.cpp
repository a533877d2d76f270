/*
 * Converts text between UTF-8 and UTF-16 one code point at a time. Decode reads a code point and
 * reports the bytes it used, the Append overloads write one in either encoding, and the public
 * functions loop over the two. ExactUtf16 and ShownUtf16 differ only in what they do when Decode
 * finds a bad piece: one gives up, the other puts in Replacement and goes on. Their loops step by
 * the reported byte count, which is at least 1 even for a bad piece, so they always end.
 */
#include "rtl/WideText.h"

namespace rtl {

namespace {

constexpr char32_t Replacement = 0xFFFD;

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The code point at pos and the bytes it takes; for a piece that is not
// UTF-8, nullopt and the bytes of that piece (its valid beginning, at
// least one byte).
std::optional<char32_t> Decode(const std::string& text, size_t pos, size_t& taken) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    taken = 1;
    if (lead < 0x80) return lead;
    size_t length = 0;
    char32_t code = 0, lowest = 0;
    // C0 and C1 could only start overlong forms and F5 upwards only codes above U+10FFFF, so they
    // fall through to nullopt with taken still 1, as a stray continuation byte does.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F, lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F, lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07, lowest = 0x10000;
    } else {
        return std::nullopt;
    }
    for (size_t i = 1; i < length; ++i) {
        if (pos + i >= text.size() || !IsContinuation(static_cast<unsigned char>(text[pos + i]))) return std::nullopt;
        code = (code << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
        // Refused at the first byte after which no valid form can follow.
        const size_t missing = length - 1 - i;
        // The range of codes still reachable, with the missing bytes all zeros or all ones. After
        // ED A0 it is D800 to D83F, all surrogates, so A0 is refused; after E0 80 it is 0 to 3F,
        // below 0x800, so overlong.
        const char32_t least = code << (6 * missing), most = least | ((char32_t(1) << (6 * missing)) - 1);
        if (most < lowest || least > 0x10FFFF || (least >= 0xD800 && most <= 0xDFFF)) return std::nullopt;
        // Moves only past accepted bytes, so the byte that broke the form is read again as the
        // start of the next piece: in E2 82 41 the bad piece is two bytes and the 41 still comes
        // out as A.
        taken = i + 1;
    }
    return code;
}

void Append(std::u16string& out, char32_t code) {
    if (code < 0x10000) {
        out += static_cast<char16_t>(code);
        return;
    }
    // U+1F600 leaves 0xF600 here: its upper ten bits, 0x3D, give D83D and its lower ten, 0x200,
    // give DE00.
    code -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (code >> 10));
    out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
}

void Append(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

bool IsHigh(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLow(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::optional<std::u16string> ExactUtf16(const std::string& utf8) {
    std::u16string wide;
    size_t taken = 0;
    for (size_t pos = 0; pos < utf8.size(); pos += taken) {
        const auto code = Decode(utf8, pos, taken);
        if (!code) return std::nullopt;
        Append(wide, *code);
    }
    return wide;
}

std::u16string ShownUtf16(const std::string& utf8) {
    std::u16string wide;
    size_t taken = 0;
    for (size_t pos = 0; pos < utf8.size(); pos += taken) Append(wide, Decode(utf8, pos, taken).value_or(Replacement));
    return wide;
}

std::string Utf8(const char16_t* text, size_t length) {
    std::string narrow;
    for (size_t i = 0; i < length; ++i) {
        // The length is tested before the next unit is read, so a high surrogate at the very end
        // counts as unpaired. A unit that follows a high one without being low is not consumed and
        // gets its own turn.
        if (IsHigh(text[i]) && i + 1 < length && IsLow(text[i + 1])) {
            Append(narrow, 0x10000 + ((char32_t(text[i]) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else {
            Append(narrow, IsHigh(text[i]) || IsLow(text[i]) ? Replacement : char32_t(text[i]));
        }
    }
    return narrow;
}

std::string Utf8(const std::u16string& text) { return Utf8(text.data(), text.size()); }

}  // namespace rtl
