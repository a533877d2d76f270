// The preview painter ("/P handle") on a recorded foreign window of the
// headless machine: what it copies, when it ends, and its reports.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "backends/headless/Machine.h"
#include "vcl/Windows.h"
#include "zarp/Preview.h"
#include "zarp/program.h"

namespace {

using headless::Machine;
using headless::TraceEntry;

constexpr const char* PreviewPath = "C:\\WINDOWS\\zarp\\cpl.bmp";

// Lowest byte first, as bitmap headers store their numbers: 54 in 4 bytes becomes 36 00 00 00 in
// hexadecimal.
void PutLE(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(char((value >> (8 * i)) & 0xFF));
}

// A 24-bit bottom-up Windows bitmap file; pixel gives 0xRRGGBB for (x, y).
std::string BitmapFile(int w, int h, const std::function<uint32_t(int, int)>& pixel) {
    // Rows are padded to a multiple of 4 bytes: 10 pixels take 30 bytes, and (30 + 3) / 4 * 4
    // gives 32, while 200 pixels take 600 and need no padding.
    const int stride = (w * 3 + 3) / 4 * 4;
    std::string out = "BM";
    // 54 is the 14-byte file header plus the 40-byte info header, and so also the offset at which
    // the rows begin. The order and widths of these writes are the file format; one wrong width
    // shifts all the fields after it.
    PutLE(out, uint32_t(54 + stride * h), 4);
    PutLE(out, 0, 4);
    PutLE(out, 54, 4);
    PutLE(out, 40, 4);
    PutLE(out, uint32_t(w), 4);
    PutLE(out, uint32_t(h), 4);
    PutLE(out, 1, 2);
    PutLE(out, 24, 2);
    PutLE(out, 0, 4);
    PutLE(out, uint32_t(stride * h), 4);
    PutLE(out, 2835, 4);
    PutLE(out, 2835, 4);
    PutLE(out, 0, 4);
    PutLE(out, 0, 4);
    // The positive height in the header says that the bottom row comes first, so the rows must be
    // written from h - 1 down to 0.
    for (int y = h - 1; y >= 0; --y) {
        std::string row;
        for (int x = 0; x < w; ++x) {
            uint32_t p = pixel(x, y);
            // The bytes go blue, green, red: 0xFF0000 is stored as 00 00 FF.
            row.push_back(char(p & 0xFF));
            row.push_back(char((p >> 8) & 0xFF));
            row.push_back(char((p >> 16) & 0xFF));
        }
        row.resize(size_t(stride), '\0');
        out += row;
    }
    return out;
}

// Every pixel different, so that any shift or scaling shows.
uint32_t Pattern(int x, int y) { return uint32_t(x) << 12 | uint32_t(y) | 0x800000; }

std::string Decimal(vcl::HWND handle) { return std::to_string(handle); }

class PreviewPainter : public ::testing::Test {
protected:
    Machine m;

    void SetUp() override {
        m.recordLines = false;
        m.StopAt(600'000);  // a painter that never ends is stopped here
    }

    // Run comes back only when the painter has ended or was stopped, so a test has to schedule its
    // events with At beforehand. If none of them ends the painting, it goes on until StopAt and
    // the check here fails.
    headless::RunResult Preview(const std::string& handleText) {
        auto result = m.Run("/p " + handleText, program::ProcessMain);
        EXPECT_FALSE(result.stopped) << "the painter did not end";
        return result;
    }

    // The times of the passes that copied onto window.
    std::vector<TraceEntry> CopiesOnto(vcl::HWND window) const {
        std::vector<TraceEntry> copies;
        for (const auto& e : m.trace)
            if (e.kind == TraceEntry::CopyRect && e.window == window) copies.push_back(e);
        return copies;
    }
};

// --------------------------------------------------------------- painting

TEST_F(PreviewPainter, CopiesTheTopLeftBlockOfTheWindowsSizeOneToOne) {
    // The bitmap is larger than the window on both sides, 200 x 150 against 252 - 100 = 152 by 312
    // - 200 = 112. Scaling it to fit or copying from another corner would give pixels other than
    // Pattern's.
    m.WriteFile(PreviewPath, BitmapFile(200, 150, Pattern));
    const vcl::HWND window = m.AddForeignWindow(vcl::Rect(100, 200, 252, 312), true);
    m.At(500, [this, window] { m.SetForeignVisible(window, false); });

    auto result = Preview(Decimal(window));
    EXPECT_EQ(result.exitCode, 0);
    // The rectangle starts at 0, 0 although the window stands at 100, 200: the painter works in
    // the window's own coordinates.
    EXPECT_EQ(program::PreviewRect, vcl::Rect(0, 0, 152, 112));

    const auto copies = CopiesOnto(window);
    ASSERT_GE(copies.size(), 2u) << "it paints again and again";
    for (const auto& c : copies) {
        EXPECT_EQ(c.x0, 0);
        EXPECT_EQ(c.y0, 0);
        EXPECT_EQ(c.x1, 152);
        EXPECT_EQ(c.y1, 112);
    }
    const vcl::Raster shown = m.WindowPixels(window);
    ASSERT_EQ(shown.width, 152);
    ASSERT_EQ(shown.height, 112);
    // ASSERT ends the test at the first wrong pixel instead of reporting up to 152 x 112 = 17,024
    // of them.
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x) ASSERT_EQ(shown.at(x, y), Pattern(x, y)) << x << "," << y;
    EXPECT_EQ(m.OpenDCs(), 0) << "the window's device context is given back";
    EXPECT_TRUE(m.boxes.empty());
}

TEST_F(PreviewPainter, WhereTheBitmapIsSmallerTheWindowShowsBlack) {
    m.WriteFile(PreviewPath, BitmapFile(100, 50, Pattern));
    const vcl::HWND window = m.AddForeignWindow(vcl::Rect(0, 0, 152, 112), true);
    // The white lets black at the end prove that the painter drew it; otherwise black could simply
    // be what the window held before.
    m.At(0, [this, window] {  // what the control panel had drawn there
        vcl::Surface* dc = m.windowing().GetDC(window);
        dc->FillRect(vcl::Rect(0, 0, 152, 112), vcl::clWhite);
        m.windowing().ReleaseDC(window, dc);
    });
    m.At(300, [this, window] { m.SetForeignVisible(window, false); });
    EXPECT_EQ(Preview(Decimal(window)).exitCode, 0);

    const vcl::Raster shown = m.WindowPixels(window);
    EXPECT_EQ(shown.at(0, 0), Pattern(0, 0));
    EXPECT_EQ(shown.at(99, 49), Pattern(99, 49));
    // The bitmap's last pixel is 99, 49. Column 100 and row 50 are the first ones beyond it, so a
    // copy that is one pixel too wide or too high shows here.
    for (auto [x, y] : {std::pair{100, 0}, {151, 0}, {0, 50}, {99, 111}, {151, 111}})
        EXPECT_EQ(shown.at(x, y), 0u) << x << "," << y;
}

TEST_F(PreviewPainter, EmptyBitmapFileLeavesTheWindowBlack) {
    // An empty file counts as a bitmap without pixels and is no error, unlike the file in
    // kReportCases that breaks off after three bytes.
    m.WriteFile(PreviewPath, "");
    const vcl::HWND window = m.AddForeignWindow(vcl::Rect(0, 0, 40, 30), true);
    m.At(0, [this, window] {
        vcl::Surface* dc = m.windowing().GetDC(window);
        dc->FillRect(vcl::Rect(0, 0, 40, 30), vcl::clWhite);
        m.windowing().ReleaseDC(window, dc);
    });
    m.At(200, [this, window] { m.SetForeignVisible(window, false); });
    EXPECT_EQ(Preview(Decimal(window)).exitCode, 0);
    EXPECT_EQ(m.WindowPixels(window).at(20, 15), 0u);
    EXPECT_TRUE(m.boxes.empty());
}

TEST_F(PreviewPainter, ChangedBitmapShowsFromTheNextPass) {
    m.WriteFile(PreviewPath, BitmapFile(20, 20, [](int, int) { return 0xFF0000u; }));
    const vcl::HWND window = m.AddForeignWindow(vcl::Rect(0, 0, 20, 20), true);
    m.At(200, [this, window] {
        // This runs in the middle of the painter's run and first makes sure that red was shown, so
        // the green at the end can only come from reading the file again.
        EXPECT_EQ(m.WindowPixels(window).at(5, 5), 0xFF0000u);
        m.WriteFile(PreviewPath, BitmapFile(20, 20, [](int, int) { return 0x00FF00u; }));
    });
    m.At(400, [this, window] { m.SetForeignVisible(window, false); });
    EXPECT_EQ(Preview(Decimal(window)).exitCode, 0);
    EXPECT_EQ(m.WindowPixels(window).at(5, 5), 0x00FF00u);
}

TEST_F(PreviewPainter, HexadecimalHandleNamesTheSameWindow) {
    m.WriteFile(PreviewPath, BitmapFile(10, 10, Pattern));
    const vcl::HWND window = m.AddForeignWindow(vcl::Rect(0, 0, 10, 10), true);
    m.At(200, [this, window] { m.SetForeignVisible(window, false); });
    char hex[32];
    // The dollar sign is Delphi's prefix for hexadecimal numbers. The cast makes the argument
    // match %llX whatever integer type HWND is.
    std::snprintf(hex, sizeof hex, "$%llX", static_cast<unsigned long long>(window));
    EXPECT_EQ(Preview(hex).exitCode, 0);
    EXPECT_FALSE(CopiesOnto(window).empty());
    EXPECT_EQ(m.WindowPixels(window).at(3, 4), Pattern(3, 4));
}

// ----------------------------------------------------- waiting and ending

TEST_F(PreviewPainter, WaitsBetweenPassesInsteadOfSpinning) {
    m.WriteFile(PreviewPath, BitmapFile(10, 10, Pattern));
    const vcl::HWND window = m.AddForeignWindow(vcl::Rect(0, 0, 10, 10), true);
    m.At(1000, [this, window] { m.SetForeignVisible(window, false); });
    EXPECT_EQ(Preview(Decimal(window)).exitCode, 0);

    const auto copies = CopiesOnto(window);
    // Ten passes within 1000 ms have nine pauses between them, so this fails once PreviewPauseMs
    // exceeds 111. The upper bound is the number of pauses that fit plus the first pass: a pause
    // of 50, for example, would allow 21.
    ASSERT_GE(copies.size(), 10u) << "a second of preview still repaints often";
    EXPECT_LE(copies.size(), 1000u / program::PreviewPauseMs + 1);
    for (size_t i = 1; i < copies.size(); ++i)
        EXPECT_GE(copies[i].at - copies[i - 1].at, int64_t(program::PreviewPauseMs)) << "pass " << i;
}

TEST_F(PreviewPainter, HiddenWindowEndsThePaintingWithExitCodeZero) {
    m.WriteFile(PreviewPath, BitmapFile(10, 10, Pattern));
    const vcl::HWND window = m.AddForeignWindow(vcl::Rect(0, 0, 10, 10), true);
    m.At(300, [this, window] { m.SetForeignVisible(window, false); });
    EXPECT_EQ(Preview(Decimal(window)).exitCode, 0);
    const auto copies = CopiesOnto(window);
    ASSERT_FALSE(copies.empty());
    // A pass at exactly 300 is allowed, as it may come before the hiding in the same millisecond.
    // The painter may be in its pause at that moment, so the end may take one pause longer.
    EXPECT_LE(copies.back().at, 300) << "no pass begins once the window is hidden";
    EXPECT_LE(m.Now(), 300 + int64_t(program::PreviewPauseMs) + 1) << "and the end follows promptly";
    EXPECT_EQ(m.OpenDCs(), 0);
}

TEST_F(PreviewPainter, DestroyedWindowEndsThePainting) {
    m.WriteFile(PreviewPath, BitmapFile(10, 10, Pattern));
    const vcl::HWND window = m.AddForeignWindow(vcl::Rect(0, 0, 10, 10), true);
    m.At(300, [this, window] { m.DestroyForeignWindow(window); });
    EXPECT_EQ(Preview(Decimal(window)).exitCode, 0);
    EXPECT_TRUE(m.boxes.empty());
}

TEST_F(PreviewPainter, WaitsForTheWindowToShowBeforePainting) {
    m.WriteFile(PreviewPath, BitmapFile(10, 10, Pattern));
    // Invisible means waiting before the first pass but ending after it, so the painter has to
    // tell a window not shown yet from one hidden again. The two events take it through both.
    const vcl::HWND window = m.AddForeignWindow(vcl::Rect(0, 0, 10, 10), false);
    m.At(400, [this, window] { m.SetForeignVisible(window, true); });
    m.At(800, [this, window] { m.SetForeignVisible(window, false); });
    EXPECT_EQ(Preview(Decimal(window)).exitCode, 0);
    const auto copies = CopiesOnto(window);
    ASSERT_FALSE(copies.empty());
    EXPECT_GE(copies.front().at, 400);
}

TEST_F(PreviewPainter, HandleThatNamesNoWindowIsGivenUp) {
    m.WriteFile(PreviewPath, BitmapFile(10, 10, Pattern));
    // 1234 is a well-formed number that belongs to no window, so it ends quietly with exit code 0;
    // only text that is no number is reported.
    auto result = Preview("1234");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(m.boxes.empty());
}

TEST_F(PreviewPainter, WindowDestroyedBeforeItShowedIsGivenUp) {
    m.WriteFile(PreviewPath, BitmapFile(10, 10, Pattern));
    const vcl::HWND window = m.AddForeignWindow(vcl::Rect(0, 0, 10, 10), false);
    m.At(700, [this, window] { m.DestroyForeignWindow(window); });
    auto result = Preview(Decimal(window));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_GE(m.Now(), 700) << "it kept waiting while the window existed";
    EXPECT_TRUE(CopiesOnto(window).empty());
}

// ------------------------------------------------------------------ reports

struct ReportCase {
    const char* name;
    const char* arguments;  // after "/p"; "WINDOW" stands for the window's handle
    const char* bitmap;     // contents of cpl.bmp; nullptr: no file
    const char* className;
    const char* message;
};

// The handle cases get an empty bitmap file, which the painter accepts, so their error can only
// come from the number. The GIF text fails on its first letters, whereas "BM\x10" starts correctly
// and ends inside the header, hence EReadError instead of EInvalidGraphic.
const ReportCase kReportCases[] = {
    {"Letters", "abc", "", "EConvertError", "'abc' is not a valid integer value."},
    {"TrailingLetter", "12x", "", "EConvertError", "'12x' is not a valid integer value."},
    {"NoHandle", "", "", "EConvertError", "'' is not a valid integer value."},
    {"NoBitmap", "WINDOW", nullptr, "EFOpenError", "Cannot open file C:\\WINDOWS\\zarp\\cpl.bmp."},
    {"NotABitmap", "WINDOW", "GIF89a and more bytes", "EInvalidGraphic", "Bitmap image is not valid."},
    {"CutShort", "WINDOW", "BM\x10", "EReadError", "Stream read error."},
};

class Reports : public PreviewPainter, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(Reports, LastChanceReportAndExitCodeOne) {
    const ReportCase& c = GetParam();
    if (c.bitmap) m.WriteFile(PreviewPath, c.bitmap);
    // The window exists in every case, even where the arguments do not name it, so the last check
    // can show that nothing was painted on it.
    const vcl::HWND window = m.AddForeignWindow(vcl::Rect(0, 0, 10, 10), true);
    // The std::string makes this compare characters; two plain const char pointers would compare
    // addresses.
    std::string arguments = c.arguments == std::string("WINDOW") ? Decimal(window) : c.arguments;

    auto result = Preview(arguments);
    EXPECT_EQ(result.exitCode, 1);
    ASSERT_EQ(m.boxes.size(), 1u);
    const auto& box = m.boxes[0];
    EXPECT_EQ(box.caption, "Application Error");
    EXPECT_EQ(box.owner, 0);
    EXPECT_EQ(box.flags, Windows::MB_OK | Windows::MB_ICONSTOP | Windows::MB_TASKMODAL);
    // Only the form of the address is checked, eight hexadecimal digits, as its value is not
    // fixed. What follows the first newline must be the message exactly; without a newline, npos +
    // 1 wraps to 0 and the whole text is compared, which fails.
    const std::regex expected("Exception " + std::string(c.className) + " in module zarp\\.scr at [0-9A-F]{8}\\.\n");
    EXPECT_TRUE(std::regex_search(box.text, expected)) << box.text;
    EXPECT_EQ(box.text.substr(box.text.find('\n') + 1), c.message);
    EXPECT_TRUE(CopiesOnto(window).empty()) << "nothing painted";
}

// GoogleTest accepts only letters, digits and underscores in these names and wants each one
// unique, so a new row's name must keep to that.
INSTANTIATE_TEST_SUITE_P(Table, Reports, ::testing::ValuesIn(kReportCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PreviewPainter, BitmapVanishingWhilePaintingIsReported) {
    m.WriteFile(PreviewPath, BitmapFile(10, 10, Pattern));
    const vcl::HWND window = m.AddForeignWindow(vcl::Rect(0, 0, 10, 10), true);
    // The window stays visible, so what ends the run is a later pass that fails to open the file.
    // It must fail before it draws, or the window would lose its last picture.
    m.At(300, [this] { m.RemoveFile(PreviewPath); });
    auto result = Preview(Decimal(window));
    EXPECT_EQ(result.exitCode, 1);
    ASSERT_EQ(m.boxes.size(), 1u);
    EXPECT_NE(m.boxes[0].text.find("EFOpenError"), std::string::npos);
    EXPECT_EQ(m.WindowPixels(window).at(3, 4), Pattern(3, 4)) << "the window keeps what was painted last";
}

}  // namespace
