/*
 * Turns text into numbers and back, splits command lines, and does integer and extended arithmetic
 * with a fixed rounding and overflow behaviour. StrToInt raises on whatever TryStrToInt refuses,
 * and TryStrToInt hands the text to a hex or a decimal reader, both of which write the result only
 * on success. A CommandLine does its splitting in the constructor; its queries only read the
 * resulting list. The message builders supply exception texts, two of which are raised here.
 */
#include "rtl/SysUtils.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace rtl {

// The slide arithmetic relies on the 80-bit extended format's rounding.
static_assert(std::numeric_limits<long double>::digits == 64,
              "long double must be the 80-bit extended format");

// Kept out of line so that the return address is the raising code.
__attribute__((noinline)) Exception::Exception(std::string message)
    : message_(std::move(message)), address_(__builtin_return_address(0)) {}

std::string NotAValidInteger(const std::string& text) {
    return "'" + text + "' is not a valid integer value";
}
std::string FailedToGetData(const std::string& name) { return "Failed to get data for '" + name + "'"; }
std::string InvalidDataType(const std::string& name) { return "Invalid data type for '" + name + "'"; }
std::string FailedToSetData(const std::string& name) { return "Failed to set data for '" + name + "'"; }
std::string CannotOpenFile(const std::string& path) { return "Cannot open file " + path; }
std::string JpegError(int code) { return "JPEG error #" + std::to_string(code); }
std::string FolderPathTooLong(const std::string& folder, size_t limit) {
    return "The path of the folder " + folder + " is too long: " + std::to_string(folder.size()) +
           " characters, where at most " + std::to_string(limit) + " fit";
}
std::string ImageIsNotValid(const std::string& format) { return format + " image is not valid"; }
std::string ImageIsTooLarge(const std::string& format) { return format + " image is too large"; }
// These have external linkage only because the header declares them extern; a const pointer at
// namespace scope is otherwise private to its source file.
const char* const BitmapImageIsNotValid = "Bitmap image is not valid";
const char* const PngImageIsNotValid = "PNG image is not valid";
const char* const PngImageIsTooLarge = "PNG image is too large";
const char* const StreamReadError = "Stream read error";
const char* const InvalidFloatingPointOperation = "Invalid floating point operation";

namespace {

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Hex digits from pos to the end, taken as a 32-bit pattern.
bool ParseHex(const std::string& text, size_t pos, int32_t& value) {
    uint32_t bits = 0;
    // A "$" with nothing after it leaves pos at the end, where substr gives an empty text that
    // TryHexToBits refuses.
    if (pos > text.size() || !TryHexToBits(text.substr(pos), bits)) return false;
    // The top bit becomes the sign: "$FFFFFFFF" gives -1 and "$80000000" gives -2147483648.
    value = static_cast<int32_t>(bits);
    return true;
}

// Optional sign, then decimal digits from pos to the end, within int32.
bool ParseDecimal(const std::string& text, size_t pos, int32_t& value) {
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    if (pos >= text.size()) return false;
    // The negative range reaches one further, so "-2147483648" is accepted while "2147483648" is
    // refused.
    const int64_t limit = negative ? 2147483648LL : 2147483647LL;
    int64_t magnitude = 0;
    for (; pos < text.size(); ++pos) {
        if (!IsDecimalDigit(text[pos])) return false;
        magnitude = magnitude * 10 + (text[pos] - '0');
        // Testing after each digit keeps the magnitude far below the int64 range, however many
        // digits follow.
        if (magnitude > limit) return false;
    }
    value = static_cast<int32_t>(negative ? -magnitude : magnitude);
    return true;
}

}  // namespace

bool TryStrToInt(const std::string& text, int32_t& value) {
    size_t pos = 0;
    while (pos < text.size() && text[pos] == ' ') ++pos;
    // The "$" is looked for before a sign, so "-$10" goes to ParseDecimal and fails at the "$".
    // Spaces after the number fail in either reader.
    if (pos < text.size() && text[pos] == '$') return ParseHex(text, pos + 1, value);
    return ParseDecimal(text, pos, value);
}

int32_t StrToInt(const std::string& text) {
    int32_t value = 0;
    if (!TryStrToInt(text, value)) throw EConvertError(NotAValidInteger(text));
    return value;
}

std::string IntToStr(int32_t value) { return std::to_string(value); }

bool TryHexToBits(const std::string& digits, uint32_t& bits) {
    if (digits.empty()) return false;
    uint64_t value = 0;
    for (char c : digits) {
        const int digit = HexDigitValue(c);
        if (digit < 0) return false;
        value = value * 16 + static_cast<uint64_t>(digit);
        // Bits are limited here, not digits: leading zeros are free, and the value before each
        // step fits 32 bits, so multiplying by 16 cannot overflow.
        if (value > 0xFFFFFFFFull) return false;
    }
    bits = static_cast<uint32_t>(value);
    return true;
}

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

std::string UpperCase(const std::string& text) {
    std::string result = text;
    for (char& c : result) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return result;
}

std::string LowerCase(const std::string& text) {
    std::string result = text;
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
}

bool SameText(const std::string& a, const std::string& b) { return a.size() == b.size() && UpperCase(a) == UpperCase(b); }

int Pos(const std::string& sub, const std::string& text) {
    // find would report an empty sub at offset 0, which would come out as position 1.
    if (sub.empty()) return 0;
    const size_t found = text.find(sub);
    return found == std::string::npos ? 0 : static_cast<int>(found) + 1;
}

namespace {

// NUL is left out, so it neither separates nor belongs to a parameter. The unsigned type keeps
// bytes from 128 up, as in UTF-8 names, from counting as negative.
bool IsSeparator(unsigned char c) { return c >= 1 && c <= 32; }

bool StartsEmptyQuotePair(const std::string& line, size_t pos) {
    return pos + 1 < line.size() && line[pos] == '"' && line[pos + 1] == '"';
}

// Blanks are skipped again after each empty pair, so both `"" "" abc` and `""abc` lead to abc.
size_t SkipToParameter(const std::string& line, size_t pos) {
    for (;;) {
        while (pos < line.size() && IsSeparator(static_cast<unsigned char>(line[pos]))) ++pos;
        if (!StartsEmptyQuotePair(line, pos)) return pos;
        pos += 2;
    }
}

// Reads one parameter starting at pos; returns the position after it.
size_t ReadParameter(const std::string& line, size_t pos, std::string& param) {
    param.clear();
    pos = SkipToParameter(line, pos);
    // Quotes only switch blanks on and off within a parameter and do not end it: `a"b c"d` is read
    // as the one parameter `ab cd`.
    while (pos < line.size() && static_cast<unsigned char>(line[pos]) > 32) {
        if (line[pos] != '"') {
            param += line[pos++];
            continue;
        }
        ++pos;
        while (pos < line.size() && line[pos] != '"') param += line[pos++];
        // An unclosed quote takes everything to the end of the line, and then there is no closing
        // quote to step over.
        if (pos < line.size()) ++pos;
    }
    return pos;
}

}  // namespace

CommandLine::CommandLine(const std::string& raw) {
    // A NUL ends the command line, as it does for the system's own text.
    const std::string line = raw.substr(0, std::strlen(raw.c_str()));
    std::string param;
    size_t pos = ReadParameter(line, 0, param);
    // Parameter 0 is stored even when empty, so the list always has an entry and ParamCount cannot
    // fall below 0.
    params_.push_back(param);
    for (;;) {
        pos = ReadParameter(line, pos, param);
        if (param.empty()) break;
        params_.push_back(param);
    }
}

CommandLine::CommandLine(const std::vector<std::string>& arguments) {
    params_.push_back(arguments.empty() ? "" : arguments.front());
    // An empty argument ends the list and drops those behind it: "prog", "a", "", "b" leaves a
    // ParamCount of 1.
    for (size_t i = 1; i < arguments.size() && !arguments[i].empty(); ++i) params_.push_back(arguments[i]);
}

int CommandLine::ParamCount() const { return static_cast<int>(params_.size()) - 1; }

std::string CommandLine::ParamStr(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= params_.size()) return "";
    return params_[static_cast<size_t>(index)];
}

int32_t Round(Extended value) {
    // nearbyintl follows the default rounding mode: nearest, ties to even.
    const Extended rounded = std::nearbyint(value);
    // The range is tested after rounding: 2147483647.4 passes, while 2147483647.5 goes to the even
    // 2147483648 and raises. Written as a negated test it also catches NaN, for which both
    // comparisons are false.
    if (!(rounded >= -2147483648.0L && rounded <= 2147483647.0L)) {
        throw EInvalidOp(InvalidFloatingPointOperation);
    }
    return static_cast<int32_t>(rounded);
}

namespace Const {
namespace {
// Halving and doubling are exact and, unlike ldexp, constant on every compiler.
constexpr Extended Scaled(uint64_t significand, int exponent) {
    Extended value = static_cast<Extended>(significand);
    for (; exponent < 0; ++exponent) value /= 2;
    for (; exponent > 0; --exponent) value *= 2;
    return value;
}
}  // namespace

// constinit guarantees that these values are set at compile time, so initializers of static
// objects elsewhere can use them in any order.
constinit const Extended Quarter = 0.25L;
// The significand is about two thirds of 2 to the 64th; scaled by 2 to the -67th, that is two
// thirds of an eighth, or 1/12. Its last digit is rounded up from A to B.
constinit const Extended OneTwelfth = Scaled(0xAAAAAAAAAAAAAAABull, -67);
constinit const Extended Hundredth = Scaled(0xA3D70A3D70A3D70Aull, -70);
constinit const Extended Per640 = Scaled(0xCCCCCCCCCCCCCCCDull, -73);
constinit const Extended Per480 = Scaled(0x8888888888888889ull, -72);
constinit const Extended Half = 0.5L;
constinit const Extended TwoFifths = Scaled(0xCCCCCCCCCCCCCCCDull, -65);
}  // namespace Const

int32_t MulWrap(int32_t a, int32_t b) {
    // Unsigned multiplication is defined modulo 2 to the 32nd, where signed overflow is undefined:
    // 65536 * 65536 gives 0, and 2147483647 * 2 gives -2.
    const uint32_t product = static_cast<uint32_t>(a) * static_cast<uint32_t>(b);
    return static_cast<int32_t>(product);
}

// Works on magnitudes and puts the sign back last, so both signs round alike. A result of -1 may
// also be a true quotient, so it does not prove failure.
int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
    if (c == 0) return -1;
    const int64_t product = int64_t(a) * b;
    const bool negative = (product < 0) != (c < 0);
    const uint64_t magnitude = product < 0 ? uint64_t(-(product + 1)) + 1 : uint64_t(product);
    const uint64_t divisor = c < 0 ? uint64_t(-(int64_t(c))) : uint64_t(c);
    // Adding half the divisor makes the truncating division round: 7 * 1 / 2 becomes (7 + 1) / 2 =
    // 4, and with -7 the result is -4.
    const uint64_t rounded = (magnitude + divisor / 2) / divisor;
    // A negative result may have the magnitude 2147483648, one more than a positive one.
    if (rounded > (negative ? uint64_t(INT32_MAX) + 1 : uint64_t(INT32_MAX))) return -1;
    return negative ? int32_t(-int64_t(rounded)) : int32_t(rounded);
}

}  // namespace rtl
