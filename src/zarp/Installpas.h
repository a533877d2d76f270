// The installer window: puts the pictures and the program in place, makes
// the program the active screen saver, and tells whether all of it worked.
// When the Windows directory refuses its writes and the process lacks an
// administrator's rights, it runs the installation once more with them,
// the system asking the user first, and tells that run's outcome.
#pragma once

#include <string>
#include <vector>

#include "vcl/Forms.h"
#include "zarp/Locations.h"

namespace Installpas {

class TForm2 : public vcl::TForm {
public:
    explicit TForm2(vcl::TApplication* owner);

    vcl::TButton* Button1;

    void FormCreate(vcl::TObject* sender);
    void Button1Click(vcl::TObject* sender);
    void FormPaint(vcl::TObject* sender);
};

extern TForm2* Form2;

// The unit's own copies of the shared locations.
extern char WindowsDirectory[zarp::WindowsDirectorySize];
extern std::string FolderSuffix;

// What the installation could not do.
struct InstallOutcome {
    std::string sourceFolder;                 // where the files come from: "" for the current directory
    std::vector<std::string> missingSources;  // names not found there
    std::vector<std::string> uncopiedFiles;   // names found but not copied into the install folder
    int filesCopied = 0;                      // copies into the install folder that succeeded
    std::vector<std::string> problems;        // the program file and the system entries, as sentences
    bool writeRefused = false;                // the Windows directory refused a write
    bool Succeeded() const { return missingSources.empty() && uncopiedFiles.empty() && problems.empty(); }
};
extern InstallOutcome Outcome;

// The list of what failed, as the window shows it, one text per line.
std::vector<std::string> FailureLines();

// The argument of the installer's start with an administrator's rights:
// that start installs without a window and tells the outcome by its exit
// code alone.
constexpr const char* ElevatedArgument = "/elevated";
// This start is that one.
bool IsElevatedStart();
// Installs without a window; returns the exit code.
int InstallWithoutWindow();

// The process's exit code after the installer: 1 when an installation ran
// and failed, else 0.
int ExitCode();

// Unit start-up: every variable empty.
void Initialization();

}  // namespace Installpas
