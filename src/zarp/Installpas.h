// The installer window: puts the pictures and the program in place, makes
// the program the active screen saver, and tells whether all of it worked.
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
    std::vector<std::string> missingSources;  // names not found in the current directory
    std::vector<std::string> uncopiedFiles;   // names found but not copied into the install folder
    int filesCopied = 0;                      // copies into the install folder that succeeded
    std::vector<std::string> problems;        // the program file and the system entries, as sentences
    bool Succeeded() const { return missingSources.empty() && uncopiedFiles.empty() && problems.empty(); }
};
extern InstallOutcome Outcome;

// The list of what failed, as the window shows it, one text per line.
std::vector<std::string> FailureLines();

// Unit start-up: every variable empty.
void Initialization();

}  // namespace Installpas
