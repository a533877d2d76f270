/*
 * Implements the system services by passing most calls to the helpers of this namespace. The class
 * itself keeps the state between calls: two maps give meaning to the handles of markers and of
 * settings keys, both numbered by one counter, so that a handle of one kind is never found among
 * the other. Reads of whole files go through ReadablePath, which may lead to a shared data folder,
 * while writes use the path as given.
 */
#include "backends/posix/PosixSystem.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/random.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <filesystem>

#include "backends/posix/BackgroundThread.h"
#include "backends/posix/DataFiles.h"
#include "backends/posix/Files.h"
#include "backends/posix/Folders.h"
#include "backends/posix/InstanceMarker.h"
#include "backends/posix/Process.h"
#include "backends/posix/SettingsFile.h"
#include "vcl/System.h"

namespace posix {

namespace {

// Larger files are refused rather than read into memory.
constexpr size_t kMaxFileBytes = size_t(1) << 30;

}  // namespace

// Name "x", user 1000 and scope ":0" give "x/1000/:0".
std::string MarkerName(const std::string& name, unsigned user, const std::string& scope) {
    return name + "/" + std::to_string(user) + "/" + scope;
}

// ---------------------------------------------------------------- process

PosixSystem::PosixSystem(std::vector<std::string> arguments, const char* argv0)
    : arguments_(std::move(arguments)), moduleFileName_(ExecutablePath(argv0)) {}

PosixSystem::~PosixSystem() {
    // An entry of -1 stands for a marker that another process holds; there is no descriptor to
    // close.
    for (auto& [handle, fd] : semaphores_)
        if (fd >= 0) close(fd);
}

uintptr_t PosixSystem::ModuleBase() {
    Dl_info info;
    // Looks up the module that holds ExecutablePath by that function's address and gives the
    // address where it is loaded, or 0 when the lookup fails.
    if (dladdr(reinterpret_cast<void*>(&ExecutablePath), &info) && info.dli_fbase)
        return reinterpret_cast<uintptr_t>(info.dli_fbase);
    return 0;
}

// The instance marker closes with the process.
void PosixSystem::ExitProcess(int code) { EndProcess(code); }

std::string PosixSystem::InstallerTestText() { return vcl::ExtractFileName(moduleFileName_); }

// ---------------------------------------------------------------- instance marker

vcl::HANDLE PosixSystem::CreateSemaphore(const std::string& name, bool& alreadyExists) {
    alreadyExists = false;
    if (name.empty()) return 0;
    int fd = -1;
    // The scope is part of the name, so SetInstanceScope has an effect only before this call. The
    // whole name must fit into a socket address, or the claim fails and the result is 0.
    const Claim claim = ClaimMarker(MarkerName(name, getuid(), scope_), fd);
    if (claim == Claim::Failed) return 0;
    alreadyExists = claim == Claim::HeldElsewhere;
    const vcl::HANDLE handle = NewHandle();
    // A marker held elsewhere gets a handle too, with -1 for its descriptor, so the caller tells
    // the cases apart by alreadyExists and closes both alike.
    semaphores_[handle] = fd;
    return handle;
}

void PosixSystem::CloseHandle(vcl::HANDLE handle) {
    auto found = semaphores_.find(handle);
    if (found == semaphores_.end()) return;
    // Closing the socket frees the name for the next instance.
    if (found->second >= 0) close(found->second);
    semaphores_.erase(found);
}

// ---------------------------------------------------------------- files

std::string PosixSystem::WindowsDirectory() { return DataHome(); }

// The install folder is the user's folder of XDG data files: what is not
// there is read from the shared data folders.
std::string PosixSystem::ReadablePath(const std::string& path) {
    // The environment is read anew at each call, so a changed variable counts at once.
    return LocateDataFile(path, DataHome(), DataDirs(std::getenv("XDG_DATA_DIRS")), IsFile);
}

bool PosixSystem::ReadFile(const std::string& path, std::string& bytes) {
    // A missing file, an unreadable one and one over the limit all end as false.
    return ReadWholeFile(ReadablePath(path), kMaxFileBytes, bytes) == FileRead::Done;
}

bool PosixSystem::FileExists(const std::string& path) { return IsFile(ReadablePath(path)); }

bool PosixSystem::CreateDirectory(const std::string& path) {
    // The Windows directory always exists; the data home standing in for it
    // may not yet on a fresh account.
    const std::string home = DataHome();
    // Only paths below the data home qualify. The test for the slash keeps "/home/u/share2" from
    // passing as a path inside "/home/u/share".
    if (path.size() > home.size() && path.compare(0, home.size(), home) == 0 && path[home.size()] == '/') {
        // The error is dropped on purpose of the flow: if the home could not be made, the mkdir
        // below fails and reports it.
        std::error_code error;
        std::filesystem::create_directories(home, error);
    }
    // Makes one level only, and gives false when the path exists already.
    return mkdir(path.c_str(), 0755) == 0;
}

bool PosixSystem::CopyFile(const std::string& from, const std::string& to, bool failIfExists) {
    std::string bytes;
    struct stat source;
    // The mode must come from the file that ReadFile opens, so stat goes through ReadablePath as
    // well.
    if (stat(ReadablePath(from).c_str(), &source) != 0 || !ReadFile(from, bytes)) return false;
    // Spares the write when the target is there already; one that appears after this check is
    // still kept, because WriteWholeFile then links instead of renaming.
    if (failIfExists && access(to.c_str(), F_OK) == 0) return false;
    // The mask carries over the permission bits alone: a mode of 04755 arrives as 0755.
    return WriteWholeFile(to, bytes, NewFile{mode_t(source.st_mode & 0777), false, failIfExists});
}

// ---------------------------------------------------------------- settings

bool PosixSystem::RegOpenKey(const std::string& key, bool canCreate, vcl::HANDLE& hkey) {
    if (!OpenSettingsKey(key, canCreate)) return false;
    hkey = NewHandle();
    // A handle stands for the key's name and nothing else; each later call looks the name up here
    // and passes it on.
    keys_[hkey] = key;
    return true;
}

bool PosixSystem::RegQueryValue(vcl::HANDLE hkey, const std::string& name, uint32_t& type, std::string& data) {
    auto key = keys_.find(hkey);
    // A handle that was never given out or is closed already makes the call fail without touching
    // the settings.
    return key != keys_.end() && QuerySettingsValue(key->second, name, type, data);
}

bool PosixSystem::RegSetValue(vcl::HANDLE hkey, const std::string& name, uint32_t type, const std::string& data) {
    auto key = keys_.find(hkey);
    return key != keys_.end() && SetSettingsValue(key->second, name, type, data);
}

bool PosixSystem::RegDeleteValue(vcl::HANDLE hkey, const std::string& name) {
    auto key = keys_.find(hkey);
    return key != keys_.end() && DeleteSettingsValue(key->second, name);
}

void PosixSystem::RegCloseKey(vcl::HANDLE hkey) { keys_.erase(hkey); }

// ---------------------------------------------------------------- background work

std::unique_ptr<vcl::BackgroundWork> PosixSystem::RunInBackground(std::function<void()> work) {
    // Dropping the returned handle waits for the work to end, so the work may use what outlives
    // that handle.
    return RunOnThread(std::move(work));
}

std::unique_ptr<vcl::BackgroundWork> PosixSystem::RunAbandonable(std::function<void()> work) {
    // Without a keeper the thread is detached and can outlast its handle, so the work has to own
    // whatever it touches.
    return RunAbandonableThread(std::move(work));
}

std::unique_ptr<vcl::BackgroundWork> PosixSystem::RunAbandonableBelow(std::function<void()> work) {
    // The empty keeper detaches the thread here too; true gives it the higher nice value.
    return RunAbandonableThread(std::move(work), {}, true);
}

// ---------------------------------------------------------------- a folder of pictures, the show's state

bool PosixSystem::ListFolder(const std::string& folder, vcl::FileIdentity& identity,
                             std::vector<vcl::FolderEntry>& entries) {
    // The namespace must be spelled out: the bare name would find this method and call it again
    // without end. The same holds for the wrappers below.
    return posix::ListFolder(folder, identity, entries);
}

std::string PosixSystem::CacheFolder() { return posix::CacheFolder(); }

vcl::HANDLE PosixSystem::LockFile(const std::string& path) { return posix::LockFile(path); }

void PosixSystem::UnlockFile(vcl::HANDLE lock) { posix::UnlockFile(lock); }

bool PosixSystem::ReadFilePart(const std::string& path, uint64_t offset, size_t maxBytes, std::string& bytes) {
    return posix::ReadFilePart(path, offset, maxBytes, bytes);
}

bool PosixSystem::AppendToFile(const std::string& path, const std::string& bytes) {
    return posix::AppendToFile(path, bytes);
}

bool PosixSystem::ReplaceFile(const std::string& path, const std::string& bytes) {
    // The other two options stay false: an existing file is replaced, and nothing waits for the
    // disk.
    return WriteWholeFile(path, bytes, NewFile{0600});
}

uint64_t PosixSystem::Random() {
    uint64_t value = 0;
    // With flags 0 the call waits until the kernel's random pool is ready. Anything but a full 8
    // bytes leads to the fallback.
    if (getrandom(&value, sizeof value, 0) == ssize_t(sizeof value)) return value;
    return std::random_device()();
}

void PosixSystem::Note(const std::string& line) {
    // The line is an argument and not the format, so a percent sign in it prints as it is.
    std::fprintf(stderr, "zarp: %s\n", line.c_str());
    std::fflush(stderr);
}

}  // namespace posix
