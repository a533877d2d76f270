// Texts between the program's UTF-8 and Windows' UTF-16: exact where the
// text is valid, one U+FFFD for each piece that is not.
#include "rtl/WideText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace rtl;

namespace {

// The UTF-8 bytes of U+FFFD, for building the expected text of the surrogate cases.
const std::string Fffd = "\xEF\xBF\xBD";

struct ValidCase {
    const char* what;
    std::string utf8;
    std::u16string utf16;
};

// The boundary row starts at U+0001 because a NUL would end the literal it is built from. The
// emoji's pair: 0x1F600 - 0x10000 = 0xF600, whose upper ten bits 0x3D give D83D and lower ten
// 0x200 give DE00.
const ValidCase kValid[] = {
    {"empty", "", u""},
    {"ASCII", "C:\\WINDOWS\\zarp\\a.jpg", u"C:\\WINDOWS\\zarp\\a.jpg"},
    {"Cyrillic, two bytes each", "\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE", u"\u0424\u043e\u0442\u043e"},
    {"CJK, three bytes each", "\xE5\x86\x99\xE7\x9C\x9F", u"\u5199\u771f"},
    {"an emoji, four bytes, a surrogate pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
    {"the lowest and highest of each length", std::string("\x01\xC2\x80\xE0\xA0\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"),
     u"\u0001\u0080\u0800\U00010000\U0010FFFF"},
    {"around the surrogates", "\xED\x9F\xBF\xEE\x80\x80", u"\uD7FF\uE000"},
};

TEST(WideText, ValidTextsConvertBothWaysExactly) {
    for (const auto& c : kValid) {
        SCOPED_TRACE(c.what);
        // The expected value is wrapped so that the empty row demands an empty string, which
        // differs from the nullopt of a refusal.
        EXPECT_EQ(ExactUtf16(c.utf8), std::optional<std::u16string>(c.utf16));
        EXPECT_EQ(ShownUtf16(c.utf8), c.utf16);
        EXPECT_EQ(Utf8(c.utf16), c.utf8);
    }
}

struct InvalidCase {
    const char* what;
    std::string utf8;
    // A sequence that is right as far as it goes counts as one piece, so E5 86 gives one mark. A
    // byte that cannot follow its lead leaves each byte on its own: 80 may not follow E0, so E0 80
    // AF gives three.
    std::u16string shown;  // each piece that is not UTF-8 as one U+FFFD
};

// Literals are split after an escape where a hex digit follows, or "\x80b" would be read as a
// single escape.
const InvalidCase kInvalid[] = {
    {"a stray continuation byte", "a\x80" "b", u"a\uFFFDb"},
    {"a lead byte never used", "\xFF\xC0\xC1\xF5", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"a sequence cut short by the end", "x\xE5\x86", u"x\uFFFD"},
    {"a sequence cut short by ASCII", "\xF0\x9F\x98" "a", u"\uFFFDa"},
    {"an overlong two-byte slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
    {"an overlong three-byte form", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
    {"an overlong four-byte form", "\xF0\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"a surrogate's code, as CESU-8 writes it", "\xED\xA0\x80\xED\xB0\x80",
     u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
};

TEST(WideText, InvalidUtf8IsRefusedOrShownAsReplacement) {
    for (const auto& c : kInvalid) {
        SCOPED_TRACE(c.what);
        // One bad piece refuses the whole text, even with valid letters around it.
        EXPECT_EQ(ExactUtf16(c.utf8), std::nullopt);
        EXPECT_EQ(ShownUtf16(c.utf8), c.shown);
    }
}

struct SurrogateCase {
    const char* what;
    std::u16string utf16;
    // A high surrogate pairs only with the unit right after it: in D83D D83D DE00 the first
    // becomes U+FFFD and the other two make the emoji.
    std::string utf8;
};

// A Windows name is any sequence of 16-bit units, an unpaired surrogate
// included: it comes back as valid UTF-8, with U+FFFD in its place.
const SurrogateCase kSurrogates[] = {
    {"a high one alone", u"a\xD83D" u"b", "a" + Fffd + "b"},
    {"a low one alone", u"\xDE00", Fffd},
    {"a high one at the end", u"\U0001F600\xD83D", "\xF0\x9F\x98\x80" + Fffd},
    {"a pair the wrong way round", u"\xDE00\xD83D", Fffd + Fffd},
    {"two high ones, then a low one", u"\xD83D\xD83D\xDE00", Fffd + "\xF0\x9F\x98\x80"},
};

TEST(WideText, UnpairedSurrogatesComeBackAsReplacement) {
    for (const auto& c : kSurrogates) {
        SCOPED_TRACE(c.what);
        const std::string utf8 = Utf8(c.utf16);
        EXPECT_EQ(utf8, c.utf8);
        // Only validity is checked here, as converting back yields U+FFFD and not the lone
        // surrogate.
        EXPECT_TRUE(ExactUtf16(utf8).has_value());
    }
}

}  // namespace
