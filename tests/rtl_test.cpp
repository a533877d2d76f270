/*
 * Checks the rtl helpers against tables of inputs and expected results, chosen mostly at the edges
 * where a conversion, split or rounding changes its answer. A typical test loops over its table,
 * names the current entry with SCOPED_TRACE, and calls the helper. Refused input is checked by
 * catching the exception and comparing its message text. Results feed each other in places:
 * integers go to text and back, and an empty command line parameter goes on to StrToInt. The last
 * test drives a TickRecord from a fake clock, so there the order of the calls and the time set
 * before each one make up the expected line.
 */
#include "rtl/SysUtils.h"
#include "rtl/TickRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace rtl;

namespace {

// ---------------------------------------------------------------- StrToInt

struct IntCase {
    // A std::string rather than a C string, so that a case can hold a NUL byte, as the text of '7'
    // followed by NUL does.
    std::string text;
    std::optional<int32_t> expected;  // nullopt: the text must be refused
};

// Leading spaces, one sign and a $ for hexadecimal are accepted; tabs, trailing blanks and a sign
// together with $ are not. Decimal text must fit the signed range, while hexadecimal may fill all
// 32 bits, so $FFFFFFFF is -1 although 2147483648 is refused. Leading zeros do not count against
// the width: $000000000FFFFFFFF has 17 digits and is still -1.
const IntCase kIntCases[] = {
    {"0", 0},
    {"7", 7},
    {" 7", 7},
    {"   42", 42},
    {"+45", 45},
    {"-5", -5},
    {"-0", 0},
    {"007", 7},
    {"2147483647", 2147483647},
    {"-2147483648", std::numeric_limits<int32_t>::min()},
    {"0000000002147483647", 2147483647},
    {"$1E", 30},
    {"$1e", 30},
    {"$0", 0},
    {"$7FFFFFFF", 2147483647},
    {"$80000000", std::numeric_limits<int32_t>::min()},
    {"$FFFFFFFF", -1},
    {"$ffffffff", -1},
    {"$000000000FFFFFFFF", -1},
    {" $10", 16},
    {"", std::nullopt},
    {" ", std::nullopt},
    {"+", std::nullopt},
    {"-", std::nullopt},
    {"$", std::nullopt},
    {"-$10", std::nullopt},
    {"+$10", std::nullopt},
    {"$-10", std::nullopt},
    {"0x10", std::nullopt},
    {"12x", std::nullopt},
    {"7 ", std::nullopt},
    {"\t7", std::nullopt},
    {"7\t", std::nullopt},
    {"1 2", std::nullopt},
    {"- 5", std::nullopt},
    {"+-5", std::nullopt},
    {"--5", std::nullopt},
    {"abc", std::nullopt},
    {"$G", std::nullopt},
    {"2147483648", std::nullopt},
    {"-2147483649", std::nullopt},
    {"99999999999999999999", std::nullopt},
    {"$100000000", std::nullopt},
    {"$FFFFFFFFFFFFFFFFF", std::nullopt},
    {std::string("7\0", 2), std::nullopt},
    {"\xB7", std::nullopt},
};

// Sends each text through both forms of the conversion, so the one that returns a flag and the one
// that raises must agree on what they accept.
TEST(StrToInt, ConvertsOrRefusesEachText) {
    for (const IntCase& c : kIntCases) {
        SCOPED_TRACE("text: '" + c.text + "'");
        // No case expects 12345, so a conversion that reports success without storing a result is
        // noticed.
        int32_t value = 12345;
        const bool ok = TryStrToInt(c.text, value);
        EXPECT_EQ(ok, c.expected.has_value());
        if (c.expected) {
            EXPECT_EQ(value, *c.expected);
            EXPECT_EQ(StrToInt(c.text), *c.expected);
        } else {
            // ADD_FAILURE records the miss and lets the loop reach the remaining texts. An
            // exception of another class is not caught here and ends the test.
            try {
                StrToInt(c.text);
                ADD_FAILURE() << "no exception";
            } catch (const EConvertError& e) {
                // The message quotes the text unchanged, blanks and an embedded NUL included,
                // because both sides are compared as whole std::strings.
                EXPECT_EQ(e.Message(), "'" + c.text + "' is not a valid integer value");
            }
        }
    }
}

TEST(StrToInt, EmptyTextMessage) {
    try {
        StrToInt("");
        FAIL() << "no exception";
    } catch (const Exception& e) {
        // Caught through the base class, so the name must come from the object thrown and not from
        // the type of the reference.
        EXPECT_STREQ(e.ClassName(), "EConvertError");
        EXPECT_EQ(e.Message(), "'' is not a valid integer value");
    }
}

TEST(IntToStr, SignedDecimal) {
    EXPECT_EQ(IntToStr(0), "0");
    EXPECT_EQ(IntToStr(90), "90");
    EXPECT_EQ(IntToStr(-5), "-5");
    // The smallest value has no positive counterpart in 32 bits, so negating it first and then
    // printing the digits would overflow.
    EXPECT_EQ(IntToStr(std::numeric_limits<int32_t>::min()), "-2147483648");
    EXPECT_EQ(IntToStr(std::numeric_limits<int32_t>::max()), "2147483647");
}

TEST(IntToStr, RoundTripsThroughStrToInt) {
    // The smallest value is written as a subtraction because 2147483648 does not fit an int; the
    // literal would become a wider type and the braced list would no longer have one element type.
    for (int32_t v : {0, 1, -1, 3, 60, 100, -2147483647 - 1, 2147483647}) {
        EXPECT_EQ(StrToInt(IntToStr(v)), v);
    }
}

// ---------------------------------------------------------- UpperCase, Pos

TEST(UpperCase, OnlyAsciiLettersChange) {
    EXPECT_EQ(UpperCase("/s"), "/S");
    EXPECT_EQ(UpperCase("x/cx"), "X/CX");
    EXPECT_EQ(UpperCase("/c:1234"), "/C:1234");
    // The characters @ [ ` { sit directly beside the two letter ranges in ASCII, so a range test
    // that is off by one would change one of them.
    EXPECT_EQ(UpperCase("az AZ 09 @[`{"), "AZ AZ 09 @[`{");
    EXPECT_EQ(UpperCase("\xE4\xF6\xFC"), "\xE4\xF6\xFC");
    // The length is given because a string built from the bare literal would end at the NUL and
    // leave the b untested.
    EXPECT_EQ(UpperCase(std::string("a\0b", 3)), std::string("A\0B", 3));
    EXPECT_EQ(UpperCase(""), "");
}

TEST(LowerCase, OnlyAsciiLettersChange) {
    EXPECT_EQ(rtl::LowerCase("INSTALL"), "install");
    EXPECT_EQ(rtl::LowerCase("az AZ 09 @[`{"), "az az 09 @[`{");
    EXPECT_EQ(rtl::LowerCase("\xC4\xD6\xDC"), "\xC4\xD6\xDC");
    EXPECT_EQ(rtl::LowerCase(std::string("A\0B", 3)), std::string("a\0b", 3));
}

TEST(SameText, AsciiCaseAloneIsIgnored) {
    EXPECT_TRUE(rtl::SameText("Software\\zarp", "SOFTWARE\\Zarp"));
    EXPECT_TRUE(rtl::SameText("", ""));
    EXPECT_FALSE(rtl::SameText("delay", "delays"));
    EXPECT_FALSE(rtl::SameText("\xE4", "\xC4"));  // not an ASCII letter
    // These two differ by 0x20, just as an upper and lower case letter do, so a comparison that
    // merely ignores that bit would wrongly call them equal.
    EXPECT_FALSE(rtl::SameText("[", "{"));
}

TEST(Trim, SpacesAndTabsAtTheEndsAlone) {
    EXPECT_EQ(rtl::Trim(" \t delay = dword:10\t "), "delay = dword:10");
    EXPECT_EQ(rtl::Trim("x\r"), "x\r");  // a line's end is not a blank
    EXPECT_EQ(rtl::Trim(" \t "), "");
}

// The limit is on the value and not on the number of digits: 000000001 has nine digits and is
// accepted, 100000000 has nine too but needs a 33rd bit. Signs and blanks are refused, unlike the
// leading spaces StrToInt takes.
TEST(TryHexToBits, DigitsAloneWithinThirtyTwoBits) {
    const struct {
        const char* text;
        bool ok;
        uint32_t bits;
    } cases[] = {
        {"0", true, 0},          {"3C00007", true, 0x3C00007}, {"ffffFFFF", true, 0xFFFFFFFF},
        {"000000001", true, 1},  {"100000000", false, 0},      {"", false, 0},
        {"12g", false, 0},       {"-1", false, 0},             {" 1", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        uint32_t bits = 0;
        EXPECT_EQ(rtl::TryHexToBits(c.text, bits), c.ok);
        // After a refusal nothing is demanded of the output, so callers should not rely on what it
        // holds then.
        if (c.ok) {
            EXPECT_EQ(bits, c.bits);
        }
    }
}

// The search is case-sensitive and returns 0 for no match, which is free for that use because
// positions start at 1. In C:\TEMP\INSTALL.EXE the folder takes 8 characters and INSTALL. another
// 8, so EXE starts at 17.
TEST(Pos, FirstOccurrenceOneBased) {
    EXPECT_EQ(Pos("EXE", "C:\\TEMP\\INSTALL.EXE"), 17);
    EXPECT_EQ(Pos("exe", "C:\\TEMP\\Install.exe"), 17);
    // The folder name matches before the extension does, and two cases further on exec matches
    // too: the result tells that the text occurs somewhere, not that the file ends in it.
    EXPECT_EQ(Pos("EXE", "C:\\EXE\\Install.exe"), 4);
    EXPECT_EQ(Pos("EXE", "C:\\TEMP\\Install.Exe"), 0);
    EXPECT_EQ(Pos("exe", "C:\\TEMP\\Install.Exe"), 0);
    EXPECT_EQ(Pos("exe", "C:\\exec\\zarp.scr"), 4);
    EXPECT_EQ(Pos("/C", "/C"), 1);
    EXPECT_EQ(Pos("/C", "X/CX"), 2);
    EXPECT_EQ(Pos("/C", "/"), 0);
    EXPECT_EQ(Pos("aa", "baaa"), 2);
    // An empty pattern counts as not found, whereas std::string::find would report a match at the
    // very start.
    EXPECT_EQ(Pos("", "abc"), 0);
    EXPECT_EQ(Pos("", ""), 0);
    EXPECT_EQ(Pos("a", ""), 0);
    EXPECT_EQ(Pos("b", std::string("a\0b", 3)), 3);
}

// -------------------------------------------------------------- CommandLine

struct CommandLineCase {
    std::string raw;
    std::vector<std::string> params;  // parameter 0 first
};

// Control characters and spaces separate parameters, bytes from 0x80 up do not. Quotes are dropped
// and protect the blanks between them, may open in the middle of a parameter, and run to the end
// of the line if never closed. A parameter made of nothing but quotes vanishes, so /s after an
// empty pair is still parameter 1. A NUL ends the line, which hides the /c in the last case.
const CommandLineCase kCommandLines[] = {
    {"zarp.scr", {"zarp.scr"}},
    {"", {""}},
    {"zarp.scr /s", {"zarp.scr", "/s"}},
    {"zarp.scr /S extra", {"zarp.scr", "/S", "extra"}},
    {"zarp.scr \"/s\"", {"zarp.scr", "/s"}},
    {"zarp.scr \"/c 1234\"", {"zarp.scr", "/c 1234"}},
    {"zarp.scr /c 1234", {"zarp.scr", "/c", "1234"}},
    {"zarp.scr /c:1234", {"zarp.scr", "/c:1234"}},
    {"zarp.scr \"\" /s", {"zarp.scr", "/s"}},
    {"zarp.scr \"\"\"\" /s", {"zarp.scr", "/s"}},
    {"zarp.scr \"\" \"\" /s", {"zarp.scr", "/s"}},
    {"zarp.scr a\"\"b", {"zarp.scr", "ab"}},
    {"zarp.scr a\"b c\"d e", {"zarp.scr", "ab cd", "e"}},
    {"zarp.scr \"/s", {"zarp.scr", "/s"}},
    {"zarp.scr \"/s x", {"zarp.scr", "/s x"}},
    {"zarp.scr /s \"", {"zarp.scr", "/s"}},
    {"zarp.scr /s \"\"", {"zarp.scr", "/s"}},
    {"zarp.scr\t/p\t1234", {"zarp.scr", "/p", "1234"}},
    {"zarp.scr\x01/s\x1F" "x\r\n", {"zarp.scr", "/s", "x"}},
    {"   zarp.scr   /s   ", {"zarp.scr", "/s"}},
    {"\"C:\\Program Files\\zarp.scr\" /p 99", {"C:\\Program Files\\zarp.scr", "/p", "99"}},
    {"zarp.scr \xE4\xA0/s \xFF", {"zarp.scr", "\xE4\xA0/s", "\xFF"}},
    {"zarp.scr \"a\tb\"", {"zarp.scr", "a\tb"}},
    {std::string("zarp.scr /s\0 /c", 15), {"zarp.scr", "/s"}},
};

TEST(CommandLine, SplitsEachLine) {
    for (const CommandLineCase& c : kCommandLines) {
        SCOPED_TRACE("command line: [" + c.raw + "]");
        const CommandLine line(c.raw);
        // Parameter 0 is not counted, hence the minus one. The assertion ends the test on a wrong
        // count, since comparing the parameters one by one would then tell little.
        ASSERT_EQ(line.ParamCount(), static_cast<int>(c.params.size()) - 1);
        for (size_t i = 0; i < c.params.size(); ++i) {
            EXPECT_EQ(line.ParamStr(static_cast<int>(i)), c.params[i]) << "parameter " << i;
        }
        // The index just past the last parameter must give empty text, not an error.
        EXPECT_EQ(line.ParamStr(static_cast<int>(c.params.size())), "");
    }
}

TEST(CommandLine, OutOfRangeIndexGivesEmptyText) {
    const CommandLine line("zarp.scr /p 1234");
    EXPECT_EQ(line.ParamStr(2), "1234");
    EXPECT_EQ(line.ParamStr(3), "");
    EXPECT_EQ(line.ParamStr(1000), "");
    EXPECT_EQ(line.ParamStr(-1), "");
    // The extreme indexes catch a range check that adds to the index or converts it before
    // comparing.
    EXPECT_EQ(line.ParamStr(std::numeric_limits<int>::max()), "");
    EXPECT_EQ(line.ParamStr(std::numeric_limits<int>::min()), "");
}

TEST(CommandLine, PreviewWithoutHandleHasEmptySecondParameter) {
    const CommandLine line("zarp.scr /p");
    EXPECT_EQ(line.ParamCount(), 1);
    EXPECT_EQ(line.ParamStr(2), "");
    // A missing parameter reads as empty text, and the conversion refuses that, so a preview
    // without its handle ends in an exception and not in a handle of 0.
    EXPECT_THROW(StrToInt(line.ParamStr(2)), EConvertError);
}

// A POSIX program's arguments: each one stays whole, quotes, blanks and
// all; the count stops at the first empty one.
TEST(CommandLine, TakesArgumentsAsGiven) {
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> params;  // parameter 0 first
    };
    // The quoted /s keeps its quotes here, while the raw line above loses them. In the fourth case
    // the empty argument cuts off the /c behind it, leaving a count of 1. An empty list gives the
    // same result as an empty raw line: no parameters, and an empty parameter 0.
    const Case cases[] = {
        {{"zarp", "/p", "12\"34"}, {"zarp", "/p", "12\"34"}},
        {{"zarp", "\"/s\""}, {"zarp", "\"/s\""}},
        {{"zarp", "/c", "with space", "tab\there"}, {"zarp", "/c", "with space", "tab\there"}},
        {{"zarp", "/s", "", "/c"}, {"zarp", "/s"}},
        {{"zarp", ""}, {"zarp"}},
        {{"/home/a b/zarp"}, {"/home/a b/zarp"}},
        {{}, {""}},
    };
    for (const Case& c : cases) {
        const CommandLine line(c.arguments);
        ASSERT_EQ(line.ParamCount(), static_cast<int>(c.params.size()) - 1);
        for (size_t i = 0; i < c.params.size(); ++i) EXPECT_EQ(line.ParamStr(static_cast<int>(i)), c.params[i]);
        EXPECT_EQ(line.ParamStr(static_cast<int>(c.params.size())), "");
    }
}

// -------------------------------------------------------------------- Round

TEST(Round, TiesGoToEven) {
    // Ties are settled towards the even neighbour: 0.5 gives 0, 1.5 gives 2 and 2.5 gives 2 again.
    // The values near the ends show that the rounded result has to fit, not the input:
    // 2147483647.4 is above the largest int32_t and is still accepted.
    const struct {
        Extended value;
        int32_t expected;
    } cases[] = {
        {0.0L, 0},       {0.5L, 0},        {1.5L, 2},        {2.5L, 2},       {3.5L, 4},
        {-0.5L, 0},      {-1.5L, -2},      {-2.5L, -2},      {320.5L, 320},   {321.5L, 322},
        {66.66L, 67},    {115.2L, 115},    {2.4999L, 2},     {2.5001L, 3},    {-2.5001L, -3},
        {2147483647.0L, 2147483647},       {2147483646.5L, 2147483646},
        {2147483647.4L, 2147483647},       {-2147483648.0L, -2147483647 - 1},
        {-2147483648.5L, -2147483647 - 1},  // the tie goes to the even end, which fits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<double>(c.value));
        EXPECT_EQ(Round(c.value), c.expected);
    }
}

TEST(Round, OutsideInt32RaisesInvalidOp) {
    // Each finite value here lies outside the range after rounding, some by the smallest step:
    // -2147483648.6 becomes -2147483649, one below the lowest int32_t. Infinities and NaN have no
    // integer at all and must raise the same exception.
    const Extended bad[] = {
        2147483647.5L,  // ties to 2147483648
        2147483648.0L,
        -2147483648.6L,
        -2147483649.0L,
        1e30L,
        std::numeric_limits<Extended>::infinity(),
        -std::numeric_limits<Extended>::infinity(),
        std::numeric_limits<Extended>::quiet_NaN(),
    };
    for (Extended v : bad) {
        SCOPED_TRACE(static_cast<double>(v));
        try {
            Round(v);
            ADD_FAILURE() << "no exception";
        } catch (const EInvalidOp& e) {
            EXPECT_EQ(e.Message(), "Invalid floating point operation");
            EXPECT_STREQ(e.ClassName(), "EInvalidOp");
        }
    }
}

// ---------------------------------------------------------------- Constants

TEST(Constants, HaveTheExactExtendedBits) {
    // The expected significands are 64 bits wide, so the test makes sense only where long double
    // has that precision; elsewhere the build stops here.
    static_assert(std::numeric_limits<Extended>::digits == 64);
    const struct {
        const char* name;
        Extended value;
        uint64_t significand;
        int exponent;  // value = significand * 2^exponent
    } cases[] = {
        {"Quarter", Const::Quarter, 0x8000000000000000ull, -65},
        {"OneTwelfth", Const::OneTwelfth, 0xAAAAAAAAAAAAAAABull, -67},
        {"Hundredth", Const::Hundredth, 0xA3D70A3D70A3D70Aull, -70},
        {"Per640", Const::Per640, 0xCCCCCCCCCCCCCCCDull, -73},
        {"Per480", Const::Per480, 0x8888888888888889ull, -72},
        {"Half", Const::Half, 0x8000000000000000ull, -64},
        {"TwoFifths", Const::TwoFifths, 0xCCCCCCCCCCCCCCCDull, -65},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int exponent = 0;
        // Scaling the fraction by 2^64 gives a whole number from 2^63 up to below 2^64, which the
        // cast to uint64_t keeps exactly. The exponent drops by 64 to make up for it. A quarter
        // splits into 0.5 and -1, which becomes 2^63 and -65.
        const Extended fraction = std::frexp(c.value, &exponent);  // in [0.5, 1)
        const Extended scaled = std::ldexp(fraction, 64);
        EXPECT_EQ(static_cast<uint64_t>(scaled), c.significand);
        EXPECT_EQ(exponent - 64, c.exponent);
    }
}

// Each constant is the extended value nearest to its fraction.
TEST(Constants, AreNearestToTheirFractions) {
    const struct {
        const char* name;
        Extended value;
        Extended denominator;
        Extended numerator;
    } cases[] = {
        {"OneTwelfth", Const::OneTwelfth, 12, 1}, {"Hundredth", Const::Hundredth, 100, 1},
        {"Per640", Const::Per640, 640, 1},        {"Per480", Const::Per480, 480, 1},
        {"TwoFifths", Const::TwoFifths, 5, 2},    {"Quarter", Const::Quarter, 4, 1},
        {"Half", Const::Half, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Multiplying back by the denominator measures the error without a division, whose own
        // rounding would just recreate the constant under test.
        const Extended error = std::fabs(c.value * c.denominator - c.numerator);
        // The next representable values on either side; if one of them came closer to the
        // fraction, the constant would be off in its last bit.
        const Extended up = std::nextafter(c.value, Extended(1));
        const Extended down = std::nextafter(c.value, Extended(0));
        // Equality is allowed because the products are rounded too, so a neighbour can show the
        // same error.
        EXPECT_LE(error, std::fabs(up * c.denominator - c.numerator));
        EXPECT_LE(error, std::fabs(down * c.denominator - c.numerator));
    }
}

TEST(SlideArithmetic, SingleProducts) {
    // 641 * 0.5 is 320.5, which goes to the even 320, while 643 * 0.5 is 321.5 and goes to 322.
    // The brackets form the factor before the side is multiplied in; another grouping may round
    // differently in the last bit, and at a tie that changes the result.
    EXPECT_EQ(Round(641 * (50 * Const::Hundredth)), 320);  // a tie that goes down
    EXPECT_EQ(Round(643 * (50 * Const::Hundredth)), 322);  // a tie that goes up
    EXPECT_EQ(Round(800 * Const::Quarter), 200);
    EXPECT_EQ(Round(800 * Const::OneTwelfth), 67);
    EXPECT_EQ(Round(640 * Const::Quarter), 160);
    EXPECT_EQ(Round(640 * Const::OneTwelfth), 53);
    EXPECT_EQ(Round(1024 * Const::Quarter), 256);
    EXPECT_EQ(Round(1024 * Const::OneTwelfth), 85);
    EXPECT_EQ(Round(400 * (1024 * Const::Per640)), 640);
    EXPECT_EQ(Round(300 * (768 * Const::Per480)), 480);
    EXPECT_EQ(Round(288 * Const::TwoFifths), 115);
    EXPECT_EQ(Round(480 * (600 * Const::Per480)), 600);
    EXPECT_EQ(Round(640 * (800 * Const::Per640)), 800);
    EXPECT_EQ(Round(448 * (800 * Const::Per640)), 560);
    EXPECT_EQ(Round(336 * (600 * Const::Per480)), 420);
    EXPECT_EQ(Round(640 * (70 * Const::Hundredth)), 448);
    EXPECT_EQ(Round(480 * (70 * Const::Hundredth)), 336);
}

// Every whole percentage of the dialog's range scales a whole-numbered
// picture side without drifting off the exact result by a rounding step.
TEST(SlideArithmetic, PercentScalingMatchesExactRounding) {
    for (int32_t percent = 50; percent <= 100; ++percent) {
        for (int32_t side : {480, 640, 641, 1023, 1024}) {
            // Integer arithmetic gives the reference result. For side 641 at 75 percent this is
            // 96150, which divides by 200 into 480 with rest 150; the rest is above 100, so 480.75
            // must round to 481.
            const int64_t twice = 2LL * side * percent;  // 200 * exact result
            const int64_t whole = twice / 200;
            const int64_t rest = twice % 200;
            // A rest of 100 is exactly one half, as for 641 at 50 percent, where 64100 leaves 100.
            if (rest == 100) continue;  // exact ties depend on the constant's error
            const int64_t expected = rest > 100 ? whole + 1 : whole;
            EXPECT_EQ(Round(side * (percent * Const::Hundredth)), expected)
                << side << " at " << percent << "%";
        }
    }
}

// ------------------------------------------------------------------ MulWrap

TEST(MulWrap, WrapsLikeTheHardware) {
    EXPECT_EQ(MulWrap(10, 1000), 10000);
    EXPECT_EQ(MulWrap(-5, 1000), -5000);
    // The product 3000000000 does not fit, and 2^32 less gives -1294967296. Plain int32_t
    // multiplication would be undefined behaviour on such overflow, so the wrapping has to be done
    // on purpose.
    EXPECT_EQ(MulWrap(3000000, 1000), -1294967296);
    EXPECT_EQ(MulWrap(2147483647, 2), -2);
    // Negating the smallest value gives 2^31, which wraps back to the smallest value.
    EXPECT_EQ(MulWrap(-2147483647 - 1, -1), -2147483647 - 1);
    EXPECT_EQ(MulWrap(65536, 65536), 0);
    EXPECT_EQ(MulWrap(0, -2147483647 - 1), 0);
}

// ------------------------------------------------------------------- MulDiv

// Scaling a design to a DPI: nearest, halves away from zero; no overflow
// of the product; -1 where the result cannot be given.
TEST(MulDiv, RoundsHalvesAwayFromZeroWithAWideProduct) {
    // 11 * 144 / 96 is 16.5 and gives 17, and -11 gives -17, where Round would go to the even 16.
    // The product 100000 * 100000 exceeds 32 bits and must survive until the division. The result
    // -1 is ambiguous: it stands for a zero divisor or an overflow, but also for the honest result
    // of -1 * 1 / 2.
    const struct {
        int32_t a, b, c, expected;
    } cases[] = {
        {11, 144, 96, 17},       {-11, 144, 96, -17},  {75, 144, 96, 113},      {287, 120, 96, 359},
        {16, 144, 96, 24},       {-24, 192, 96, -48},  {1, 1, 2, 1},            {-1, 1, 2, -1},
        {5, -3, 2, -8},          {-5, -3, 2, 8},       {1, 1, 3, 0},            {2, 1, 3, 1},
        {100000, 100000, 100000, 100000},               {2147483647, 2, 2, 2147483647},
        {-2147483647 - 1, 1, 1, -2147483647 - 1},       {7, 5, 0, -1},
        {2147483647, 2, 1, -1},  {-2147483647 - 1, -1, 1, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << " * " << c.b << " / " << c.c;
}

// --------------------------------------------------------------- Exceptions

TEST(Exceptions, ClassNamesAndMessagesThroughTheBase) {
    const struct {
        // Each case throws from its own function, so the object keeps its own class; exceptions
        // stored in the table as base objects would be cut down to Exception.
        std::function<void()> raise;
        const char* className;
        std::string message;
    } cases[] = {
        {[] { throw Exception("plain"); }, "Exception", "plain"},
        {[] { throw EConvertError(NotAValidInteger("abc")); }, "EConvertError",
         "'abc' is not a valid integer value"},
        {[] { throw ERegistryException(FailedToGetData("delay")); }, "ERegistryException",
         "Failed to get data for 'delay'"},
        {[] { throw ERegistryException(InvalidDataType("scaling")); }, "ERegistryException",
         "Invalid data type for 'scaling'"},
        {[] { throw ERegistryException(FailedToSetData("delay")); }, "ERegistryException",
         "Failed to set data for 'delay'"},
        {[] { throw EFOpenError(CannotOpenFile("C:\\WINDOWS\\zarp\\a.jpg")); }, "EFOpenError",
         "Cannot open file C:\\WINDOWS\\zarp\\a.jpg"},
        {[] { throw EJPEG(JpegError(42)); }, "EJPEG", "JPEG error #42"},
        {[] { throw EJPEG(JpegError(-1)); }, "EJPEG", "JPEG error #-1"},
        {[] { throw EInvalidGraphic(BitmapImageIsNotValid); }, "EInvalidGraphic",
         "Bitmap image is not valid"},
        {[] { throw EReadError(StreamReadError); }, "EReadError", "Stream read error"},
        {[] { throw EInvalidOp(InvalidFloatingPointOperation); }, "EInvalidOp",
         "Invalid floating point operation"},
        {[] { throw EOutOfResources("out"); }, "EOutOfResources", "out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.className);
        try {
            c.raise();
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            // The handler sees just the base class, yet the name must be that of the derived one,
            // and what() must carry the same text as Message().
            EXPECT_STREQ(e.ClassName(), c.className);
            EXPECT_EQ(e.Message(), c.message);
            EXPECT_STREQ(e.what(), c.message.c_str());
        }
    }
}

// A handler that knows nothing of the rtl classes still gets the full message, because they derive
// from std::exception.
TEST(Exceptions, CaughtAsStdException) {
    try {
        StrToInt("12x");
        FAIL() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "'12x' is not a valid integer value");
    }
}

// Two functions with the same body, kept out of line so that each has a raising address of its
// own; inlined into a caller, the address would no longer lie inside the function the test
// measures from.
__attribute__((noinline)) void RaiseFromFirstSite() { throw EReadError(StreamReadError); }
__attribute__((noinline)) void RaiseFromSecondSite() { throw EReadError(StreamReadError); }

const void* AddressOfRaise(void (*raise)()) {
    try {
        raise();
    } catch (const Exception& e) {
        return e.Address();
    }
    // Reached when nothing was raised; the test's null checks then fail.
    return nullptr;
}

TEST(Exceptions, RecordTheRaisingCode) {
    const void* first = AddressOfRaise(RaiseFromFirstSite);
    const void* second = AddressOfRaise(RaiseFromSecondSite);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    // Raising again from the same place must give the same address, so the address can identify a
    // raising site.
    EXPECT_EQ(AddressOfRaise(RaiseFromFirstSite), first);
    // The address lies inside the raising function, just after its start.
    const auto offset = reinterpret_cast<const char*>(first) -
                        reinterpret_cast<const char*>(&RaiseFromFirstSite);
    EXPECT_GT(offset, 0);
    EXPECT_LT(offset, 1024);  // instrumented builds make the function longer
}

}  // namespace

// ---------------------------------------------------------------- TickRecord

namespace {

// The time in seconds that FakeClock returns. The clock function takes no argument, so the test
// passes the time through this shared variable.
double fakeNow = 0;
double FakeClock() { return fakeNow; }

}  // namespace

// The line the benchmarks read: where the tick's time went, drawing and
// pauses apart; the first line drawn starts the drawing, the last line or
// pause ends it.
TEST(TickRecord, LineTellsWhereTheTicksTimeWent) {
    rtl::TickRecord tick(FakeClock);
    // Sets the clock for the call that follows. The comma operator finishes its left side first,
    // so in each pair below the time is in place before the record reads it.
    auto at = [](double seconds) { fakeNow = seconds; };
    at(10.0), tick.Begin();
    tick.DrawsWipe("grid");
    at(10.25), tick.LineBegins();
    at(10.5), tick.LineEnds();
    // A later line must not move draw-from, which stays at the 10.25 of the first one.
    at(10.5), tick.LineBegins();
    at(10.75), tick.LineEnds();
    // The argument is the length asked for in milliseconds, and the two pauses add up to
    // paused-ms=17. Time up to PauseSynced counts as synced, the rest as slept: 0.05 + 0 synced,
    // and 0.1 + 0.5 slept.
    at(10.75), tick.PauseBegins(7);
    at(10.8), tick.PauseSynced();
    at(10.9), tick.PauseEnds();
    at(11.0), tick.PauseBegins(10);
    at(11.0), tick.PauseSynced();
    // The last pause ends after the last line, so this time becomes draw-to.
    at(11.5), tick.PauseEnds();
    at(12.0), tick.End();
    at(12.25);
    EXPECT_EQ(tick.Shown(),
              "zarp-tick start=10.000000 wipe=grid draw-from=10.250000 draw-to=11.500000 end=12.000000 pauses=2 "
              "paused-ms=17 synced=0.050000 slept=0.600000 shown=12.250000\n");
    // Telling the line uses it up, so neither Shown nor Unshown may give the same tick a second
    // time.
    EXPECT_EQ(tick.Shown(), "") << "the line was told";
    EXPECT_EQ(tick.Unshown(), "") << "the line was told";

    // A tick whose paint never came is told at the next tick's start; it
    // drew no wipe.
    at(20.0), tick.Begin();
    // This pause is counted, but with no line drawn it starts no drawing, so draw-from and draw-to
    // both stay a dash.
    at(20.5), tick.PauseBegins(30);
    at(20.5), tick.PauseSynced();
    at(20.6), tick.PauseEnds();
    at(21.0), tick.End();
    at(30.0);
    // Begin does two things here: it returns the line of the tick that was never shown, with a
    // dash for its shown time, and it starts a new tick at 30.
    EXPECT_EQ(tick.Begin(),
              "zarp-tick start=20.000000 wipe=- draw-from=- draw-to=- end=21.000000 pauses=1 paused-ms=30 "
              "synced=0.000000 slept=0.100000 shown=-\n");
    EXPECT_EQ(tick.Shown(), "") << "a running tick has no line yet";
}
