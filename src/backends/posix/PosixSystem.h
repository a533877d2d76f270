// The system's services on Linux: the process, files with the program's
// data files found as XDG data files are, the user's data home standing in
// for the Windows directory, the settings file, the instance marker and
// work on threads of its own. A windowing backend adds only the windowing.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "vcl/SystemServices.h"

namespace posix {

class PosixSystem : public vcl::SystemServices {
public:
    // The arguments as the program's units are to see them, its own name
    // first; argv0 as the program was started, to find its executable.
    PosixSystem(std::vector<std::string> arguments, const char* argv0);
    ~PosixSystem() override;
    PosixSystem(const PosixSystem&) = delete;
    PosixSystem& operator=(const PosixSystem&) = delete;

    // Instances keep apart by scope as well as by user: the windowing's
    // session and host window (an X display, an XScreenSaver window).
    void SetInstanceScope(std::string scope) { scope_ = std::move(scope); }

    // ---- the process
    rtl::CommandLine Parameters() override { return rtl::CommandLine(arguments_); }
    std::string ModuleFileName() override { return moduleFileName_; }
    uintptr_t ModuleBase() override;
    [[noreturn]] void ExitProcess(int code) override;
    char PathDelimiter() override { return '/'; }
    // The file name only: hosts start their programs from folders of their
    // own, such as /usr/libexec/xscreensaver, whose names hold "exe".
    std::string InstallerTestText() override;

    // ---- the instance marker
    vcl::HANDLE CreateSemaphore(const std::string& name, bool& alreadyExists) override;
    void CloseHandle(vcl::HANDLE handle) override;

    // ---- files
    std::string WindowsDirectory() override;
    std::string ReadablePath(const std::string& path) override;
    bool ReadFile(const std::string& path, std::string& bytes) override;
    bool FileExists(const std::string& path) override;
    bool CreateDirectory(const std::string& path) override;
    bool CopyFile(const std::string& from, const std::string& to, bool failIfExists) override;
    bool WriteProfileString(const std::string&, const std::string&, const std::string&, const std::string&) override {
        return true;  // there is no system.ini to name the saver in
    }
    bool SetScreenSaveActive(bool) override { return true; }  // nor a system switch

    // ---- settings store
    bool RegOpenKey(const std::string& key, bool canCreate, vcl::HANDLE& hkey) override;
    bool RegQueryValue(vcl::HANDLE hkey, const std::string& name, uint32_t& type, std::string& data) override;
    bool RegSetValue(vcl::HANDLE hkey, const std::string& name, uint32_t type, const std::string& data) override;
    bool RegDeleteValue(vcl::HANDLE hkey, const std::string& name) override;
    void RegCloseKey(vcl::HANDLE hkey) override;

    // ---- a folder of pictures and the show's own state (Folders.h)
    bool ListFolder(const std::string& folder, vcl::FileIdentity& identity,
                    std::vector<vcl::FolderEntry>& entries) override;
    std::string CacheFolder() override;
    vcl::HANDLE LockFile(const std::string& path) override;
    void UnlockFile(vcl::HANDLE lock) override;
    bool ReadFilePart(const std::string& path, uint64_t offset, size_t maxBytes, std::string& bytes) override;
    bool AppendToFile(const std::string& path, const std::string& bytes) override;
    bool ReplaceFile(const std::string& path, const std::string& bytes) override;
    uint64_t Random() override;
    void Note(const std::string& line) override;  // "zarp: " and the line on standard error

    // ---- work off the GUI thread
    std::unique_ptr<vcl::BackgroundWork> RunInBackground(std::function<void()> work) override;
    std::unique_ptr<vcl::BackgroundWork> RunAbandonable(std::function<void()> work) override;
    std::unique_ptr<vcl::BackgroundWork> RunAbandonableBelow(std::function<void()> work) override;

private:
    vcl::HANDLE NewHandle() { return ++handleCounter_; }

    std::vector<std::string> arguments_;
    std::string moduleFileName_;
    std::string scope_;
    vcl::HANDLE handleCounter_ = 0;
    std::map<vcl::HANDLE, int> semaphores_;    // handle -> socket (-1: held by another process)
    std::map<vcl::HANDLE, std::string> keys_;  // settings key handles -> section
};

// The name of the instance marker: per user and scope, so that separate
// sessions (and tests on separate displays) keep apart.
std::string MarkerName(const std::string& name, unsigned user, const std::string& scope);

}  // namespace posix
