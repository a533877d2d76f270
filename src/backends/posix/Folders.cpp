/*
 * Lists folders and keeps small state files with direct system calls. ListFolder sorts each entry
 * through KindOf, and CacheFolder gives the place for state, building on the XDG folders and
 * MakeFolders. A lock from LockFile is an open descriptor and lasts until UnlockFile closes it;
 * the calls that read and append open and close their own.
 */
#include "backends/posix/Folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "backends/posix/DataFiles.h"
#include "backends/posix/Files.h"

namespace posix {

namespace {

vcl::FolderEntry::Kind KindOf(int folder, const dirent& entry) {
    if (entry.d_type == DT_REG) return vcl::FolderEntry::File;
    if (entry.d_type == DT_DIR) return vcl::FolderEntry::Folder;
    // Reached for links and for file systems that report no type. Flag 0 makes fstatat follow a
    // link to its target.
    struct stat st;
    if (fstatat(folder, entry.d_name, &st, 0) != 0) return vcl::FolderEntry::Other;  // a link to nowhere
    if (S_ISREG(st.st_mode)) return vcl::FolderEntry::File;
    if (S_ISDIR(st.st_mode)) return vcl::FolderEntry::Folder;
    return vcl::FolderEntry::Other;
}

}  // namespace

bool ListFolder(const std::string& path, vcl::FileIdentity& identity, std::vector<vcl::FolderEntry>& entries) {
    DIR* folder = opendir(path.c_str());
    if (!folder) return false;
    struct stat st;
    if (fstat(dirfd(folder), &st) != 0) {
        closedir(folder);
        return false;
    }
    // Taken from the opened folder, so it identifies the one listed even if the path is renamed
    // meanwhile.
    identity = {uint64_t(st.st_dev), uint64_t(st.st_ino)};
    for (;;) {
        errno = 0;  // readdir tells an error from the end by errno alone
        const dirent* entry = readdir(folder);
        if (!entry) break;
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        // Entries are added to what the caller's vector holds; after an error the part read so far
        // stays in it.
        entries.push_back({name, KindOf(dirfd(folder), *entry), name[0] == '.'});
    }
    // Read before closedir, which may change errno.
    const bool whole = errno == 0;
    closedir(folder);
    return whole;
}

std::string CacheFolder() {
    std::string cache = XdgFolder("XDG_CACHE_HOME");
    if (cache.empty()) {
        const std::string home = HomeFolder();
        if (home.empty()) return "";
        cache = home + "/.cache";
    }
    const std::string folder = cache + "/" + kDataFolder;
    return MakeFolders(folder, 0700) ? folder : "";
}

intptr_t LockFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return 0;
    // Waits while another holder has the lock; a signal only restarts the wait.
    while (flock(fd, LOCK_EX) != 0)
        if (errno != EINTR) {
            close(fd);
            return 0;
        }
    // Descriptor 0 is valid, so the shift keeps 0 free for failure: descriptor 3 becomes lock 4.
    return intptr_t(fd) + 1;
}

void UnlockFile(intptr_t lock) {
    if (lock > 0) close(int(lock - 1));  // closing lets the lock go
}

bool ReadFilePart(const std::string& path, uint64_t offset, size_t maxBytes, std::string& bytes) {
    bytes.clear();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = true;
    char buffer[65536];
    while (bytes.size() < maxBytes) {
        const size_t want = std::min(sizeof buffer, maxBytes - bytes.size());
        // For offset 100 and maxBytes 70000, a full first read takes 65536 bytes at 100 and the
        // next asks for 4464 at 65636.
        const ssize_t n = pread(fd, buffer, want, off_t(offset + bytes.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        // The end of the file is no error: fewer bytes than asked for, or none, still give true.
        if (n <= 0) break;
        bytes.append(buffer, size_t(n));
    }
    close(fd);
    return ok;
}

bool AppendToFile(const std::string& path, const std::string& bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ssize_t n;
    // Only an interrupted call that wrote nothing is repeated. A short write gives false, as a
    // second write could land behind another process's line.
    do n = write(fd, bytes.data(), bytes.size());
    while (n < 0 && errno == EINTR);
    return close(fd) == 0 && n == ssize_t(bytes.size());
}

}  // namespace posix
