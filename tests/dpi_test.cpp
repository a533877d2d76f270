// Forms at other DPIs than the 96 pixels per inch they are designed at: the
// dialog and the installer window grow in proportion, fonts included, and
// follow a move to a monitor of another DPI; the show keeps its placement
// in screen pixels; what is stored does not depend on the DPI.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "backends/headless/Machine.h"
#include "vcl/Forms.h"
#include "zarp/Installpas.h"
#include "zarp/Settings.h"
#include "zarp/program.h"
#include "zarp/saver.h"

namespace {

using headless::Machine;
using headless::TraceEntry;

// value * dpi / 96, halves away from zero, as the form layer scales.
int Scaled(int value, int dpi) {
    const int product = value * dpi;
    return product >= 0 ? (product + 48) / 96 : -((-product + 48) / 96);
}

vcl::TRect Scaled(const vcl::TRect& r, int dpi) {
    const int left = Scaled(r.Left, dpi), top = Scaled(r.Top, dpi);
    return vcl::Rect(left, top, left + Scaled(r.Width(), dpi), top + Scaled(r.Height(), dpi));
}

headless::WindowInfo WindowOf(const Machine& m, const vcl::TForm* form) {
    for (const auto& w : m.Windows())
        if (form && w.handle == form->Handle()) return w;
    ADD_FAILURE() << "no such window";
    return {};
}

// The settings dialog's native controls and labels as designed: bounds in
// the client area, the font's character height, and the row they lie in.
enum class Row { Numbers, Pictures, Monitors };

struct Part {
    std::string text;
    vcl::TRect bounds;
    int fontHeight;
    Row row = Row::Numbers;
};

const std::vector<Part> kDialogControls = {
    {"OK", vcl::Rect(104, 152, 179, 177), -11},
    {"10", vcl::Rect(109, 8, 137, 36), -16},
    {"100", vcl::Rect(109, 80, 145, 108), -16},
    {"the installed slides", vcl::Rect(64, 188, 263, 201), -11, Row::Pictures},
    {"Browse...", vcl::Rect(64, 208, 139, 233), -11, Row::Pictures},
    {"Installed slides", vcl::Rect(147, 208, 247, 233), -11, Row::Pictures},
    {"Every monitor", vcl::Rect(16, 241, 113, 258), -11, Row::Monitors},
};

const std::vector<Part> kDialogLabels = {
    {"Interval:", vcl::Rect(16, 8, 99, 37), -24},
    {"(min 3 max 60 seconds)", vcl::Rect(158, 48, 269, 61), -11},
    {"Scale:", vcl::Rect(16, 80, 83, 109), -24},
    {"(min 50% max 100%)", vcl::Rect(158, 120, 254, 133), -11},
    {"Seconds", vcl::Rect(158, 8, 253, 37), -24},
    {"%", vcl::Rect(158, 80, 180, 109), -24},
    {"Pictures:", vcl::Rect(16, 188, 61, 201), -11, Row::Pictures},
};

void ExpectNear(const vcl::TRect& actual, const vcl::TRect& expected, int tolerance, const std::string& what) {
    for (auto [a, e] : {std::pair{actual.Left, expected.Left}, {actual.Top, expected.Top},
                        {actual.Right, expected.Right}, {actual.Bottom, expected.Bottom}})
        EXPECT_LE(std::abs(a - e), tolerance) << what << ": " << a << " where " << e << " was designed";
}

// Everything of the dialog at that DPI: its controls and labels exactly as
// designed times dpi / 96, also after moves between monitors; the window's
// size (211 high for the numbers, 64 more for the pictures' row and 25 for
// the monitors') is
// exact when made there, and after moves the system's suggestion, within
// windowTolerance pixels of the design.
void ExpectDialogAt(const Machine& m, int dpi, int windowTolerance = 0) {
    const int tolerance = 0;
    const auto w = WindowOf(m, Settings::Form3);
    EXPECT_LE(std::abs(w.rect.Width() - Scaled(287, dpi)), windowTolerance);
    EXPECT_LE(std::abs(w.rect.Height() - Scaled(211 + 64 + 25, dpi)), windowTolerance);
    const auto controls = m.Controls(w.handle);
    ASSERT_EQ(controls.size(), kDialogControls.size());
    for (size_t i = 0; i < controls.size(); ++i) {
        const Part& part = kDialogControls[i];
        ExpectNear(controls[i].bounds, Scaled(part.bounds, dpi), tolerance, part.text);
        EXPECT_EQ(controls[i].font.Height, Scaled(part.fontHeight, dpi)) << part.text;
        EXPECT_LE(controls[i].bounds.Right, w.clientRect.Width()) << part.text << " inside the client area";
        EXPECT_LE(controls[i].bounds.Bottom, w.clientRect.Height()) << part.text << " inside the client area";
    }
    std::vector<vcl::TLabel*> labels = {Settings::Form3->Label2, Settings::Form3->Label1, Settings::Form3->Label3,
                                        Settings::Form3->Label4, Settings::Form3->Label5, Settings::Form3->Label6,
                                        Settings::Form3->Label7};
    for (size_t i = 0; i < labels.size(); ++i) {
        const Part& part = kDialogLabels[i];
        const vcl::TLabel& l = *labels[i];
        ExpectNear(vcl::Rect(l.Left(), l.Top(), l.Left() + l.Width(), l.Top() + l.Height()), Scaled(part.bounds, dpi),
                   tolerance, part.text);
        EXPECT_EQ(l.Font.Height, Scaled(part.fontHeight, dpi)) << part.text;
        EXPECT_LE(l.Left() + l.Width(), w.clientRect.Width()) << part.text << " inside the client area";
        EXPECT_LE(l.Top() + l.Height(), w.clientRect.Height()) << part.text << " inside the client area";
    }
}

// Where each text was painted last in that window.
std::vector<TraceEntry> LastTexts(const Machine& m, vcl::HWND window, size_t count) {
    std::vector<TraceEntry> texts;
    for (const auto& e : m.trace)
        if (e.kind == TraceEntry::Text && e.window == window) texts.push_back(e);
    if (texts.size() > count) texts.erase(texts.begin(), texts.end() - long(count));
    return texts;
}

class AtDpi : public ::testing::TestWithParam<int> {
protected:
    Machine m;
    void SetUp() override { m.dpi = GetParam(); }
};

TEST_P(AtDpi, DialogGrowsInProportionAndStoresTheSame) {
    const int dpi = GetParam();
    m.At(10, [&] { ExpectDialogAt(m, dpi); });
    m.At(20, [&] {
        const auto texts = LastTexts(m, Settings::Form3->Handle(), kDialogLabels.size());
        ASSERT_EQ(texts.size(), kDialogLabels.size());
        for (size_t i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(texts[i].text, kDialogLabels[i].text);
            EXPECT_EQ(texts[i].x0, Scaled(kDialogLabels[i].bounds.Left, dpi)) << texts[i].text;
            EXPECT_EQ(texts[i].y0, Scaled(kDialogLabels[i].bounds.Top, dpi)) << texts[i].text;
        }
    });
    m.TypeAt(30, "\t7\t77\t\t\t \t");  // Space checks the monitors' box
    m.KeyAt(40, vcl::VK_RETURN);
    const auto result = m.Run("/c", program::ProcessMain);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(m.GetDword("Software\\zarp", "delay"), 7);
    EXPECT_EQ(m.GetDword("Software\\zarp", "scaling"), 77);
    EXPECT_EQ(m.GetDword("Software\\zarp", "monitors"), 1);
}

// The pictures' row lies below everything the dialog had before it, and
// the monitors' row below that; each row keeps its places, and the form
// grew by the rows and nothing else.
TEST_P(AtDpi, TheRowsLieEachBelowTheOneBefore) {
    const int dpi = GetParam();
    m.At(10, [&] {
        const auto w = WindowOf(m, Settings::Form3);
        constexpr int kRows = 3;
        int bottom[kRows] = {}, top[kRows] = {};
        std::fill(std::begin(top), std::end(top), w.clientRect.Height());
        for (const auto* parts : {&kDialogControls, &kDialogLabels})
            for (const Part& part : *parts) {
                const vcl::TRect designed = Scaled(part.bounds, dpi);
                const int row = int(part.row);
                bottom[row] = std::max(bottom[row], designed.Bottom);
                top[row] = std::min(top[row], designed.Top);
            }
        for (int row = 1; row < kRows; ++row) EXPECT_LT(bottom[row - 1], top[row]) << "row " << row;
        EXPECT_LE(bottom[kRows - 1], w.clientRect.Height());
        EXPECT_EQ(w.rect.Height(), Scaled(211 + 64 + 25, dpi)) << "grown by the rows";
    });
    m.KeyAt(20, vcl::VK_RETURN);
    EXPECT_EQ(m.Run("/c", program::ProcessMain).exitCode, 0);
}

TEST_P(AtDpi, InstallerWindowGrowsInProportion) {
    const int dpi = GetParam();
    m.exePath = "C:\\TEMP\\Install.exe";
    m.WriteFile(m.exePath, "program");
    m.currentDirectory = "C:\\TEMP";
    for (const char* name : zarp::SlideCatalogue) m.WriteFile(std::string("C:\\TEMP\\") + name, name);
    m.WriteFile("C:\\TEMP\\cpl.bmp", "bitmap");
    m.elevated = true;
    m.At(20, [&] {
        const auto w = WindowOf(m, Installpas::Form2);
        EXPECT_EQ(w.clientRect.Width(), Scaled(317, dpi));
        EXPECT_EQ(w.clientRect.Height(), Scaled(89, dpi));
        const auto controls = m.Controls(w.handle);
        ASSERT_EQ(controls.size(), 1u);
        EXPECT_EQ(controls[0].bounds, Scaled(vcl::Rect(122, 56, 197, 81), dpi));
        EXPECT_EQ(controls[0].font.Height, Scaled(-11, dpi));
        const auto texts = LastTexts(m, w.handle, 1);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].text, "Saver has been successfully installed");
        EXPECT_EQ(texts[0].x0, Scaled(60, dpi));
        EXPECT_EQ(texts[0].y0, Scaled(30, dpi));
    });
    m.KeyAt(30, vcl::VK_RETURN);
    EXPECT_EQ(m.Run("", program::ProcessMain).exitCode, 0);
}

TEST_P(AtDpi, InstallerReportKeepsItsOrderInsideTheWindow) {
    const int dpi = GetParam();
    m.exePath = "C:\\TEMP\\Install.exe";
    m.WriteFile(m.exePath, "program");
    m.CreateFolder("C:\\ELSEWHERE");
    m.currentDirectory = "C:\\ELSEWHERE";
    m.At(20, [&] {
        const auto w = WindowOf(m, Installpas::Form2);
        const auto lines = Installpas::FailureLines();
        const auto texts = LastTexts(m, w.handle, 2 + lines.size());
        int lowest = 0;
        for (const auto& t : texts) {
            lowest = std::max(lowest, t.y0 + Scaled(13, dpi));
            EXPECT_EQ(t.x0, Scaled(12, dpi));
        }
        const vcl::TRect ok = m.Controls(w.handle).at(0).bounds;
        EXPECT_GT(ok.Top, lowest);
        EXPECT_LE(ok.Bottom, w.clientRect.Height());
        EXPECT_LE(ok.Right, w.clientRect.Width());
    });
    m.KeyAt(30, vcl::VK_RETURN);
    EXPECT_EQ(m.Run("", program::ProcessMain).exitCode, 1);
}

// The show is laid out in screen pixels: its empty image keeps its design
// rectangle, where moves and clicks reach no handler, and the slide its
// placement.
TEST_P(AtDpi, ShowKeepsItsPlacementInScreenPixels) {
    m.SetDword("Software\\zarp", "delay", 60);
    m.SetDword("Software\\zarp", "scaling", 50);
    m.CreateFolder("C:\\WINDOWS\\zarp");
    m.At(10, [] {
        EXPECT_EQ(saver::Form1->Image2->Left(), 123);
        EXPECT_EQ(saver::Form1->Image2->Top(), 15);
        EXPECT_EQ(saver::Form1->Image2->Width(), 62);
        EXPECT_EQ(saver::Form1->Image2->Height(), 66);
    });
    m.StopAt(20);
    m.Run("/s", program::ProcessMain);
}

INSTANTIATE_TEST_SUITE_P(Dpis, AtDpi, ::testing::Values(96, 120, 144, 192));

// Moved to a monitor of another DPI, the dialog rescales itself and takes
// the rectangle the system suggests; what the boxes hold stays.
TEST(DpiChange, DialogRescalesOnAMoveToAnotherMonitor) {
    Machine m;
    m.At(10, [&] { ExpectDialogAt(m, 96); });
    m.TypeAt(15, "\t42");
    m.DpiChangeAt(20, 144);
    m.At(30, [&] {
        ExpectDialogAt(m, 144, 1);
        EXPECT_EQ(Settings::Form3->Edit1->Text(), "42");
        EXPECT_EQ(Settings::Form3->CurrentPPI(), 144);
    });
    m.DpiChangeAt(40, 192);
    m.At(50, [&] { ExpectDialogAt(m, 192, 2); });
    m.DpiChangeAt(60, 96);
    m.At(70, [&] { ExpectDialogAt(m, 96, 2); });
    for (int at = 80; at < 85; ++at) m.KeyAt(at, vcl::VK_TAB);  // through the pictures' and monitors' rows to OK
    m.KeyAt(90, vcl::VK_RETURN);
    EXPECT_EQ(m.Run("/c", program::ProcessMain).exitCode, 0);
    EXPECT_EQ(m.GetDword("Software\\zarp", "delay"), 42);
}

}  // namespace
