// The system's services to the layers above: the process, rights, files,
// the settings store, the instance marker and work off the GUI thread.
// Windowing (vcl/Windowing.h) is the other half of a platform; vcl/Platform.h
// puts the two in place.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rtl/SysUtils.h"
#include "vcl/RegistryValues.h"

namespace vcl {

using HANDLE = intptr_t;  // a kernel object; 0 = none

// What became of a start of this program with an administrator's rights.
struct ElevatedRun {
    enum Result { Finished, Declined, NotStarted } result = NotStarted;
    uint32_t exitCode = 0;  // Finished: the program's exit code
    std::string reason;     // NotStarted: why, in the system's words
};

// Work handed off the GUI thread. Wait returns once the work has run;
// dropping the handle waits too, or drops work that never started (but see
// RunAbandonable).
class BackgroundWork {
public:
    virtual ~BackgroundWork() = default;
    virtual void Wait() = 0;
    // Waits at most ms; whether the work has run. Work that runs where it
    // is waited for runs now, whatever ms.
    virtual bool WaitFor(uint32_t /*ms*/) {
        Wait();
        return true;
    }
};

// An entry of a folder as ListFolder gives it. A link counts as what it
// leads to; one that leads nowhere is Other.
struct FolderEntry {
    enum Kind { File, Folder, Other };
    std::string name;  // UTF-8
    Kind kind = Other;
    bool hidden = false;  // a leading dot on Linux, the hidden attribute on Windows
};

// Which folder a path reaches, however it was reached (links, mounts,
// junctions): device and inode on Linux, volume serial and file index on
// Windows.
struct FileIdentity {
    uint64_t volume = 0, index = 0;
    bool operator==(const FileIdentity&) const = default;
    auto operator<=>(const FileIdentity&) const = default;
};

class SystemServices {
public:
    virtual ~SystemServices() = default;

    // --- the process
    // The parameters as the units see them (ParamStr, ParamCount): a
    // Windows command line split by its rules, a POSIX program's arguments
    // as it received them.
    virtual rtl::CommandLine Parameters() = 0;
    virtual std::string ModuleFileName() = 0;  // full path of the executable
    virtual uintptr_t ModuleBase() = 0;        // load address, for reports
    // Ends the process without static destructors (the last step of Halt,
    // after Windowing::HandBack).
    [[noreturn]] virtual void ExitProcess(int code) = 0;
    virtual char PathDelimiter() = 0;  // '\\' or '/'
    // The text the installer test searches: the executable's whole path
    // where the screen-saver machinery starts programs by a path of the
    // user's choosing; a platform whose hosts keep their programs in
    // folders of their own (whose names may hold "exe") gives less.
    virtual std::string InstallerTestText() { return ModuleFileName(); }

    // --- rights
    // Whether the process holds the administrator's rights that the user
    // could give it; a platform without such a step says true.
    virtual bool IsElevated();
    // Starts this program again with an administrator's rights, the system
    // asking the user first, with these parameters, in the same current
    // directory, and waits for it to end.
    virtual ElevatedRun RunElevated(const std::string& parameters);

    // --- the instance marker
    // A named marker of a live instance. Sets alreadyExists when another
    // process holds one of that name; 0 when none could be made.
    virtual HANDLE CreateSemaphore(const std::string& name, bool& alreadyExists) = 0;
    virtual void CloseHandle(HANDLE handle) = 0;

    // --- files (bare names are resolved against the current directory)
    virtual std::string WindowsDirectory() = 0;
    // Whether the system could have started a process in folder: false
    // where the folder's path is too long to be a current directory.
    virtual bool FolderCanBeCurrent(const std::string& /*folder*/) { return true; }
    // The file that a read of path reads: path itself, unless the platform
    // looks for the program's data files in more than one folder.
    virtual std::string ReadablePath(const std::string& path) { return path; }
    virtual bool ReadFile(const std::string& path, std::string& bytes) = 0;
    virtual bool FileExists(const std::string& path) = 0;
    virtual bool CreateDirectory(const std::string& path) = 0;
    virtual bool CopyFile(const std::string& from, const std::string& to, bool failIfExists) = 0;
    // "system.ini"-style profile entry; false when it could not be written.
    virtual bool WriteProfileString(const std::string& section, const std::string& key, const std::string& value,
                                    const std::string& file) = 0;
    virtual bool SetScreenSaveActive(bool active) = 0;

    // --- settings store (HKEY_CURRENT_USER)
    // Names and REG_SZ texts are UTF-8; a REG_SZ's data is its text and the
    // NUL after it, as the registry holds it. A text the platform cannot
    // store as it is (not UTF-8 where the store holds UTF-16, a line break
    // in a store of lines) is refused: RegSetValue returns false.
    // Opens (and with canCreate creates) key with full access.
    virtual bool RegOpenKey(const std::string& key, bool canCreate, HANDLE& hkey) = 0;
    // False when the value is missing or unreadable; else type and data.
    virtual bool RegQueryValue(HANDLE hkey, const std::string& name, uint32_t& type, std::string& data) = 0;
    virtual bool RegSetValue(HANDLE hkey, const std::string& name, uint32_t type, const std::string& data) = 0;
    // False when the value is missing or cannot be deleted.
    virtual bool RegDeleteValue(HANDLE hkey, const std::string& name) = 0;
    virtual void RegCloseKey(HANDLE hkey) = 0;

    // --- a folder of pictures and the show's own state
    // The folder's entries, in no particular order, and the folder's own
    // identity; false when it cannot be read.
    virtual bool ListFolder(const std::string& folder, FileIdentity& identity, std::vector<FolderEntry>& entries) = 0;
    // The program's folder in the user's cache, made when missing ("" when
    // there is none): the place of small state files, never of settings.
    virtual std::string CacheFolder() = 0;
    // Holds an exclusive lock on path (made when missing) against every
    // process that asks for it, waiting for it as long as it takes; 0 when
    // no lock could be had.
    virtual HANDLE LockFile(const std::string& path) = 0;
    virtual void UnlockFile(HANDLE lock) = 0;
    // At most maxBytes of the file from offset (fewer at its end).
    virtual bool ReadFilePart(const std::string& path, uint64_t offset, size_t maxBytes, std::string& bytes) = 0;
    // Adds bytes at the file's end in one write, making it when missing.
    virtual bool AppendToFile(const std::string& path, const std::string& bytes) = 0;
    // Writes bytes to a temporary file beside path, then gives it path's
    // name: a reader sees the old file or the new one, never half of one.
    virtual bool ReplaceFile(const std::string& path, const std::string& bytes) = 0;
    // A random number from the system.
    virtual uint64_t Random() = 0;
    // One line about the show for whoever reads the program's output (on
    // Linux standard error); never a window.
    virtual void Note(const std::string& line) = 0;

    // --- work off the GUI thread
    // Runs work apart from the GUI thread, on a thread of its own where the
    // platform has threads. The work must let no exception out and touch
    // nothing that the GUI thread uses meanwhile. Without an override it
    // runs at once, on the calling thread.
    virtual std::unique_ptr<BackgroundWork> RunInBackground(std::function<void()> work);
    // Work that may block for good (a file on a share that stopped
    // answering): dropping its handle leaves it to end on its own, and the
    // process ends without it. The work owns what it touches (shared with
    // the GUI thread, never borrowed) and throws nothing.
    virtual std::unique_ptr<BackgroundWork> RunAbandonable(std::function<void()> work);
    // The same, for work that is not waited for soon (a slide read long
    // before it is due): it runs below the GUI thread, so that it never
    // holds up what the show draws.
    virtual std::unique_ptr<BackgroundWork> RunAbandonableBelow(std::function<void()> work) {
        return RunAbandonable(std::move(work));
    }
};

SystemServices& services();
// False once the platform is gone (objects freed at the very end of the
// process then skip what they would have handed back).
bool HasServices();

}  // namespace vcl
