// Run-time helpers: text conversion, command-line splitting, rounding and the
// exception classes with their message texts. Pure and platform-free.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace rtl {

// Base of every exception the program raises. The address of the code that
// raised it is captured at construction, for the last-chance report.
class Exception : public std::exception {
public:
    explicit Exception(std::string message);
    const std::string& Message() const noexcept { return message_; }
    virtual const char* ClassName() const noexcept { return "Exception"; }
    const char* what() const noexcept override { return message_.c_str(); }
    const void* Address() const noexcept { return address_; }
    // More than the message says, for whoever reads a log of the report:
    // which file, and what its reader found wrong with it. Never part of the
    // message; empty when there is nothing more to say.
    const std::string& Detail() const noexcept { return detail_; }
    void SetDetail(std::string detail) { detail_ = std::move(detail); }

private:
    std::string message_;
    const void* address_;
    std::string detail_;
};

#define ZARP_EXCEPTION_CLASS(Name)                                          \
    class Name : public Exception {                                         \
    public:                                                                 \
        [[gnu::always_inline]] explicit Name(std::string message)          \
            : Exception(std::move(message)) {}                              \
        const char* ClassName() const noexcept override { return #Name; }  \
    };

ZARP_EXCEPTION_CLASS(EConvertError)
ZARP_EXCEPTION_CLASS(ERegistryException)
ZARP_EXCEPTION_CLASS(EFOpenError)
ZARP_EXCEPTION_CLASS(EJPEG)
ZARP_EXCEPTION_CLASS(EInvalidGraphic)
ZARP_EXCEPTION_CLASS(EReadError)
ZARP_EXCEPTION_CLASS(EInvalidOp)
ZARP_EXCEPTION_CLASS(EOutOfResources)
ZARP_EXCEPTION_CLASS(EInOutError)
#undef ZARP_EXCEPTION_CLASS

// Message texts. Each returns the finished message with its argument in place.
std::string NotAValidInteger(const std::string& text);   // "'%s' is not a valid integer value"
std::string FailedToGetData(const std::string& name);    // "Failed to get data for '%s'"
std::string InvalidDataType(const std::string& name);    // "Invalid data type for '%s'"
std::string FailedToSetData(const std::string& name);    // "Failed to set data for '%s'"
std::string CannotOpenFile(const std::string& path);     // "Cannot open file %s"
std::string JpegError(int code);                         // "JPEG error #%d"
// "The path of the folder %s is too long: %d characters, where at most %d fit"
std::string FolderPathTooLong(const std::string& folder, size_t limit);
// The readers of the picture formats beyond JPEG: "%s image is not valid" and
// "%s image is too large", the format's name (HEIF, WebP, ...) in place of %s.
std::string ImageIsNotValid(const std::string& format);
std::string ImageIsTooLarge(const std::string& format);
extern const char* const BitmapImageIsNotValid;          // "Bitmap image is not valid"
extern const char* const PngImageIsNotValid;             // "PNG image is not valid"
extern const char* const PngImageIsTooLarge;             // "PNG image is too large"
extern const char* const StreamReadError;                // "Stream read error"
extern const char* const InvalidFloatingPointOperation;  // "Invalid floating point operation"

// Optional leading spaces (32 only), then [+|-]decimal within int32, or
// '$' and at most 32 bits of hex. Anything else raises EConvertError.
int32_t StrToInt(const std::string& text);
// Same rules; false instead of raising.
bool TryStrToInt(const std::string& text, int32_t& value);
std::string IntToStr(int32_t value);
// The text without the spaces and tabs at either end.
std::string Trim(const std::string& text);
// The one case fold of the program: ASCII letters only, every other byte
// as it is, whatever the locale.
std::string UpperCase(const std::string& text);  // ASCII a..z only
std::string LowerCase(const std::string& text);  // ASCII A..Z only
// Whether a and b are the same text but for the case of ASCII letters.
bool SameText(const std::string& a, const std::string& b);
// Hexadecimal digits alone (upper or lower case), at most 32 bits' worth;
// false for any other text, the empty one included.
bool TryHexToBits(const std::string& digits, uint32_t& bits);
// 1-based position of the first occurrence of sub in text, 0 if none.
int Pos(const std::string& sub, const std::string& text);

// Command-line splitting: parameter 0 is the program's own name.
// Characters <= 32 separate parameters outside double quotes; quotes are
// dropped; an empty "" in front of a parameter is skipped.
class CommandLine {
public:
    // A Windows command line, split by its rules.
    explicit CommandLine(const std::string& raw);
    // Arguments as a POSIX program receives them, its own name first; each
    // parameter stays as it is, quotes and all.
    explicit CommandLine(const std::vector<std::string>& arguments);
    // Parameters after the program name, counted up to the first empty one.
    int ParamCount() const;
    // Parameter Index, or "" when there is none.
    std::string ParamStr(int index) const;

private:
    std::vector<std::string> params_;
};

// Rounding of 80-bit extended values to the nearest integer, ties to even.
// A result outside int32 raises EInvalidOp.
using Extended = long double;
int32_t Round(Extended value);

// The extended constants of the slide arithmetic, each the extended value
// nearest to the exact fraction.
namespace Const {
extern const Extended Quarter;      // 0.25
extern const Extended OneTwelfth;   // 1/12
extern const Extended Hundredth;    // 0.01
extern const Extended Per640;       // 0.0015625
extern const Extended Per480;       // 1/480
extern const Extended Half;         // 0.5
extern const Extended TwoFifths;    // 0.4
}  // namespace Const

// Signed 32-bit product that wraps like the hardware does, without UB.
int32_t MulWrap(int32_t a, int32_t b);

// a * b / c with a 64-bit product, rounded to the nearest integer, halves
// away from zero (as Windows' MulDiv); -1 when c is 0 or the result leaves
// int32, as there.
int32_t MulDiv(int32_t a, int32_t b, int32_t c);

}  // namespace rtl
