// The settings dialog ("/C") driven through the headless machine: its
// layout, what it stores for what the boxes hold, the pictures' row shows
// and the monitors' check box says, its reports, and the keyboard.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "backends/headless/Machine.h"
#include "vcl/Forms.h"
#include "vcl/System.h"
#include "vcl/Windows.h"
#include "zarp/Settings.h"
#include "zarp/program.h"

namespace {

using headless::Machine;

// Tests use the same path to prepare the key before a run and to read it back afterwards.
constexpr const char* Key = "Software\\zarp";

// These are functions and not stored pointers because Form3 exists only once the program under
// test has created it. ClickOn takes one as a function pointer and calls it when the click is due,
// so a test can name a control before the dialog runs.
vcl::TWinControl* OkButton() { return Settings::Form3->Button1; }
vcl::TWinControl* DelayBox() { return Settings::Form3->Edit1; }
vcl::TWinControl* ScaleBox() { return Settings::Form3->Edit2; }
vcl::TWinControl* BrowseButton() { return Settings::Form3->Button2; }
vcl::TWinControl* InstalledButton() { return Settings::Form3->Button3; }
vcl::TWinControl* MonitorsBox() { return Settings::Form3->CheckBox1; }

// A test using this fixture works in a fixed order: prepare the key, schedule clicks, keys and
// checks at increasing times, then call RunDialog, which returns only when the program has ended.
// Anything scheduled after that call would come too late, and Form3 may be used only inside
// callbacks that fire while the dialog is up.
class SettingsDialog : public ::testing::Test {
protected:
    Machine m;

    // Gives the dialog a complete key, so it opens without creating defaults and without a report.
    // The tests that compare Changes() rely on values written this way not being counted among the
    // recorded changes.
    void Store(int32_t delay, int32_t scaling) {
        m.SetDword(Key, "delay", delay);
        m.SetDword(Key, "scaling", scaling);
    }
    std::optional<int32_t> Delay() const { return m.GetDword(Key, "delay"); }
    std::optional<int32_t> Scaling() const { return m.GetDword(Key, "scaling"); }

    // The match is by handle, since the machine may hold other windows, such as the application
    // window that owns the reports. When none matches, the failure is recorded without ending the
    // test and an empty WindowInfo goes back, so a caller carries on with default values.
    headless::WindowInfo DialogWindow() const {
        for (const auto& w : m.Windows())
            if (Settings::Form3 && w.handle == Settings::Form3->Handle()) return w;
        ADD_FAILURE() << "no dialog window";
        return {};
    }

    // A mouse click in the middle of a control of the running dialog.
    void ClickOn(int64_t at, vcl::TWinControl* (*control)()) {
        // The position is worked out when the event fires, because the window has no place before
        // that. The OK button at (104, 152, 179, 177) is hit at 104 + 75 / 2 = 141 and 152 + 25 /
        // 2 = 164 from the client area's corner. The click is then queued for the current moment.
        m.At(at, [this, control] {
            vcl::TWinControl* c = control();
            const vcl::TRect client = DialogWindow().clientRect;
            m.ClickAt(m.Now(), client.Left + c->Left() + c->Width() / 2, client.Top + c->Top() + c->Height() / 2);
        });
    }

    // Clicking a box empties it; the text then goes in as typed.
    void Enter(int64_t at, vcl::TWinControl* (*box)(), const std::string& text) {
        // The text follows 5 after the click, so the next event that depends on it must be
        // scheduled later than at + 5. An empty text sends only the click, which leaves the box
        // empty; that differs from not calling Enter at all, where the box keeps its number.
        ClickOn(at, box);
        if (!text.empty()) m.TypeAt(at + 5, text);
    }

    // Runs the real entry point with the settings switch. The test must have scheduled something
    // that closes the dialog, otherwise the run is stopped from outside and the expectation here
    // fails.
    int RunDialog() {
        auto result = m.Run("/c", program::ProcessMain);
        EXPECT_FALSE(result.stopped) << "the dialog did not end";
        return result.exitCode;
    }

    // Comparing the whole list, even with an empty one, makes a failing test print the texts of
    // the unexpected reports and not just their number.
    std::vector<std::string> ReportTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : m.boxes) texts.push_back(box.text);
        return texts;
    }

    // The values stored ("+name") and deleted ("-name"), in order.
    std::vector<std::string> Changes() const {
        // The order matters to the callers: it shows that the numbers are written before the
        // monitors' value or the folder.
        std::vector<std::string> changes;
        for (const auto& c : m.settingsChanges) changes.push_back((c.deleted ? "-" : "+") + c.name);
        return changes;
    }

    // A dialog destroyed without ever having been activated.
    int RunNeverActivated() {
        // Stands in for ProcessMain: the form is created and destroyed with no message loop
        // between, so it is never shown or activated and the reading done on activation does not
        // happen. Whatever is in the key afterwards was there before or was written by the
        // destruction. Halt ends the program with the exit code returned here.
        return m.Run("/c", [] {
            vcl::InitApplication();
            Settings::Initialization();
            vcl::Application->CreateForm(Settings::Form3);
            vcl::Application->DestroyForms();
            vcl::Halt(0);
        }).exitCode;
    }
};

// ------------------------------------------------------------------ layout

TEST_F(SettingsDialog, WindowIsLaidOutAsDesigned) {
    Store(10, 100);
    // The check at 10 has to come before the key at 20, which ends the dialog and takes its window
    // away.
    m.At(10, [this] {
        const auto w = DialogWindow();
        EXPECT_EQ(w.layout.caption, "Settings");
        EXPECT_EQ(w.layout.border, vcl::Border::Sizeable);
        EXPECT_EQ(w.layout.color, vcl::clWhite);
        EXPECT_EQ(w.layout.font, (vcl::TFont{"MS Sans Serif", -11, vcl::clWindowText}));
        EXPECT_TRUE(w.visible);
        EXPECT_EQ(w.rect.Width(), 287);
        // The sum is 300, the height used for the centring below. On the machine's 800 by 600
        // screen the window starts at (800 - 287) / 2 = 256, with the half pixel dropped, and (600
        // - 300) / 2 = 150.
        EXPECT_EQ(w.rect.Height(), 211 + 64 + 25) << "grown by the pictures' row and the monitors' row";
        EXPECT_EQ(w.rect.Left, (800 - 287) / 2) << "centred, not at the design position";
        EXPECT_EQ(w.rect.Top, (600 - 300) / 2);
    });
    // Enter is enough to close the dialog here because focus starts on OK.
    m.KeyAt(20, vcl::VK_RETURN);
    EXPECT_EQ(RunDialog(), 0);
}

TEST_F(SettingsDialog, NativeControlsHaveTheirPlacesTextsFontsAndTabOrder) {
    Store(10, 100);
    m.At(10, [this] {
        const vcl::TFont small{"MS Sans Serif", -11, vcl::clWindowText};
        const vcl::TFont edit{"MS Sans Serif", -16, vcl::clBlack};
        struct Expected {
            vcl::HWND handle;
            vcl::ControlKind kind;
            vcl::TRect bounds;
            std::string text;
            vcl::TFont font;
            std::optional<int> tabOrder;  // none for a label, which takes no focus
        };
        auto* f = Settings::Form3;
        // Built inside the callback because the handles come from the live form. The numbers in
        // the last column are the order in which Tab visits the controls, starting from OK and not
        // from the topmost box.
        const Expected expected[] = {
            {f->Button1->Handle(), vcl::ControlKind::Button, vcl::Rect(104, 152, 179, 177), "OK", small, 0},
            {f->Edit1->Handle(), vcl::ControlKind::Edit, vcl::Rect(109, 8, 137, 36), "10", edit, 1},
            {f->Edit2->Handle(), vcl::ControlKind::Edit, vcl::Rect(109, 80, 145, 108), "100", edit, 2},
            {f->Label8->Handle(), vcl::ControlKind::PathLabel, vcl::Rect(64, 188, 263, 201), "the installed slides", small,
             std::nullopt},
            {f->Button2->Handle(), vcl::ControlKind::Button, vcl::Rect(64, 208, 139, 233), "Browse...", small, 3},
            {f->Button3->Handle(), vcl::ControlKind::Button, vcl::Rect(147, 208, 247, 233), "Installed slides", small, 4},
            {f->CheckBox1->Handle(), vcl::ControlKind::CheckBox, vcl::Rect(16, 241, 113, 258), "Every monitor", small,
             5},
        };
        const auto controls = m.Controls(DialogWindow().handle);
        // The equal count catches a control that was added without an entry here. It also stops
        // the check before a partial comparison; an ASSERT inside the lambda leaves only the
        // lambda, so the dialog still runs on to its closing key.
        ASSERT_EQ(controls.size(), std::size(expected));
        for (const auto& e : expected) {
            // Looked up by handle, so the order in which the machine lists the controls does not
            // matter.
            auto it = std::find_if(controls.begin(), controls.end(), [&](const auto& c) { return c.handle == e.handle; });
            ASSERT_NE(it, controls.end()) << e.text;
            EXPECT_EQ(it->kind, e.kind) << e.text;
            EXPECT_EQ(it->bounds, e.bounds) << e.text;
            EXPECT_EQ(it->text, e.text);
            EXPECT_EQ(it->font, e.font) << e.text;
            if (e.tabOrder) {
                EXPECT_EQ(it->tabOrder, *e.tabOrder) << e.text;
            }
        }
    });
    m.KeyAt(20, vcl::VK_RETURN);
    EXPECT_EQ(RunDialog(), 0);
}

TEST_F(SettingsDialog, LabelsHaveTheirPlacesTextsAndFonts) {
    Store(10, 100);
    m.At(10, [] {
        const vcl::TFont small{"MS Sans Serif", -11, vcl::clWindowText};
        const vcl::TFont large{"MS Sans Serif", -24, vcl::clBlack};
        struct Expected {
            vcl::TLabel* label;
            vcl::TRect bounds;
            std::string caption;
            vcl::TFont font;
        };
        auto* f = Settings::Form3;
        // These labels are read from the form's own objects, since they are not among the controls
        // the machine lists. Label8, which shows the folder, is listed there and so is checked in
        // the test above.
        const Expected expected[] = {
            {f->Label2, vcl::Rect(16, 8, 99, 37), "Interval:", large},
            {f->Label1, vcl::Rect(158, 48, 269, 61), "(min 3 max 60 seconds)", small},
            {f->Label3, vcl::Rect(16, 80, 83, 109), "Scale:", large},
            {f->Label4, vcl::Rect(158, 120, 254, 133), "(min 50% max 100%)", small},
            {f->Label5, vcl::Rect(158, 8, 253, 37), "Seconds", large},
            {f->Label6, vcl::Rect(158, 80, 180, 109), "%", large},
            {f->Label7, vcl::Rect(16, 188, 61, 201), "Pictures:", small},
        };
        for (const auto& e : expected) {
            const vcl::TLabel& l = *e.label;
            // The label keeps a corner and a size, while the table holds two corners: Label2 at
            // left 16 with width 83 gives the right edge 99.
            EXPECT_EQ(vcl::Rect(l.Left(), l.Top(), l.Left() + l.Width(), l.Top() + l.Height()), e.bounds) << e.caption;
            EXPECT_EQ(l.Caption, e.caption);
            EXPECT_EQ(l.Font, e.font) << e.caption;
            EXPECT_EQ(l.Color, vcl::clWhite) << e.caption;
        }
    });
    m.KeyAt(20, vcl::VK_RETURN);
    EXPECT_EQ(RunDialog(), 0);
}

// --------------------------------------------------------------- first use

TEST_F(SettingsDialog, FirstUseCreatesTheKeyWithTheDefaults) {
    ASSERT_FALSE(m.KeyExists(Key));
    // Reading the key while the dialog is still open separates the defaults written on activation
    // from the save on closing, which would leave the same 10 and 100 behind.
    m.At(10, [this] {
        EXPECT_TRUE(m.KeyExists(Key)) << "created on activation, before anything is closed";
        EXPECT_EQ(Delay(), 10);
        EXPECT_EQ(Scaling(), 100);
        EXPECT_EQ(m.GetControlText(Settings::Form3->Edit1->Handle()), "10");
        EXPECT_EQ(m.GetControlText(Settings::Form3->Edit2->Handle()), "100");
    });
    m.KeyAt(20, vcl::VK_RETURN);
    EXPECT_EQ(RunDialog(), 0);
    EXPECT_EQ(Delay(), 10);
    EXPECT_EQ(Scaling(), 100);
    EXPECT_EQ(m.GetDword(Key, "monitors"), std::nullopt) << "the box left clear stores nothing";
    EXPECT_TRUE(m.boxes.empty());
}

// ----------------------------------------------------- what the boxes store

struct BoxCase {
    const char* delayText;  // nullptr: the box is left as shown
    const char* scaleText;
    // What the key must hold after closing, whether the number came from the box or is the one
    // stored before.
    int32_t delay;
    int32_t scaling;
    const char* report;  // nullptr: none
};

// Stored before each case: 33 and 77, so that "nothing stored" shows.
const BoxCase kBoxCases[] = {
    {"2", nullptr, 3, 77, nullptr},
    {"61", nullptr, 60, 77, nullptr},
    {"3", nullptr, 3, 77, nullptr},
    {"60", nullptr, 60, 77, nullptr},
    {"-5", nullptr, 3, 77, nullptr},
    {nullptr, "49", 33, 50, nullptr},
    {nullptr, "101", 33, 100, nullptr},
    {nullptr, "50", 33, 50, nullptr},
    {nullptr, "100", 33, 100, nullptr},
    {nullptr, "0", 33, 50, nullptr},
    {" 7", nullptr, 7, 77, nullptr},
    {"7 ", nullptr, 33, 77, "'7 ' is not a valid integer value."},
    {"$1E", nullptr, 30, 77, nullptr},
    {"+45", nullptr, 45, 77, nullptr},
    {"", nullptr, 33, 77, "'' is not a valid integer value."},
    {"20", "abc", 20, 77, "'abc' is not a valid integer value."},
    {"abc", "60", 33, 77, "'abc' is not a valid integer value."},
};

// Adds a table row to the dialog fixture, so each row runs as a test of its own with a fresh
// machine.
class BoxContents : public SettingsDialog, public ::testing::WithParamInterface<BoxCase> {};

// Numbers outside the range move to the nearest bound: "2" is stored as 3 and "101" as 100. The
// delay is saved first and a bad number stops the saving: "20" with "abc" stores 20 and keeps 77,
// while "abc" with "60" keeps both 33 and 77. A leading blank, a plus sign and hexadecimal are
// read, so "$1E" gives 30, but a trailing blank is refused.
TEST_P(BoxContents, StoreTheClampedNumbersOrReportAndKeepTheOldValues) {
    const BoxCase& c = GetParam();
    Store(33, 77);
    // A null text skips the box, which then keeps the stored number. An empty text still clicks
    // it, and that is what leads to the report about ''. Typing ends at 25 at the latest, well
    // before OK at 50.
    if (c.delayText) Enter(10, DelayBox, c.delayText);
    if (c.scaleText) Enter(20, ScaleBox, c.scaleText);
    ClickOn(50, OkButton);
    // The exit code is 0 even when a box could not be read: the report does not keep the dialog
    // open or count as a failed run.
    EXPECT_EQ(RunDialog(), 0);
    EXPECT_EQ(Delay(), c.delay);
    EXPECT_EQ(Scaling(), c.scaling);
    if (c.report) {
        // An ASSERT, because the lines below index the first box.
        ASSERT_EQ(m.boxes.size(), 1u);
        EXPECT_EQ(m.boxes[0].text, c.report);
        EXPECT_EQ(m.boxes[0].caption, "zarp") << "the first letter stays as the file name has it";
        EXPECT_EQ(m.boxes[0].flags, Windows::MB_OK | Windows::MB_ICONSTOP);
        EXPECT_NE(m.boxes[0].owner, 0) << "owned by the application window";
    } else {
        EXPECT_EQ(ReportTexts(), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(Table, BoxContents, ::testing::ValuesIn(kBoxCases));

TEST_F(SettingsDialog, EveryClickEmptiesTheBox) {
    Store(33, 77);
    Enter(10, DelayBox, "4");
    ClickOn(20, DelayBox);  // a click to place the caret empties it again
    // Had the second click kept the 4, the box would hold 45 or 54. Both lie within the bounds and
    // would be stored as they are, so only an emptied box can give 5.
    m.TypeAt(25, "5");
    ClickOn(30, OkButton);
    EXPECT_EQ(RunDialog(), 0);
    EXPECT_EQ(Delay(), 5);
}

TEST_F(SettingsDialog, NothingIsStoredBeforeTheDialogEnds) {
    Store(33, 77);
    Enter(10, DelayBox, "20");
    // By 30 the new text has been typed, so the old 33 shows that editing alone does not touch the
    // key.
    m.At(30, [this] { EXPECT_EQ(Delay(), 33); });
    ClickOn(40, OkButton);
    EXPECT_EQ(RunDialog(), 0);
    EXPECT_EQ(Delay(), 20);
}

// ------------------------------------------------------- ways of closing

enum class Ending { OkButton, CloseBox, AltF4 };

// Both parameterised tests on this fixture, this one and the one for the monitors' box further
// down, run once for each way of closing.
class Endings : public SettingsDialog, public ::testing::WithParamInterface<Ending> {};

TEST_P(Endings, EveryWayOfClosingStoresTheSame) {
    Store(33, 77);
    // Both texts need clamping, so each kind of failure looks different: 33 and 77 would mean
    // nothing was saved, 2 and 250 that the bounds were skipped.
    Enter(10, DelayBox, "2");
    Enter(20, ScaleBox, "250");
    switch (GetParam()) {
        case Ending::OkButton: ClickOn(40, OkButton); break;
        case Ending::CloseBox: m.SysCommandAt(40, vcl::SC_CLOSE); break;
        case Ending::AltF4: m.AltF4At(40); break;
    }
    EXPECT_EQ(RunDialog(), 0);
    EXPECT_EQ(Delay(), 3);
    EXPECT_EQ(Scaling(), 100);
    EXPECT_TRUE(m.boxes.empty());
}

// One instantiation serves every TEST_P of the suite, including the one defined after this line.
INSTANTIATE_TEST_SUITE_P(Ways, Endings, ::testing::Values(Ending::OkButton, Ending::CloseBox, Ending::AltF4));

TEST_F(SettingsDialog, OutOfBoundsStoredValueIsShownAndStoredClamped) {
    Store(90, 250);
    // The boxes show the stored numbers untouched; the bounds are applied only on saving. Opening
    // and closing the dialog is therefore enough to turn 90 into 60 and 250 into 100.
    m.At(10, [this] {
        EXPECT_EQ(m.GetControlText(Settings::Form3->Edit1->Handle()), "90");
        EXPECT_EQ(m.GetControlText(Settings::Form3->Edit2->Handle()), "250");
    });
    m.KeyAt(20, vcl::VK_RETURN);
    EXPECT_EQ(RunDialog(), 0);
    EXPECT_EQ(Delay(), 60);
    EXPECT_EQ(Scaling(), 100);
}

// ------------------------------------------------------------------ reports

TEST_F(SettingsDialog, KeyWithoutScalingIsReportedAndCompletedOnClosing) {
    // With the key present, the defaults are not filled in as on first use, so the missing value
    // is reported. The box still holds 100, and closing stores that, which completes the key. No
    // event answers the report: the machine records it and the dialog goes on.
    m.SetDword(Key, "delay", 15);
    m.At(10, [this] {
        EXPECT_EQ(m.GetControlText(Settings::Form3->Edit1->Handle()), "15");
        EXPECT_EQ(m.GetControlText(Settings::Form3->Edit2->Handle()), "100") << "keeps its design text";
        EXPECT_TRUE(DialogWindow().visible) << "the dialog stays open after the report";
    });
    m.KeyAt(20, vcl::VK_RETURN);
    EXPECT_EQ(RunDialog(), 0);
    ASSERT_EQ(m.boxes.size(), 1u);
    EXPECT_EQ(m.boxes[0].text, "Failed to get data for 'scaling'.");
    EXPECT_EQ(m.boxes[0].caption, "zarp") << "the first letter stays as the file name has it";
    EXPECT_EQ(Delay(), 15);
    EXPECT_EQ(Scaling(), 100);
}

TEST_F(SettingsDialog, ReportCaptionFollowsTheExecutableName) {
    // The caption is the file name without folder and extension, its first letter kept and the
    // rest in lower case: MYZARP.SCR gives "Myzarp", and a name starting with a small letter stays
    // small. The key without "scaling" is only there to provoke a report.
    m.exePath = "C:\\SAVERS\\MYZARP.SCR";
    m.SetDword(Key, "delay", 15);
    m.KeyAt(20, vcl::VK_RETURN);
    EXPECT_EQ(RunDialog(), 0);
    ASSERT_FALSE(m.boxes.empty());
    EXPECT_EQ(m.boxes[0].caption, "Myzarp");
}

TEST_F(SettingsDialog, KeyThatCannotBeOpenedOrCreatedIsReportedTwiceAndNothingStored) {
    // The first report comes from writing the defaults on activation, the second from saving on
    // closing. Both stop at the delay, the first value written, which is why no report mentions
    // the scaling.
    m.deniedKeys.insert(Key);
    m.KeyAt(20, vcl::VK_RETURN);
    EXPECT_EQ(RunDialog(), 0);
    EXPECT_EQ(ReportTexts(), (std::vector<std::string>{"Failed to set data for 'delay'.", "Failed to set data for 'delay'."}));
    EXPECT_FALSE(m.KeyExists(Key));
}

// A dialog destroyed without ever having been activated still saves its
// boxes, opening (and if need be creating) the key itself.
TEST_F(SettingsDialog, NeverActivatedDialogSavesOnDestruction) {
    EXPECT_EQ(RunNeverActivated(), 0);
    // Nothing was read from a key, so these numbers come from the texts the boxes are created
    // with.
    EXPECT_EQ(Delay(), 10);
    EXPECT_EQ(Scaling(), 100);
}

// ----------------------------------------------------------------- keyboard

TEST_F(SettingsDialog, KeyboardAloneEditsAndCloses) {
    // The checks sit between the key presses in time. Moving a key past its check would compare
    // the focus with the wrong control.
    Store(33, 77);
    m.At(10, [this] { EXPECT_EQ(m.Focused(), Settings::Form3->Button1->Handle()) << "focus starts on OK"; });
    m.KeyAt(20, vcl::VK_TAB);
    m.At(25, [this] { EXPECT_EQ(m.Focused(), Settings::Form3->Edit1->Handle()); });
    m.TypeAt(30, "25");  // replaces what the box held
    m.KeyAt(40, vcl::VK_TAB);
    m.At(45, [this] { EXPECT_EQ(m.Focused(), Settings::Form3->Edit2->Handle()); });
    m.TypeAt(50, "60");
    m.KeyAt(60, vcl::VK_TAB);
    m.At(62, [this] { EXPECT_EQ(m.Focused(), Settings::Form3->Button2->Handle()) << "then the pictures' row"; });
    m.KeyAt(63, vcl::VK_TAB);
    m.At(64, [this] { EXPECT_EQ(m.Focused(), Settings::Form3->Button3->Handle()); });
    m.KeyAt(65, vcl::VK_TAB);
    m.At(66, [this] { EXPECT_EQ(m.Focused(), Settings::Form3->CheckBox1->Handle()) << "then the monitors' box"; });
    m.KeyAt(67, vcl::VK_TAB);
    m.At(68, [this] { EXPECT_EQ(m.Focused(), Settings::Form3->Button1->Handle()) << "Tab wraps to OK"; });
    // Space presses the focused OK button. It works only because the Tab at 67 has brought the
    // focus round to it; on the monitors' box it would toggle the box instead.
    m.KeyAt(70, vcl::VK_SPACE);
    EXPECT_EQ(RunDialog(), 0);
    EXPECT_EQ(Delay(), 25);
    EXPECT_EQ(Scaling(), 60);
}

TEST_F(SettingsDialog, ShiftTabGoesBackAndEnterOnOkCloses) {
    Store(33, 77);
    // Going back from OK, the first in the tab order, wraps to the monitors' box, the last.
    m.KeyAt(8, vcl::VK_TAB, vcl::ssShift);
    m.At(9, [this] { EXPECT_EQ(m.Focused(), Settings::Form3->CheckBox1->Handle()); });
    m.KeyAt(10, vcl::VK_TAB, vcl::ssShift);
    m.At(11, [this] { EXPECT_EQ(m.Focused(), Settings::Form3->Button3->Handle()); });
    m.KeyAt(12, vcl::VK_TAB, vcl::ssShift);
    m.At(13, [this] { EXPECT_EQ(m.Focused(), Settings::Form3->Button2->Handle()); });
    m.KeyAt(14, vcl::VK_TAB, vcl::ssShift);
    m.At(15, [this] { EXPECT_EQ(m.Focused(), Settings::Form3->Edit2->Handle()); });
    m.TypeAt(20, "55");
    // Four Tabs lead from the scale box over Browse, the installed slides and the monitors' box to
    // OK. A control added to the tab order needs another one here, or Enter lands on the wrong
    // control.
    m.KeyAt(30, vcl::VK_TAB);
    m.KeyAt(31, vcl::VK_TAB);
    m.KeyAt(32, vcl::VK_TAB);
    m.KeyAt(33, vcl::VK_TAB);
    m.KeyAt(40, vcl::VK_RETURN);
    EXPECT_EQ(RunDialog(), 0);
    // The delay box was never visited, so its stored number is saved back unchanged.
    EXPECT_EQ(Delay(), 33);
    EXPECT_EQ(Scaling(), 55);
}

// -------------------------------------------------------- the pictures' row

// One way through the row: what the key held, what the user does there
// (Browse answered with a folder or cancelled, or the installed slides),
// and what the row shows and the key holds afterwards.
struct FolderCase {
    const char* name;
    std::optional<std::string> stored;  // the folder in the key before; nullopt: none (an older version's key)
    // Unscoped, so the table can write FolderCase::Browse without naming the enum.
    enum Action { Nothing, Browse, Installed } action;
    std::optional<std::string> answer;  // the chooser's: nullopt is a cancel
    // Compared only when the chooser is called, so it has no effect in rows that do not browse.
    std::string start;                  // where the chooser opens
    std::string shown;                  // the row's text at the end
    std::vector<std::string> changes;   // stored ("+name") and deleted ("-name"), in order
    std::optional<std::string> after;   // the folder in the key at the end
};

const char* const kInstalled = "the installed slides";
// Quotes, 32000 characters, and Cyrillic and Japanese in UTF-8.
const std::string kLongFolder = "C:\\\"quoted\" 'too'\\" + std::string(32000, 'x') +
                                "\\\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE \xE5\x86\x99\xE7\x9C\x9F";

// A row that shows a folder writes it on closing even when it is unchanged, as "stored, cancelled"
// does. Going back to the installed slides deletes a stored folder, and changes nothing when there
// was none. An empty stored text shows as the installed slides and, left alone, is neither
// rewritten nor deleted.
const FolderCase kFolderCases[] = {
    {"older key, nothing done", std::nullopt, FolderCase::Nothing, std::nullopt, "", kInstalled,
     {"+delay", "+scaling"}, std::nullopt},
    {"chosen", std::nullopt, FolderCase::Browse, "C:\\Photos\\Holiday", "", "C:\\Photos\\Holiday",
     {"+delay", "+scaling", "+folder"}, "C:\\Photos\\Holiday"},
    {"cancelled", std::nullopt, FolderCase::Browse, std::nullopt, "", kInstalled, {"+delay", "+scaling"},
     std::nullopt},
    {"stored, cancelled", "C:\\Old", FolderCase::Browse, std::nullopt, "C:\\Old", "C:\\Old",
     {"+delay", "+scaling", "+folder"}, "C:\\Old"},
    {"stored, another chosen", "C:\\Old", FolderCase::Browse, "D:\\New", "C:\\Old", "D:\\New",
     {"+delay", "+scaling", "+folder"}, "D:\\New"},
    {"stored, installed again", "C:\\Old", FolderCase::Installed, std::nullopt, "", kInstalled,
     {"+delay", "+scaling", "-folder"}, std::nullopt},
    {"installed chosen with none stored", std::nullopt, FolderCase::Installed, std::nullopt, "", kInstalled,
     {"+delay", "+scaling"}, std::nullopt},
    {"stored empty: the installed slides", "", FolderCase::Nothing, std::nullopt, "", kInstalled,
     {"+delay", "+scaling"}, ""},
    {"quotes, a long path and other scripts, exactly", std::nullopt, FolderCase::Browse, kLongFolder, "", kLongFolder,
     {"+delay", "+scaling", "+folder"}, kLongFolder},
};

// GoogleTest finds this by argument lookup and prints the row's name in messages instead of the
// struct's raw bytes.
void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.name; }

// A table's case by its name, each character that gtest does not take as '_'.
auto CaseName = [](const auto& info) {
    // Works for both tables, since it needs only a name member. "stored, cancelled" becomes
    // "stored__cancelled", the comma and the blank each giving one underscore. Names within a
    // table must still differ after this, because GoogleTest refuses duplicates.
    std::string name = info.param.name;
    // The cast in the test below is needed because isalnum is undefined for negative values, which
    // a plain char may hold.
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
};

class FolderRow : public SettingsDialog, public ::testing::WithParamInterface<FolderCase> {
protected:
    // Keeps a missing value apart from an empty one: nullopt means no folder value, while a stored
    // empty text is a single NUL and comes back as "". The terminator is cut off so the result
    // compares directly with the table.
    std::optional<std::string> StoredFolder() const {
        uint32_t type = 0;
        std::string data;
        if (!m.GetValue(Key, "folder", type, data)) return std::nullopt;
        EXPECT_EQ(type, vcl::REG_SZ);
        EXPECT_EQ(data.back(), '\0') << "a REG_SZ holds its NUL";
        return data.substr(0, data.size() - 1);
    }
};

TEST_P(FolderRow, ShowsAndStoresWhatTheUserChose) {
    const FolderCase& c = GetParam();
    Store(33, 77);
    if (c.stored) m.SetString(Key, "folder", *c.stored);
    // Must be set before the run. Capturing by reference is sound because the run takes place
    // inside this test, while the row is still alive.
    m.folderChooser = [&](const Machine::FolderRequest& request) {
        EXPECT_EQ(request.owner, Settings::Form3->Handle()) << "modal to the dialog";
        EXPECT_EQ(request.title, "Choose a folder of pictures");
        EXPECT_EQ(request.start, c.start);
        return c.answer;
    };
    m.At(5, [&] {
        // The text before the user does anything: a stored folder as it is, and for none or an
        // empty one the installed slides.
        EXPECT_EQ(m.GetControlText(Settings::Form3->Label8->Handle()), c.stored && !c.stored->empty() ? *c.stored : kInstalled);
    });
    if (c.action == FolderCase::Browse) ClickOn(10, BrowseButton);
    if (c.action == FolderCase::Installed) ClickOn(10, InstalledButton);
    m.At(20, [&] {
        EXPECT_EQ(m.GetControlText(Settings::Form3->Label8->Handle()), c.shown);
        EXPECT_EQ(Changes(), std::vector<std::string>{}) << "nothing is stored before the dialog ends";
    });
    ClickOn(30, OkButton);
    EXPECT_EQ(RunDialog(), 0);
    // Exactly one request when Browse was clicked; opening the dialog or choosing the installed
    // slides must not bring up the chooser.
    EXPECT_EQ(m.folderRequests.size(), c.action == FolderCase::Browse ? 1u : 0u);
    EXPECT_EQ(Changes(), c.changes);
    EXPECT_EQ(StoredFolder(), c.after);
    EXPECT_EQ(Delay(), 33);
    EXPECT_EQ(Scaling(), 77);
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Table, FolderRow, ::testing::ValuesIn(kFolderCases), CaseName);

// The store refuses a text longer than it holds: the closing stops at the
// folder, after the numbers, and is reported as the numbers' failures are.
TEST_F(SettingsDialog, AFolderTooLongToStoreIsReportedAfterTheNumbersAreStored) {
    Store(33, 77);
    m.SetString(Key, "folder", "C:\\Old");
    // The length is 2 << 20, or 2,097,152 characters. The chooser hands it over and the row
    // accepts it; the refusal comes only when closing tries to store it.
    m.folderChooser = [](const Machine::FolderRequest&) { return std::string(2 << 20, 'x'); };
    Enter(10, DelayBox, "20");
    ClickOn(20, BrowseButton);
    ClickOn(30, OkButton);
    EXPECT_EQ(RunDialog(), 0);
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{"Failed to set data for 'folder'."});
    EXPECT_EQ(Delay(), 20);
    uint32_t type = 0;
    std::string data;
    ASSERT_TRUE(m.GetValue(Key, "folder", type, data));
    // The length is given because the text contains a NUL: six characters and the terminator make
    // 7 bytes. Without it the string would end before the NUL and not match the stored data.
    EXPECT_EQ(data, std::string("C:\\Old\0", 7)) << "the stored folder stays";
}

// A folder stored as a number by another tool is reported when the dialog
// opens, as a number stored as text is; the row shows the installed slides,
// and unless the user chooses, the value is left as it is.
TEST_F(SettingsDialog, AFolderOfAnotherTypeIsReportedAndLeftAlone) {
    Store(33, 77);
    m.SetDword(Key, "folder", 5);
    m.At(10, [this] {
        EXPECT_EQ(m.GetControlText(Settings::Form3->Label8->Handle()), "the installed slides");
        EXPECT_EQ(m.GetControlText(Settings::Form3->Edit2->Handle()), "77") << "read before the folder";
    });
    ClickOn(20, OkButton);
    EXPECT_EQ(RunDialog(), 0);
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{"Invalid data type for 'folder'."});
    // The row shows the installed slides, yet closing does not delete the value as it would had
    // the user pressed that button.
    EXPECT_EQ(m.GetDword(Key, "folder"), 5);
}

// Browse and the way back are reached from the keyboard too.
TEST_F(SettingsDialog, TheRowWorksFromTheKeyboard) {
    Store(33, 77);
    m.folderChooser = [](const Machine::FolderRequest&) { return std::optional<std::string>("C:\\Photos"); };
    m.TypeAt(10, "\t\t\t ");  // Tab to Browse, Space presses it
    m.At(20, [this] { EXPECT_EQ(m.GetControlText(Settings::Form3->Label8->Handle()), "C:\\Photos"); });
    // Focus is still on Browse after the chooser has returned, so a single Tab reaches "Installed
    // slides".
    m.KeyAt(30, vcl::VK_TAB);
    m.KeyAt(40, vcl::VK_RETURN);  // Enter on "Installed slides"
    m.At(50, [this] { EXPECT_EQ(m.GetControlText(Settings::Form3->Label8->Handle()), "the installed slides"); });
    m.KeyAt(60, vcl::VK_TAB);
    m.KeyAt(65, vcl::VK_TAB);     // past the monitors' box
    m.KeyAt(70, vcl::VK_RETURN);  // and on OK
    EXPECT_EQ(RunDialog(), 0);
    EXPECT_EQ(m.folderRequests.size(), 1u);
    uint32_t type = 0;
    std::string data;
    // The folder chosen at first lived only in the row. With none stored before, going back leaves
    // the key without a folder value.
    EXPECT_FALSE(m.GetValue(Key, "folder", type, data));
}


// ------------------------------------------------------ the monitors' box

// What the key held as "monitors", how the user answers the box, what it
// shows when the dialog opens, and what the key holds afterwards.
struct MonitorsCase {
    const char* name;
    // Raw type and bytes rather than a number, so a row can hold a value of the wrong type or
    // length.
    std::optional<std::pair<uint32_t, std::string>> stored;  // type and bytes; nullopt: none
    enum Toggle { Left, Clicked, Space, ClickedTwice } toggle;
    bool shown;                     // checked when the dialog opens
    std::optional<int32_t> after;   // the REG_DWORD at the end; nullopt: still none
    std::vector<std::string> changes;  // in order
};

constexpr uint32_t kRegBinary = 3;

// Lays the number out as the registry keeps a REG_DWORD, lowest byte first: 256 becomes 00 01 00
// 00 and -1 becomes four FF bytes. The conversion to unsigned keeps the shift free of the sign.
std::pair<uint32_t, std::string> Dword(int32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[size_t(i)] = char(uint32_t(value) >> (8 * i));
    return {vcl::REG_DWORD, bytes};
}

// Only a four-byte REG_DWORD of exactly 1 shows as checked; 2, 256, a text or a short value shows
// as clear. With a value present, closing rewrites it as 0 or 1, so an untouched 2 ends as 0. With
// none present, a box that ends clear writes nothing, even if it was checked in between.
const MonitorsCase kMonitorsCases[] = {
    {"none, left clear", std::nullopt, MonitorsCase::Left, false, std::nullopt, {"+delay", "+scaling"}},
    {"none, checked", std::nullopt, MonitorsCase::Clicked, false, 1, {"+delay", "+scaling", "+monitors"}},
    {"none, checked and cleared", std::nullopt, MonitorsCase::ClickedTwice, false, std::nullopt,
     {"+delay", "+scaling"}},
    {"0, left", Dword(0), MonitorsCase::Left, false, 0, {"+delay", "+scaling", "+monitors"}},
    {"0, checked by Space", Dword(0), MonitorsCase::Space, false, 1, {"+delay", "+scaling", "+monitors"}},
    {"1, left", Dword(1), MonitorsCase::Left, true, 1, {"+delay", "+scaling", "+monitors"}},
    {"1, cleared", Dword(1), MonitorsCase::Clicked, true, 0, {"+delay", "+scaling", "+monitors"}},
    {"1, cleared by Space", Dword(1), MonitorsCase::Space, true, 0, {"+delay", "+scaling", "+monitors"}},
    {"1, cleared and checked", Dword(1), MonitorsCase::ClickedTwice, true, 1, {"+delay", "+scaling", "+monitors"}},
    {"2: out of range", Dword(2), MonitorsCase::Left, false, 0, {"+delay", "+scaling", "+monitors"}},
    {"-1: out of range", Dword(-1), MonitorsCase::Left, false, 0, {"+delay", "+scaling", "+monitors"}},
    {"256: 1 in its second byte", Dword(256), MonitorsCase::Clicked, false, 1, {"+delay", "+scaling", "+monitors"}},
    {"a text of 1", std::pair<uint32_t, std::string>{vcl::REG_SZ, std::string("1\0", 2)}, MonitorsCase::Left, false, 0,
     {"+delay", "+scaling", "+monitors"}},
    {"a two-byte dword", std::pair<uint32_t, std::string>{vcl::REG_DWORD, std::string("\1\0", 2)}, MonitorsCase::Left,
     false, 0, {"+delay", "+scaling", "+monitors"}},
    {"binary, checked", std::pair<uint32_t, std::string>{kRegBinary, std::string("\1\0\0\0", 4)},
     MonitorsCase::Clicked, false, 1, {"+delay", "+scaling", "+monitors"}},
};

void PrintTo(const MonitorsCase& c, std::ostream* out) { *out << c.name; }

class MonitorsBoxCases : public SettingsDialog, public ::testing::WithParamInterface<MonitorsCase> {
protected:
    // Reads the state the native control shows, apart from what the form's object reports. The
    // nullopt for a missing box equals neither true nor false, so the comparison fails as well.
    std::optional<bool> Shown() const {
        for (const auto& c : m.Controls(DialogWindow().handle))
            if (c.handle == Settings::Form3->CheckBox1->Handle()) return c.checked;
        ADD_FAILURE() << "no monitors' box";
        return std::nullopt;
    }
};

TEST_P(MonitorsBoxCases, ShowsAndStoresWhatTheUserLeftIn) {
    const MonitorsCase& c = GetParam();
    Store(33, 77);
    // Stored with its own type, since SetDword could not produce the text, binary and two-byte
    // rows.
    if (c.stored) m.SetValue(Key, "monitors", c.stored->first, c.stored->second);
    m.At(5, [&] { EXPECT_EQ(Shown(), c.shown); });
    switch (c.toggle) {
        case MonitorsCase::Left: break;
        case MonitorsCase::Clicked: ClickOn(10, MonitorsBox); break;
        case MonitorsCase::Space:
            m.KeyAt(10, vcl::VK_TAB, vcl::ssShift);  // from OK back to the box, last in the tab order
            m.At(11, [this] { EXPECT_EQ(m.Focused(), Settings::Form3->CheckBox1->Handle()); });
            m.KeyAt(12, vcl::VK_SPACE);
            break;
        case MonitorsCase::ClickedTwice:
            ClickOn(10, MonitorsBox);
            ClickOn(15, MonitorsBox);
            break;
    }
    // Two clicks cancel each other out, so ClickedTwice counts as not toggled.
    const bool toggled = c.toggle == MonitorsCase::Clicked || c.toggle == MonitorsCase::Space;
    m.At(20, [&] {
        // The inequality flips the opening state when toggled: checked and clicked gives true !=
        // true, which is clear. The control and the form's object are checked separately so that
        // they cannot drift apart.
        EXPECT_EQ(Shown(), c.shown != toggled);
        EXPECT_EQ(Settings::Form3->CheckBox1->Checked(), c.shown != toggled);
        EXPECT_EQ(Changes(), std::vector<std::string>{}) << "nothing is stored before the dialog ends";
    });
    ClickOn(30, OkButton);
    EXPECT_EQ(RunDialog(), 0);
    EXPECT_EQ(Changes(), c.changes);
    if (c.after) {
        uint32_t type = 0;
        std::string data;
        ASSERT_TRUE(m.GetValue(Key, "monitors", type, data));
        // The type matters for the rows that began as text or binary: saving must replace them
        // with a REG_DWORD, not just change the bytes.
        EXPECT_EQ(type, vcl::REG_DWORD);
        EXPECT_EQ(m.GetDword(Key, "monitors"), c.after);
    } else {
        EXPECT_FALSE(m.GetDword(Key, "monitors").has_value());
    }
    EXPECT_EQ(Delay(), 33);
    EXPECT_EQ(Scaling(), 77);
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{}) << "the box reads any value without a report";
}

INSTANTIATE_TEST_SUITE_P(Table, MonitorsBoxCases, ::testing::ValuesIn(kMonitorsCases), CaseName);

// The box is saved as the numbers are: a box that holds no number stops
// the closing at its report, and the stored value stays.
TEST_F(SettingsDialog, TheMonitorsBoxIsNotStoredWhenANumberFails) {
    Store(33, 77);
    // Starting from 0 and checking the box makes a wrong save visible, as it would leave 1.
    m.SetDword(Key, "monitors", 0);
    ClickOn(10, MonitorsBox);
    Enter(20, ScaleBox, "abc");
    ClickOn(30, OkButton);
    EXPECT_EQ(RunDialog(), 0);
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{"'abc' is not a valid integer value."});
    EXPECT_EQ(m.GetDword(Key, "monitors"), 0);
}

// The box is read with the numbers, before the folder, whose failure it
// outlives.
TEST_F(SettingsDialog, TheMonitorsBoxIsReadBeforeTheFolder) {
    Store(33, 77);
    m.SetDword(Key, "folder", 5);
    m.SetDword(Key, "monitors", 1);
    // The folder has already failed by now, as it is read on opening. A box read after it would
    // still be clear here.
    m.At(10, [] { EXPECT_TRUE(Settings::Form3->CheckBox1->Checked()); });
    ClickOn(20, OkButton);
    EXPECT_EQ(RunDialog(), 0);
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{"Invalid data type for 'folder'."});
    EXPECT_EQ(m.GetDword(Key, "monitors"), 1);
}

// Every way of closing stores the box, as it stores the numbers.
TEST_P(Endings, EveryWayOfClosingStoresTheMonitorsBox) {
    Store(33, 77);
    // No monitors value was stored beforehand, so the 1 at the end can only come from the save on
    // closing.
    ClickOn(10, MonitorsBox);
    switch (GetParam()) {
        case Ending::OkButton: ClickOn(40, OkButton); break;
        case Ending::CloseBox: m.SysCommandAt(40, vcl::SC_CLOSE); break;
        case Ending::AltF4: m.AltF4At(40); break;
    }
    EXPECT_EQ(RunDialog(), 0);
    EXPECT_EQ(m.GetDword(Key, "monitors"), 1);
}

// A dialog destroyed before it read the key knows nothing of the value
// stored and leaves it as it is.
TEST_F(SettingsDialog, NeverActivatedDialogLeavesTheMonitorsValue) {
    m.SetDword(Key, "monitors", 1);
    EXPECT_EQ(RunNeverActivated(), 0);
    // The same destruction does save the numbers, so the box needs its own rule: written like
    // them, its unread clear state would turn this 1 into 0.
    EXPECT_EQ(m.GetDword(Key, "monitors"), 1);
}

// Enter on the box neither toggles it nor closes the dialog.
TEST_F(SettingsDialog, EnterOnTheMonitorsBoxDoesNothing) {
    Store(33, 77);
    // Shift+Tab from OK reaches the box, and the Tab at 40 goes back, so the second Enter lands on
    // OK and closes the dialog. Only the focused control differs between the two presses.
    m.KeyAt(10, vcl::VK_TAB, vcl::ssShift);
    m.KeyAt(20, vcl::VK_RETURN);
    m.At(30, [this] {
        EXPECT_TRUE(DialogWindow().visible);
        EXPECT_FALSE(Settings::Form3->CheckBox1->Checked());
    });
    m.KeyAt(40, vcl::VK_TAB);
    m.KeyAt(50, vcl::VK_RETURN);
    EXPECT_EQ(RunDialog(), 0);
    // The box stayed clear and no value was stored, so closing adds none; a toggle by Enter would
    // have left 1.
    EXPECT_EQ(m.GetDword(Key, "monitors"), std::nullopt);
}

}  // namespace
