/*
 * Starts the process and picks what it runs. ProcessMain sets the units' state and then hands
 * ProgramBlock to the runtime, which settles in turn whether this is the installer, whether
 * another instance lives, and which mode the first argument asks for. The folders are fetched
 * before all that, since the preview painter is given them.
 */
#include "zarp/program.h"

#include "rtl/SysUtils.h"
#include "vcl/Forms.h"
#include "vcl/System.h"
#include "zarp/Installpas.h"
#include "zarp/Preview.h"
#include "zarp/Settings.h"
#include "zarp/saver.h"

namespace program {

char WindowsDirectory[zarp::WindowsDirectorySize];
std::string FolderSuffix;
Windows::HANDLE InstanceSemaphore = 0;

namespace {

// Pos gives 0 when nothing is found; wholly upper or lower case matches, "Exe" does not.
bool IsInstallerPath() {
    return rtl::Pos("EXE", vcl::Application->InstallerTestText()) > 0 ||
           rtl::Pos("exe", vcl::Application->InstallerTestText()) > 0;
}

std::string FirstArgument() { return rtl::UpperCase(vcl::ParamStr(1)); }

// Another live instance holds the semaphore: this start ends here.
bool AnotherInstanceAlive() {
    // Creation gives a handle even when the name is taken, so only the last error, read at once,
    // tells. The first instance keeps its handle open, which keeps the name in existence.
    InstanceSemaphore = Windows::CreateSemaphoreA(nullptr, 0, 1, zarp::InstanceSemaphoreName);
    if (static_cast<int32_t>(InstanceSemaphore) > 0 && Windows::GetLastError() == Windows::ERROR_ALREADY_EXISTS) {
        Windows::CloseHandle(InstanceSemaphore);
        return true;
    }
    return false;
}

void Initialization() {
    for (char& c : WindowsDirectory) c = '\0';
    FolderSuffix.clear();
    InstanceSemaphore = 0;
    PreviewInitialization();
}

}  // namespace

void ProgramBlock() {
    zarp::FetchWindowsDirectory(WindowsDirectory);
    FolderSuffix = zarp::FolderText();

    if (IsInstallerPath()) {
        // The installer's own start with an administrator's rights has no
        // window and ends with the installation's outcome.
        if (Installpas::IsElevatedStart()) vcl::Halt(Installpas::InstallWithoutWindow());
        vcl::Application->Initialize();
        vcl::Application->CreateForm(Installpas::Form2);
        vcl::Application->Run();
    }

    if (AnotherInstanceAlive()) vcl::Halt(Installpas::ExitCode());

    // "/S" and "/P" must be the whole argument; "/C" may stand anywhere in it, so "/c:1234" opens
    // the settings too.
    if (vcl::ParamCount() > 0 && FirstArgument() == "/S") {
        vcl::Application->CreateForm(saver::Form1);
        vcl::Application->Run();
    } else if (vcl::ParamCount() > 0 && rtl::Pos("/C", FirstArgument()) > 0) {
        vcl::Application->CreateForm(Settings::Form3);
        vcl::Application->Run();
    } else if (vcl::ParamCount() > 0 && FirstArgument() == "/P") {
        PreviewPainter(WindowsDirectory, FolderSuffix);
    }
    vcl::Halt(Installpas::ExitCode());
}

void ProcessMain() {
    vcl::InitApplication();
    saver::Initialization();
    Installpas::Initialization();
    Settings::Initialization();
    Initialization();
    vcl::RunProgram(ProgramBlock);
}

}  // namespace program
