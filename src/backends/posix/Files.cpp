/*
 * Reads and writes whole files through plain descriptors and makes folders. WriteWholeFile fills a
 * temporary file through WriteAll and gives it the final name only after each earlier step
 * succeeded. ReadWholeFile gathers chunks under the caller's limit.
 */
#include "backends/posix/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace posix {

namespace {

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // write may take only part of the bytes, so each round goes on from done.
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

}  // namespace

FileRead ReadWholeFile(const std::string& path, size_t maxBytes, std::string& bytes) {
    bytes.clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? FileRead::Missing : FileRead::Failed;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && size_t(st.st_size) <= maxBytes;
    if (ok) bytes.reserve(size_t(st.st_size));
    char buffer[65536];
    while (ok) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        // The file can grow after fstat, so the limit is checked again for each chunk.
        if (bytes.size() + size_t(n) > maxBytes)
            ok = false;
        else
            bytes.append(buffer, size_t(n));
    }
    close(fd);
    if (!ok) bytes.clear();
    return ok ? FileRead::Done : FileRead::Failed;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes, const NewFile& how) {
    // The temporary file is made beside path because rename and link cannot cross file systems.
    std::string temp = path + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) return false;
    // mkstemp creates the file for its owner alone; fchmod sets the wanted mode, untouched by the
    // umask.
    fchmod(fd, how.mode);
    bool ok = WriteAll(fd, bytes) && (!how.sync || fsync(fd) == 0);
    // close stands first so that it also runs after a failed write.
    ok = close(fd) == 0 && ok;
    // link fails when path exists, in one step with taking the name; rename replaces it.
    if (ok) ok = how.keepExisting ? link(temp.c_str(), path.c_str()) == 0 : rename(temp.c_str(), path.c_str()) == 0;
    // After a link the file has two names, so the temporary one goes on success too.
    if (!ok || how.keepExisting) unlink(temp.c_str());
    return ok;
}

bool MakeFolders(const std::string& folder, mode_t mode) {
    if (folder.empty()) return true;
    struct stat st;
    if (stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    size_t slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(folder.substr(0, slash), mode)) return false;
    // EEXIST counts as success, since another process may have made the folder after the stat.
    return mkdir(folder.c_str(), mode) == 0 || errno == EEXIST;
}

bool IsFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace posix
