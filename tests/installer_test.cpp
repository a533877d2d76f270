// The installer window on the headless machine: what it copies from the
// current directory, what it tells, and when it makes the program the
// screen saver.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "backends/headless/Machine.h"
#include "vcl/Forms.h"
#include "zarp/Installpas.h"
#include "zarp/Locations.h"
#include "zarp/Settings.h"
#include "zarp/program.h"

namespace {

using headless::Machine;
using headless::TraceEntry;

constexpr const char* Success = "Saver has been successfully installed";
// Ends with a backslash, so a file name is appended as it stands: Installed + "a.jpg" gives
// C:\WINDOWS\zarp\a.jpg.
constexpr const char* Installed = "C:\\WINDOWS\\zarp\\";
constexpr const char* SaverFile = "C:\\WINDOWS\\zarp.scr";
// Differs from the "source ..." text of the slides and from the decoy program further down, so a
// comparison tells which file was really copied.
constexpr const char* RunningProgram = "the running installer's own bytes";

// The 30 slides in catalogue order, then the preview bitmap: 31 names. The fixture creates its
// sources from this list and the tests check the copies against it, so a new slide needs no change
// here.
std::vector<std::string> InstallFolderNames() {
    std::vector<std::string> names(zarp::SlideCatalogue.begin(), zarp::SlideCatalogue.end());
    names.push_back(zarp::PreviewBitmap);
    return names;
}

// The names as the show and the installer take them from the list that the
// build and the scripts read too: a.jpg to z.jpg, then za.jpg to zd.jpg.
TEST(SlideCatalogue, IsTheThirtyNamesInTheShowsOrder) {
    // Built from the letters instead of from the catalogue, 26 + 4 = 30 names. Comparing whole
    // vectors catches a missing or doubled name as well as a wrong order.
    std::vector<std::string> expected;
    for (char c = 'a'; c <= 'z'; ++c) expected.push_back(std::string(1, c) + ".jpg");
    for (char c = 'a'; c <= 'd'; ++c) expected.push_back(std::string("z") + c + ".jpg");
    EXPECT_EQ(std::vector<std::string>(zarp::SlideCatalogue.begin(), zarp::SlideCatalogue.end()), expected);
}

// Each test gets a fresh machine on which everything is ready for a successful installation; a
// test then spoils the one thing that it is about. The parameterized suites below derive from it
// and change the rights as well.
class Installer : public ::testing::Test {
protected:
    Machine m;

    void SetUp() override {
        // An administrator's process: a refused write is one that rights
        // cannot lift (the elevated restart has tests of its own).
        m.elevated = true;
        // The lower-case "exe" in this path is what makes the program act as the installer. The
        // folder is also the machine's current directory, so the sources prepared next are found
        // there.
        m.exePath = "C:\\TEMP\\Install.exe";
        m.WriteFile(m.exePath, RunningProgram);
        PrepareSources("C:\\TEMP\\");
    }

    // The 30 slides and the preview bitmap, each holding its own name.
    void PrepareSources(const std::string& folder) {
        // With its own name as content, a slide copied to the wrong name shows up as a mismatch,
        // such as "source b.jpg" read from a.jpg.
        for (const auto& name : InstallFolderNames()) m.WriteFile(folder + name, "source " + name);
    }

    std::string Read(const std::string& path) const {
        std::string bytes;
        return m.ReadHostFile(path, bytes) ? bytes : "<none>";
    }

    bool FolderExists(const std::string& path) const { return std::filesystem::is_directory(m.HostPath(path)); }

    // Runs the installer and presses its OK button with the keyboard.
    int Install(const std::string& arguments = "") {
        // The key has to be queued before Run, which returns only when the program has ended.
        // Counting from Now() instead of from zero lets a test install twice on one machine.
        // Checks of the open window are set for an earlier time, such as 50.
        m.KeyAt(m.Now() + 100, vcl::VK_RETURN);
        auto result = m.Run(arguments, program::ProcessMain);
        EXPECT_FALSE(result.stopped) << "the installer did not end";
        return result.exitCode;
    }

    // What the installer window wrote, in order (the last paint of each text).
    std::vector<TraceEntry> Texts() const {
        std::vector<TraceEntry> texts;
        for (const auto& e : m.trace)
            if (e.kind == TraceEntry::Text) texts.push_back(e);
        return texts;
    }
    // Searches the whole trace, including what earlier runs on the same machine painted. The
    // fragment must lie within a single painted text; one broken over two lines is not found.
    bool Shows(const std::string& fragment) const {
        return std::any_of(m.trace.begin(), m.trace.end(), [&](const TraceEntry& e) {
            return e.kind == TraceEntry::Text && e.text.find(fragment) != std::string::npos;
        });
    }

    // An absent entry is an empty optional, which compares unequal to every string, so tests can
    // compare the result directly with the expected file name.
    std::optional<std::string> SaverEntry() const { return m.ReadProfileString("boot", "SCRNSAVE.EXE", "system.ini"); }
};

// --------------------------------------------------------------- success

TEST_F(Installer, PreparedCurrentDirectoryInstallsEverythingAndSaysSo) {
    EXPECT_EQ(Install(), 0);
    for (const auto& name : InstallFolderNames()) EXPECT_EQ(Read(Installed + name), "source " + name);
    EXPECT_EQ(Read(SaverFile), RunningProgram);
    EXPECT_EQ(SaverEntry(), "zarp.scr");
    // 1 means that the installer switched the screen saver on; the field stays at -1 when the
    // installer leaves the setting alone, as the failure tests check.
    EXPECT_EQ(m.screenSaveActive, 1);

    const auto texts = Texts();
    // Without this the loop below would pass for a window that painted nothing.
    ASSERT_FALSE(texts.empty()) << "the window was painted";
    // Every text has to be the success message, so a stray failure line beside it fails the test
    // too.
    for (const auto& t : texts) {
        EXPECT_EQ(t.text, Success);
        EXPECT_EQ(t.x0, 60);
        EXPECT_EQ(t.y0, 30);
    }
}

TEST_F(Installer, WindowIsLaidOutAsDesigned) {
    // Runs while the window is open, before the Return key that Install() sets for 100. A failed
    // ASSERT inside leaves only this lambda; the run goes on and still ends by the key.
    m.At(50, [this] {
        auto* form = Installpas::Form2;
        ASSERT_NE(form, nullptr);
        for (const auto& w : m.Windows()) {
            if (w.handle != form->Handle()) continue;
            EXPECT_EQ(w.layout.caption, "Install");
            EXPECT_EQ(w.layout.border, vcl::Border::Single);
            EXPECT_EQ(w.layout.color, vcl::clWhite);
            EXPECT_EQ(w.clientRect.Width(), 317);
            EXPECT_EQ(w.clientRect.Height(), 89);
            // Uses the outer width, frame included, with integer division: a window 323 wide on
            // the 800 wide screen would start at (800 - 323) / 2 = 238.
            EXPECT_EQ(w.rect.Left, (800 - w.rect.Width()) / 2) << "centred";
            EXPECT_TRUE(w.visible);
        }
        const auto controls = m.Controls(form->Handle());
        ASSERT_EQ(controls.size(), 1u);
        EXPECT_EQ(controls[0].kind, vcl::ControlKind::Button);
        EXPECT_EQ(controls[0].bounds, vcl::Rect(122, 56, 197, 81));
        EXPECT_EQ(controls[0].text, "OK");
        // OK must hold the focus from the start, since Install() sends Return without first moving
        // to the button.
        EXPECT_EQ(m.Focused(), controls[0].handle);
    });
    EXPECT_EQ(Install(), 0);
}

TEST_F(Installer, SecondRunReplacesEverythingWithoutComplaint) {
    EXPECT_EQ(Install(), 0);
    // Only this source changes between the runs, so the new content in the install folder proves
    // that an existing copy is overwritten and not skipped.
    m.WriteFile("C:\\TEMP\\a.jpg", "a newer a.jpg");
    // Drops the first run's texts; otherwise its success message would satisfy the check after the
    // second run.
    m.trace.clear();
    EXPECT_EQ(Install(), 0);
    EXPECT_EQ(Read(std::string(Installed) + "a.jpg"), "a newer a.jpg");
    EXPECT_TRUE(Shows(Success));
    EXPECT_FALSE(Shows("failed"));
}

TEST_F(Installer, ClosingTheWindowEndsItLikeOk) {
    // Calls Run directly because Install() would queue a Return key, and the test could then not
    // tell which of the two ended the program.
    m.CloseAt(100);
    auto result = m.Run("", program::ProcessMain);
    EXPECT_FALSE(result.stopped);
    EXPECT_EQ(result.exitCode, 0);
}

// --------------------------------------------------------------- failures

TEST_F(Installer, MissingSlideIsNamedAndTheRestIsInstalled) {
    m.RemoveFile("C:\\TEMP\\za.jpg");
    // A copy from an earlier installation, to show that a missing source neither deletes nor
    // empties what is already in place.
    m.WriteFile(std::string(Installed) + "za.jpg", "an earlier za.jpg");
    EXPECT_EQ(Install(), 1) << "a failed installation ends with exit code 1";

    for (const auto& name : InstallFolderNames()) {
        if (name != "za.jpg") {
            EXPECT_EQ(Read(Installed + name), "source " + name);
        }
    }
    EXPECT_EQ(Read(std::string(Installed) + "za.jpg"), "an earlier za.jpg");
    EXPECT_EQ(Read(SaverFile), RunningProgram);
    EXPECT_EQ(SaverEntry(), "zarp.scr") << "the program is in place, so it is made the saver";
    EXPECT_EQ(m.screenSaveActive, 1);

    EXPECT_FALSE(Shows(Success));
    EXPECT_TRUE(Shows("The installation failed."));
    EXPECT_TRUE(Shows("Not found in the current folder:"));
    EXPECT_TRUE(Shows("  za.jpg"));
    // The exact list proves that nothing else is reported. Names stand below their headline,
    // indented by two blanks.
    EXPECT_EQ(Installpas::FailureLines(), (std::vector<std::string>{"Not found in the current folder:", "  za.jpg"}));
}

TEST_F(Installer, DifferentCurrentDirectoryListsEveryMissingSource) {
    // The new folder is empty, so all 31 sources are missing, while the program file still stands
    // in C:\TEMP.
    m.currentDirectory = "C:\\ELSEWHERE";
    m.CreateFolder(m.currentDirectory);
    EXPECT_EQ(Install(), 1) << "a failed installation ends with exit code 1";

    EXPECT_TRUE(FolderExists("C:\\WINDOWS\\zarp"));
    EXPECT_EQ(Read(SaverFile), RunningProgram) << "the program comes from where it runs, not from the current folder";
    EXPECT_EQ(SaverEntry(), "zarp.scr");
    EXPECT_EQ(m.screenSaveActive, 1);

    const auto lines = Installpas::FailureLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Not found in the current folder:");
    std::string listed;
    for (size_t i = 1; i < lines.size(); ++i) {
        EXPECT_LE(lines[i].size(), 60u) << "lines stay readable";
        listed += lines[i];
    }
    // The leading blank keeps a short name from matching inside a longer one: "a.jpg" occurs in
    // "za.jpg", but " a.jpg" does not.
    for (const auto& name : InstallFolderNames()) EXPECT_NE(listed.find(" " + name), std::string::npos) << name;
    EXPECT_TRUE(Shows("The installation failed."));
}

// A folder too long to be a current directory: Windows starts the
// installer elsewhere, so it takes its files from its own folder, a folder
// named in any script (Cyrillic, CJK, an emoji) whose path is too long
// for Windows' file calls without the long-path prefix.
TEST_F(Installer, FolderTooLongToBeCurrentGivesItsOwnFiles) {
    std::string folder = "C:";
    // Each level adds 42 UTF-16 units: the backslash, 4 + 1 + 2 + 1 + 2 + 1 for the words, the
    // emoji (a surrogate pair) and their blanks, and 30 for the x's. Seven levels make 294, beyond
    // the 260 of MAX_PATH, while each single folder name stays well below the limit of 255.
    for (int i = 0; i < 7; ++i) folder += "\\\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE \xE5\x86\x99\xE7\x9C\x9F \xF0\x9F\x98\x80 " + std::string(30, 'x');
    folder += "\\";
    m.exePath = folder + "Install.exe";
    m.WriteFile(m.exePath, RunningProgram);
    // "own" instead of "source" tells these files from those that SetUp put into C:\TEMP. Leaving
    // out za.jpg brings up the report, whose headline must then name the installer's folder and
    // not the current one.
    for (const auto& name : InstallFolderNames())
        if (name != "za.jpg") m.WriteFile(folder + name, "own " + name);
    m.currentDirectory = "C:\\WINDOWS";  // where Wine starts it instead

    EXPECT_EQ(Install(), 1) << "za.jpg is missing";
    for (const auto& name : InstallFolderNames())
        if (name != "za.jpg") EXPECT_EQ(Read(Installed + name), "own " + name);
    EXPECT_EQ(Read(SaverFile), RunningProgram);
    EXPECT_EQ(Installpas::FailureLines(), (std::vector<std::string>{"Not found in the installer's folder:", "  za.jpg"}));
}

TEST_F(Installer, UnwritableWindowsDirectoryFailsAndLeavesTheSystemAlone) {
    // An earlier saver entry, so that the test can tell "left as it was" from "never set".
    m.WriteFile("C:\\WINDOWS\\system.ini", "[boot]\nSCRNSAVE.EXE=old.scr\n");
    // Refuses the new zarp folder as well as the program file. As the process is already elevated,
    // no restart is tried and the report has no line about rights.
    m.unwritableFolders.insert("C:\\WINDOWS");
    EXPECT_EQ(Install(), 1) << "a failed installation ends with exit code 1";

    EXPECT_FALSE(FolderExists("C:\\WINDOWS\\zarp"));
    EXPECT_EQ(Read(SaverFile), "<none>");
    EXPECT_EQ(SaverEntry(), "old.scr");
    EXPECT_EQ(m.screenSaveActive, -1) << "not switched on";

    EXPECT_FALSE(Shows(Success));
    // The refused folder is reported once in place of its 31 files, and the program has a line of
    // its own because it goes into C:\WINDOWS itself.
    EXPECT_EQ(Installpas::FailureLines(),
              (std::vector<std::string>{"Could not write to the folder C:\\WINDOWS\\zarp.",
                                        "Could not copy the program to C:\\WINDOWS\\zarp.scr; the screen saver was "
                                        "left as it was."}));
}

TEST_F(Installer, ProgramFileNotInPlaceLeavesTheSaverEntryAsItWas) {
    m.WriteFile("C:\\WINDOWS\\system.ini", "[boot]\nSCRNSAVE.EXE=old.scr\n");
    // Only the program's copy fails this way: the Windows directory stays writable and all slides
    // arrive. The saver entry must depend on the program file alone, or system.ini would name a
    // saver that cannot be started.
    m.CreateFolder(SaverFile);  // a folder in the way of the program file
    EXPECT_EQ(Install(), 1) << "a failed installation ends with exit code 1";

    for (const auto& name : InstallFolderNames()) EXPECT_EQ(Read(Installed + name), "source " + name);
    EXPECT_EQ(SaverEntry(), "old.scr");
    EXPECT_EQ(m.screenSaveActive, -1);
    EXPECT_TRUE(Shows("Could not copy the program to C:\\WINDOWS\\zarp.scr"));
}

TEST_F(Installer, SaverEntryThatCannotBeWrittenIsReported) {
    // A folder of that name makes the entry fail after the slides and the program have been
    // copied, so this is the only line in the report.
    m.CreateFolder("C:\\WINDOWS\\system.ini");  // no file can be written there
    EXPECT_EQ(Install(), 1) << "a failed installation ends with exit code 1";
    EXPECT_EQ(Read(SaverFile), RunningProgram);
    EXPECT_EQ(Installpas::FailureLines(),
              std::vector<std::string>{"Could not name zarp.scr as the screen saver in system.ini."});
    EXPECT_FALSE(Shows(Success));
}

TEST_F(Installer, UnwritableInstallFolderIsNamedOnce) {
    m.CreateFolder("C:\\WINDOWS\\zarp");
    // The folder exists but refuses files, while C:\WINDOWS still accepts the program. All 31
    // copies fail, yet the folder is named once and no file is listed.
    m.unwritableFolders.insert("C:\\WINDOWS\\zarp");
    EXPECT_EQ(Install(), 1) << "a failed installation ends with exit code 1";
    EXPECT_EQ(Read(SaverFile), RunningProgram);
    EXPECT_EQ(Installpas::FailureLines(), std::vector<std::string>{"Could not write to the folder C:\\WINDOWS\\zarp."});
}

TEST_F(Installer, SingleUncopiedFileIsNamedWithItsFolder) {
    // The file exists but cannot be read, so it has to appear under "Could not copy" and not under
    // "Not found".
    m.unreadable.insert("C:\\TEMP\\cpl.bmp");
    EXPECT_EQ(Install(), 1) << "a failed installation ends with exit code 1";
    EXPECT_EQ(Installpas::FailureLines(),
              (std::vector<std::string>{"Could not copy into the folder C:\\WINDOWS\\zarp:", "  cpl.bmp"}));
}

// The report reads from the top: the headline, the list, then OK, all
// inside the window.
TEST_F(Installer, FailureReportReadsHeadlineListThenOkInsideTheWindow) {
    // An empty current folder gives the longest list of missing files, the hardest case for the
    // layout.
    m.currentDirectory = "C:\\ELSEWHERE";
    m.CreateFolder(m.currentDirectory);
    m.At(50, [this] {
        const auto* form = Installpas::Form2;
        ASSERT_NE(form, nullptr);
        for (const auto& w : m.Windows()) {
            if (w.handle != form->Handle()) continue;
            const auto texts = Texts();
            // Headline, introduction and at least one line of the list. It also guards the two
            // indexed reads that follow.
            ASSERT_GE(texts.size(), 3u);
            EXPECT_EQ(texts[0].text, "The installation failed.");
            EXPECT_EQ(texts[1].text, "What did not succeed is listed below.");
            int lowest = 0;
            // Takes a text's lower edge as 13 below its top and keeps the greatest: with a last
            // line at 200, OK must start below 213.
            for (const auto& t : texts) lowest = std::max(lowest, t.y0 + 13);
            const auto controls = m.Controls(form->Handle());
            ASSERT_EQ(controls.size(), 1u);
            const vcl::TRect ok = controls[0].bounds;
            EXPECT_GT(ok.Top, lowest) << "OK stands below the last line of the list";
            EXPECT_GE(ok.Left, 0);
            EXPECT_LE(ok.Right, w.clientRect.Width()) << "OK lies inside the window";
            EXPECT_LE(ok.Bottom, w.clientRect.Height()) << "OK lies inside the window";
            EXPECT_EQ(ok.Width(), 75);
            EXPECT_EQ(ok.Height(), 25);
            EXPECT_LE(w.rect.Width(), 800);
        }
    });
    EXPECT_EQ(Install(), 1) << "a failed installation ends with exit code 1";
}

TEST_F(Installer, PlantedInstallExeIsNotWhatGetsInstalled) {
    // The running program lies outside the current folder, where a different Install.exe waits.
    // The slides still come from C:\TEMP; only the program must come from its own path.
    m.exePath = "C:\\DOWNLOADS\\setup.exe";
    m.WriteFile(m.exePath, RunningProgram);
    m.WriteFile("C:\\TEMP\\Install.exe", "a planted program");
    EXPECT_EQ(Install(), 0);
    EXPECT_EQ(Read(SaverFile), RunningProgram);
    EXPECT_TRUE(Shows(Success));
}

// ------------------------------------------------------ when it runs at all

TEST_F(Installer, PathWithExeOnlyInMixedCaseRunsNoInstaller) {
    // The path holds "Exe" but no lower-case "exe": the test for the installer respects case.
    m.exePath = "C:\\TEMP\\Install.Exe";
    m.WriteFile(m.exePath, RunningProgram);
    // Run directly, as there is no window here that a Return key could close.
    auto result = m.Run("", program::ProcessMain);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(Installpas::Form2, nullptr);
    EXPECT_FALSE(FolderExists("C:\\WINDOWS\\zarp"));
    EXPECT_EQ(m.screenSaveActive, -1);
    EXPECT_TRUE(Texts().empty());
}

TEST_F(Installer, ExeAnywhereInThePathRunsTheInstaller) {
    // The match comes from the folder name "exec", not from the file's extension: the whole path
    // is searched.
    m.exePath = "C:\\exec\\zarp.scr";
    m.WriteFile(m.exePath, RunningProgram);
    EXPECT_EQ(Install(), 0);
    EXPECT_EQ(Read(SaverFile), RunningProgram);
    EXPECT_TRUE(Shows(Success));
}

TEST_F(Installer, InstallerRunsBesideAnotherInstanceThenStopsAtTheGuard) {
    // Stands for a running instance. The installer comes before the check for it, so the
    // installation succeeds and only the settings dialog that /c asks for is held back.
    m.PlantSemaphore(zarp::InstanceSemaphoreName);
    EXPECT_EQ(Install("/c"), 0);
    EXPECT_TRUE(Shows(Success));
    // The dialog stores its values under this key when it is activated, as the next test shows, so
    // a missing key means that it never opened.
    EXPECT_FALSE(m.KeyExists("Software\\zarp")) << "no dialog beside the other instance";
}

// After the installer the mode that the arguments ask for runs as usual.
TEST_F(Installer, InstallerWithArgumentsGoesOnToTheChosenMode) {
    // The times build on each other: Return closes the installer at 100, the dialog is examined at
    // 150, typing starts at 160, the tabs follow from 170 to 174 and Return presses the dialog's
    // OK at 190.
    m.At(150, [this] {
        ASSERT_NE(Settings::Form3, nullptr);
        EXPECT_EQ(m.ActiveWindow(), Settings::Form3->Handle());
        for (const auto& w : m.Windows()) {
            // The installer's form still exists at this point and has a handle; it is only hidden.
            if (w.handle == Installpas::Form2->Handle()) {
                EXPECT_FALSE(w.visible) << "the installer's window is gone";
            }
        }
        EXPECT_EQ(m.GetDword("Software\\zarp", "delay"), 10) << "the dialog was activated";
    });
    // The tab moves the focus first; the digits then replace the 10 in the field instead of
    // joining it, as the 45 stored at the end shows.
    m.TypeAt(160, "\t45");
    for (int at = 170; at < 175; ++at) m.KeyAt(at, vcl::VK_TAB);  // through the pictures' and monitors' rows to OK
    m.KeyAt(190, vcl::VK_RETURN);
    EXPECT_EQ(Install("/c"), 0);
    EXPECT_EQ(Read(SaverFile), RunningProgram);
    EXPECT_EQ(m.GetDword("Software\\zarp", "delay"), 45);
    EXPECT_EQ(m.GetDword("Software\\zarp", "scaling"), 100);
}

// ------------------------------------------- rights for the Windows directory

// What the user's answer and the elevated run give, and what the installer
// then shows and ends with.
struct ElevationCase {
    // Becomes part of the test's name, so it must be unique in the table and consist of letters,
    // digits or underscores.
    const char* name;
    bool elevated;              // the installer's own process
    bool windowsRefusesWrites;  // C:\WINDOWS refuses the installer's own writes
    bool slideMissing;          // za.jpg is not in the current folder
    std::optional<vcl::ElevatedRun> answer;  // the elevated start's outcome, when one is asked for
    size_t requests;            // elevated starts asked for
    int exitCode;
    std::vector<std::string> lines;  // what the window lists; none: success
};

// The second value is the elevated run's exit code and counts only for Finished; the text counts
// only for NotStarted, where the report quotes it.
const vcl::ElevatedRun Succeeds{vcl::ElevatedRun::Finished, 0, ""};
const vcl::ElevatedRun FailsToo{vcl::ElevatedRun::Finished, 1, ""};
const vcl::ElevatedRun Declined{vcl::ElevatedRun::Declined, 0, ""};
const vcl::ElevatedRun NotStarted{vcl::ElevatedRun::NotStarted, 0, "The file cannot be accessed by the system."};

// Has to stand above the table, which copies it while it is initialized; objects in one source
// file are initialized in the order of their definitions.
const std::vector<std::string> RefusedLines = {
    "Could not write to the folder C:\\WINDOWS\\zarp.",
    "Could not copy the program to C:\\WINDOWS\\zarp.scr; the screen saver was left as it was."};

// Takes the list by value, so the shared RefusedLines stays unchanged for the other rows.
std::vector<std::string> With(std::vector<std::string> lines, const std::string& more) {
    lines.push_back(more);
    return lines;
}

// An elevated run that finished replaces the refused-write lines, since its outcome is what
// counts; a missing slide stays listed. If no such run took place, the refused lines remain,
// followed by the reason where rights were asked for.
const ElevationCase kElevationCases[] = {
    {"RefusedWriteRestartsElevatedOnceAndTakesItsSuccess", false, true, false, Succeeds, 1, 0, {}},
    {"RefusedWriteAndFailedElevatedRunIsAFailure", false, true, false, FailsToo, 1, 1,
     {"The installation with an administrator's rights failed as well (exit code 1)."}},
    {"MissingSlideStaysNamedAfterTheElevatedRunFailed", false, true, true, FailsToo, 1, 1,
     {"Not found in the current folder:", "  za.jpg",
      "The installation with an administrator's rights failed as well (exit code 1)."}},
    {"DeclinedPromptIsListedWithItsReason", false, true, false, Declined, 1, 1,
     With(RefusedLines, "Writing into C:\\WINDOWS needs an administrator's rights, and they were not given.")},
    {"ElevationThatCannotStartIsListedWithTheSystemsWords", false, true, false, NotStarted, 1, 1,
     With(RefusedLines, "Could not start the installation with an administrator's rights: "
                        "The file cannot be accessed by the system.")},
    {"AlreadyElevatedNeverRestarts", true, true, false, std::nullopt, 0, 1, RefusedLines},
    {"MissingSlideAloneNeedsNoRights", false, false, true, std::nullopt, 0, 1,
     {"Not found in the current folder:", "  za.jpg"}},
    {"WritableWindowsDirectoryNeedsNoRights", false, false, false, std::nullopt, 0, 0, {}},
};

class Elevation : public Installer, public ::testing::WithParamInterface<ElevationCase> {};

TEST_P(Elevation, RestartsOnlyForRefusedWritesAndReportsWhatCameOfIt) {
    const ElevationCase& c = GetParam();
    // Overrides the elevated process that SetUp prepared; it has to be set before Install() starts
    // the program.
    m.elevated = c.elevated;
    if (c.windowsRefusesWrites) m.unwritableFolders.insert("C:\\WINDOWS");
    if (c.slideMissing) m.RemoveFile("C:\\TEMP\\za.jpg");
    m.elevation = [&](const Machine::ElevationRequest&) {
        // A row without an answer expects no request. Should one come all the same, it gets a
        // harmless reply and the count below reports the mistake.
        return c.answer.value_or(vcl::ElevatedRun{vcl::ElevatedRun::NotStarted, 0, "not expected"});
    };
    EXPECT_EQ(Install(), c.exitCode);
    ASSERT_EQ(m.elevationRequests.size(), c.requests);
    // Does nothing in the rows that expect no request; the count just checked keeps that from
    // hiding a missing one.
    for (const auto& request : m.elevationRequests) {
        EXPECT_EQ(request.program, m.exePath) << "the same program";
        EXPECT_EQ(request.parameters, Installpas::ElevatedArgument);
        EXPECT_EQ(request.currentDirectory, "C:\\TEMP") << "in the same current folder";
    }
    EXPECT_EQ(Installpas::FailureLines(), c.lines);
    // An empty list in the table stands for success, so exactly one of the two messages must
    // appear in each row.
    EXPECT_EQ(Shows(Success), c.lines.empty());
    EXPECT_EQ(Shows("The installation failed."), !c.lines.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, Elevation, ::testing::ValuesIn(kElevationCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The elevated start installs as the window would, shows nothing, asks
// for no further rights and tells the outcome by its exit code alone.
struct ElevatedStartCase {
    const char* name;
    bool slideMissing;
    bool windowsRefusesWrites;
    int exitCode;
};

// Success and both kinds of failure, told apart by the exit code alone: 0 or 1, whatever the
// cause.
const ElevatedStartCase kElevatedStarts[] = {
    {"InstallsEverythingAndEndsWithZero", false, false, 0},
    {"MissingSlideEndsWithOne", true, false, 1},
    {"RefusedWritesEndWithOneAndNeverAskAgain", false, true, 1},
};

class ElevatedStart : public Installer, public ::testing::WithParamInterface<ElevatedStartCase> {};

TEST_P(ElevatedStart, InstallsWithoutAWindowAndEndsWithTheOutcome) {
    const ElevatedStartCase& c = GetParam();
    m.elevated = false;  // as where rights cannot be raised: it must not ask again
    if (c.slideMissing) m.RemoveFile("C:\\TEMP\\za.jpg");
    if (c.windowsRefusesWrites) m.unwritableFolders.insert("C:\\WINDOWS");
    // No key is queued: a window waiting for OK would keep the program from ending, which the next
    // check would notice.
    const auto result = m.Run(Installpas::ElevatedArgument, program::ProcessMain);
    EXPECT_FALSE(result.stopped);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_TRUE(m.Windows().empty()) << "no window to close";
    EXPECT_TRUE(m.boxes.empty()) << "no report to close";
    EXPECT_TRUE(m.elevationRequests.empty());
    // With writes refused there is nothing in place to read; the checks above are all that apply
    // to that row.
    if (c.windowsRefusesWrites) return;
    EXPECT_EQ(Read(SaverFile), RunningProgram);
    // a.jpg is present in both remaining rows, so this holds even where za.jpg is missing and the
    // exit code is 1.
    EXPECT_EQ(Read(std::string(Installed) + "a.jpg"), "source a.jpg");
    EXPECT_EQ(SaverEntry(), "zarp.scr");
    EXPECT_EQ(m.screenSaveActive, 1);
}

INSTANTIATE_TEST_SUITE_P(Table, ElevatedStart, ::testing::ValuesIn(kElevatedStarts),
                         [](const auto& info) { return std::string(info.param.name); });

// Only the installer's own start takes the argument so: the saver file
// started with it shows no mode and installs nothing.
TEST(ElevatedArgument, ChoosesNoModeOfTheSaver) {
    // A plain machine without the fixture's "exe" path or its sources, so the program starts as
    // the saver.
    Machine m;
    m.WriteFile(m.exePath, RunningProgram);
    const auto result = m.Run(Installpas::ElevatedArgument, program::ProcessMain);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(m.Windows().empty());
    // An installation creates this folder even when it finds no slide at all, so its absence shows
    // that none was attempted.
    EXPECT_FALSE(std::filesystem::exists(m.HostPath("C:\\WINDOWS\\zarp")));
}

}  // namespace
