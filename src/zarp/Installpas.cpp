#include "zarp/Installpas.h"

#include <algorithm>

#include "vcl/System.h"
#include "vcl/Windows.h"
#include "zarp/FormParts.h"

namespace Installpas {

TForm2* Form2 = nullptr;
char WindowsDirectory[zarp::WindowsDirectorySize];
std::string FolderSuffix;
InstallOutcome Outcome;

namespace {

const char* const SuccessText = "Saver has been successfully installed";

// Layout of the failure report, designed at 96 pixels per inch: the
// headline, the list, and the OK button below them. The window grows to
// fit the list.
constexpr int TextLeft = 12;
constexpr int HeadlineTop = 12;
constexpr int LineSpacing = 18;
constexpr int ListTop = 54;
constexpr int ButtonGap = 8;     // between the last line and the button
constexpr int BottomMargin = 12;
constexpr int CharWidth = 6;     // an average character of the form's font
constexpr size_t WrapColumn = 60;

std::string WindowsFolder() { return zarp::BufferText(WindowsDirectory); }
std::string InstallFolder() { return WindowsFolder() + FolderSuffix; }
std::string SaverFile() { return WindowsFolder() + zarp::SaverFileSuffix(); }

// The files come from the current directory, by their bare names; but a
// program whose own folder is too long to be a current directory was
// started in another by the system, and takes them from its own folder.
std::string SourceFolder() {
    const std::string own = vcl::ExtractFilePath(vcl::Application->ExeName());
    return vcl::services().FolderCanBeCurrent(own) ? "" : own;
}

void CopyIntoInstallFolder(const std::string& name) {
    if (Windows::CopyFileA((Outcome.sourceFolder + name).c_str(), (InstallFolder() + name).c_str(), FALSE)) {
        ++Outcome.filesCopied;
        return;
    }
    if (Windows::GetLastError() == Windows::ERROR_FILE_NOT_FOUND) {
        Outcome.missingSources.push_back(name);
        return;
    }
    Outcome.uncopiedFiles.push_back(name);
    Outcome.writeRefused = true;
}

// The installed program must be the one the user started, whatever else
// lies in the current directory.
bool CopyProgram() {
    std::string running = vcl::Application->ExeName();
    if (Windows::CopyFileA(running.c_str(), SaverFile().c_str(), FALSE)) return true;
    Outcome.problems.push_back("Could not copy the program to " + SaverFile() +
                               "; the screen saver was left as it was.");
    Outcome.writeRefused = true;
    return false;
}

void MakeActiveScreenSaver() {
    if (!Windows::WritePrivateProfileStringA("boot", "SCRNSAVE.EXE", zarp::SaverFileName, "system.ini")) {
        Outcome.problems.push_back(std::string("Could not name ") + zarp::SaverFileName +
                                   " as the screen saver in system.ini.");
        Outcome.writeRefused = true;
    }
    if (!Windows::SystemParametersInfoA(Windows::SPI_SETSCREENSAVEACTIVE, 1, nullptr, Windows::SPIF_UPDATEINIFILE))
        Outcome.problems.push_back("Could not switch the screen saver on.");
}

// Every step that can succeed is carried out; each one's failure is noted.
void Install() {
    zarp::FetchWindowsDirectory(WindowsDirectory);
    FolderSuffix = zarp::FolderText();
    Outcome = InstallOutcome{};
    Outcome.sourceFolder = SourceFolder();
    // Every path would lie at the file system's root.
    if (!zarp::WindowsDirectoryFits()) {
        Outcome.problems.push_back(zarp::WindowsDirectoryTooLong() + ".");
        return;
    }

    // An existing folder refuses to be created again; whether the folder is
    // usable shows in the copies into it.
    Windows::CreateDirectoryA((WindowsFolder() + zarp::FolderName()).c_str(), nullptr);
    for (const char* slide : zarp::SlideCatalogue) CopyIntoInstallFolder(slide);
    CopyIntoInstallFolder(zarp::PreviewBitmap);
    if (CopyProgram()) MakeActiveScreenSaver();
}

// The installation once more, with an administrator's rights; its outcome
// takes the place of this one's. It reports by its exit code alone, so of
// a failure only what this run saw for itself (the missing files, which
// are missing for it too) can be named.
void InstallElevated() {
    const vcl::ElevatedRun run = vcl::services().RunElevated(ElevatedArgument);
    switch (run.result) {
        case vcl::ElevatedRun::Finished:
            if (run.exitCode == 0) {
                Outcome = InstallOutcome{};
                return;
            }
            Outcome.uncopiedFiles.clear();
            Outcome.problems = {"The installation with an administrator's rights failed as well (exit code " +
                                std::to_string(run.exitCode) + ")."};
            return;
        case vcl::ElevatedRun::Declined:
            Outcome.problems.push_back("Writing into " + WindowsFolder() +
                                       " needs an administrator's rights, and they were not given.");
            return;
        case vcl::ElevatedRun::NotStarted:
            Outcome.problems.push_back("Could not start the installation with an administrator's rights: " +
                                       run.reason);
            return;
    }
}

// The head on a line of its own, then the items, comma-separated and
// indented, broken between items into lines of at most WrapColumn characters.
std::vector<std::string> WrapList(const std::string& head, const std::vector<std::string>& items) {
    const std::string indent = "  ";
    std::vector<std::string> lines{head};
    std::string line;
    for (size_t i = 0; i < items.size(); ++i) {
        std::string item = items[i] + (i + 1 < items.size() ? "," : "");
        if (!line.empty() && indent.size() + line.size() + 1 + item.size() > WrapColumn) {
            lines.push_back(indent + line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + item;
    }
    if (!line.empty()) lines.push_back(indent + line);
    return lines;
}

void Append(std::vector<std::string>& lines, const std::vector<std::string>& more) {
    lines.insert(lines.end(), more.begin(), more.end());
}

std::vector<std::string> Headline() { return {"The installation failed.", "What did not succeed is listed below."}; }

// Grows the client area from its design size to hold the report, within
// the screen, and puts the OK button below the list.
void FitReport(TForm2& form) {
    size_t longest = 0;
    for (const auto& line : Headline()) longest = std::max(longest, line.size());
    auto list = FailureLines();
    for (const auto& line : list) longest = std::max(longest, line.size());
    const int buttonTop = ListTop + int(list.size()) * LineSpacing + ButtonGap;
    const int clientWidth = std::max(form.ClientWidth, form.ScaleValue(TextLeft * 2 + int(longest) * CharWidth));
    const int clientHeight = form.ScaleValue(buttonTop + 25 + BottomMargin);
    vcl::TButton& ok = *form.Button1;
    ok.SetBounds((clientWidth - ok.Width()) / 2, form.ScaleValue(buttonTop), ok.Width(), ok.Height());
    int frameWidth = form.Width() - form.ClientWidth, frameHeight = form.Height() - form.ClientHeight;
    form.SetWidth(std::min(clientWidth + frameWidth, Windows::GetSystemMetrics(Windows::SM_CXSCREEN)));
    form.SetHeight(std::min(clientHeight + frameHeight, Windows::GetSystemMetrics(Windows::SM_CYSCREEN)));
}

}  // namespace

std::vector<std::string> FailureLines() {
    std::vector<std::string> lines;
    if (!Outcome.missingSources.empty())
        Append(lines, WrapList(Outcome.sourceFolder.empty() ? "Not found in the current folder:"
                                                            : "Not found in the installer's folder:",
                               Outcome.missingSources));
    if (!Outcome.uncopiedFiles.empty()) {
        // Nothing at all went in: the folder itself could not be made or
        // written, which says it better than every name would.
        if (Outcome.filesCopied == 0)
            lines.push_back("Could not write to the folder " + WindowsFolder() + zarp::FolderName() + ".");
        else
            Append(lines, WrapList("Could not copy into the folder " + WindowsFolder() + zarp::FolderName() + ":",
                                   Outcome.uncopiedFiles));
    }
    Append(lines, Outcome.problems);
    return lines;
}

bool IsElevatedStart() { return vcl::ParamCount() > 0 && vcl::ParamStr(1) == ElevatedArgument; }

int InstallWithoutWindow() {
    Install();
    return ExitCode();
}

int ExitCode() { return Outcome.Succeeded() ? 0 : 1; }

TForm2::TForm2(vcl::TApplication* owner) : TForm(owner) {
    Caption = "Install";
    ClientWidth = 317;
    ClientHeight = 89;
    BorderStyle = vcl::bsSingle;
    SetColor(vcl::clWhite);
    Position = vcl::poScreenCenter;
    DesignLeft = 205;
    DesignTop = 153;
    Font = vcl::TFont{"MS Sans Serif", -11, vcl::clWindowText};

    Button1 = zarp::AddOkButton(*this, 122, 56, [this](vcl::TObject* s) { Button1Click(s); });

    OnCreate = [this](vcl::TObject* s) { FormCreate(s); };
    OnPaint = [this](vcl::TObject* s) { FormPaint(s); };
}

void TForm2::FormCreate(vcl::TObject*) {
    Install();
    // Only the refusals that rights can lift call for them, and only once:
    // the elevated start never asks again.
    if (Outcome.writeRefused && !vcl::services().IsElevated()) InstallElevated();
    if (!Outcome.Succeeded()) FitReport(*this);
    // Besides the window's list, a folder that cannot be used at all is
    // reported as a failing handler is: the report window and its log.
    zarp::RequireWindowsDirectoryFits();
}

void TForm2::FormPaint(vcl::TObject*) {
    vcl::TCanvas& canvas = Canvas();
    canvas.Font = Font;
    if (Outcome.Succeeded()) {
        canvas.TextOut(ScaleValue(60), ScaleValue(30), SuccessText);
        return;
    }
    int y = HeadlineTop;
    for (const auto& line : Headline()) {
        canvas.TextOut(ScaleValue(TextLeft), ScaleValue(y), line);
        y += LineSpacing;
    }
    y = ListTop;
    for (const auto& line : FailureLines()) {
        canvas.TextOut(ScaleValue(TextLeft), ScaleValue(y), line);
        y += LineSpacing;
    }
}

void TForm2::Button1Click(vcl::TObject*) { vcl::Application->Terminate(); }

void Initialization() {
    Form2 = nullptr;
    for (char& c : WindowsDirectory) c = '\0';
    FolderSuffix.clear();
    Outcome = InstallOutcome{};
}

}  // namespace Installpas
