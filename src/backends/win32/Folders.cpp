// The Windows backend's folder listing, its reading of files, and the
// show's small state files, through the wide-character API: names in any
// script, and paths past MAX_PATH in their long-path form.
#include "backends/win32/Win32Backend.h"

#include <algorithm>
#include <utility>

#include "backends/win32/Utf16.h"

// RtlGenRandom, the system's random numbers (advapi32).
extern "C" BOOLEAN WINAPI SystemFunction036(PVOID buffer, ULONG length);

namespace win32 {

namespace {

// Other programs may go on reading, writing, renaming or deleting a file opened with this; a
// narrower mode would make their calls fail while the handle is open.
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The bound on ReadFile, which holds a whole file in memory; a file of just this size still
// passes. ReadFilePart does not apply it.
constexpr uint64_t MaxFileBytes = 256ULL * 1024 * 1024;

// An empty name, which opens nothing, for a path that is not UTF-8.
std::wstring LongPath(const std::string& path) { return FilePath(path).value_or(std::wstring()); }

// Stops at three characters so that a drive's root keeps its separator: "C:\a\" becomes "C:\a",
// but "C:\" stays, since "C:" alone means the current folder of that drive.
std::string WithoutSeparator(std::string path) {
    while (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    return path;
}

// The volume's serial number and the file index together tell whether two paths lead to the same
// folder. The identity counts only when the result is true: where the query fails it is
// overwritten all the same.
bool FolderIdentity(const std::string& folder, vcl::FileIdentity& identity) {
    // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS.
    HANDLE handle = CreateFileW(LongPath(folder).c_str(), FILE_READ_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = GetFileInformationByHandle(handle, &info);
    ::CloseHandle(handle);
    // The index comes in two 32-bit halves: high 1 and low 2 make 0x100000002.
    identity = {info.dwVolumeSerialNumber, (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    return ok;
}

// count bytes from offset; false, with what was read, where the file ends
// sooner.
bool ReadRange(HANDLE file, uint64_t offset, size_t count, std::string& bytes) {
    LARGE_INTEGER at{};
    at.QuadPart = LONGLONG(offset);
    if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN)) return false;
    bytes.resize(count);
    size_t done = 0;
    bool ok = true;
    // A read may give less than was asked for, so it repeats in pieces of at most 1 MiB. A read
    // that succeeds with no bytes is the end of the file: with 10 wanted and 4 left, the first
    // round gets 4, the second 0, and the result is false with 4 bytes kept. A count of 0 succeeds
    // without reading.
    while (ok && done < bytes.size()) {
        DWORD got = 0;
        const DWORD chunk = DWORD(std::min<size_t>(bytes.size() - done, 1 << 20));
        ok = ::ReadFile(file, &bytes[done], chunk, &got, nullptr) && got > 0;
        done += got;
    }
    bytes.resize(done);
    return ok;
}

// WriteFile takes a 32-bit count, so a longer text is refused before anything is written instead
// of being cut. A short write is a failure too.
bool WriteAll(HANDLE file, const std::string& bytes) {
    DWORD written = 0;
    return bytes.size() <= MAXDWORD && ::WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

}  // namespace

// Entries are added to what the vector already holds, and a listing that breaks off returns false
// with the entries found so far left in it.
bool Win32Backend::ListFolder(const std::string& folder, vcl::FileIdentity& identity,
                              std::vector<vcl::FolderEntry>& entries) {
    const std::string path = WithoutSeparator(folder);
    if (!FolderIdentity(path, identity)) return false;
    WIN32_FIND_DATAW found{};
    // A drive's root still ends in its separator: "C:\" gives "C:\*", and "C:\a" gives "C:\a\*".
    const std::wstring pattern = LongPath(path + (path.back() == '\\' ? "*" : "\\*"));
    HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    // The root of an empty drive has not even "." to find, so no match there is an empty listing
    // and not a failure.
    if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        const DWORD attributes = found.dwFileAttributes;
        entries.push_back({Utf8(name.data(), name.size()),
                           attributes & FILE_ATTRIBUTE_DIRECTORY ? vcl::FolderEntry::Folder : vcl::FolderEntry::File,
                           (attributes & FILE_ATTRIBUTE_HIDDEN) != 0});
    } while (FindNextFileW(search, &found));
    // FindNextFileW returns false both at the end and on an error, and only the last error tells
    // them apart. It is read before FindClose, which may change it.
    const bool whole = GetLastError() == ERROR_NO_MORE_FILES;
    FindClose(search);
    return whole;
}

// %LOCALAPPDATA%\zarp, made when missing.
std::string Win32Backend::CacheFolder() {
    wchar_t buffer[32768];
    const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", buffer, 32768);
    // The result is 0 for a variable that is missing or empty, and the size needed when the buffer
    // is too small; otherwise it is the length without the terminating null.
    if (length == 0 || length >= 32768) return "";
    const std::string folder = WithoutSeparator(Utf8(buffer, length)) + "\\zarp";
    const std::wstring wide = LongPath(folder);
    // Only the last level is made, so the folder the variable names must exist already.
    if (!CreateDirectoryW(wide.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return "";
    return folder;
}

// Waits for as long as another handle holds the lock. The handle returned owns both the open file
// and the lock and must go to UnlockFile; 0 means that there is no lock.
vcl::HANDLE Win32Backend::LockFile(const std::string& path) {
    // Shared fully, so that a second program can open the file too and wait at the lock instead of
    // failing here.
    HANDLE file = CreateFileW(LongPath(path).c_str(), GENERIC_READ | GENERIC_WRITE, ShareAll, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    // The structure carries the start of the range, byte 0. The length may reach past the end of
    // the file, so even an empty file can be locked.
    OVERLAPPED whole{};
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
        ::CloseHandle(file);
        return 0;
    }
    return reinterpret_cast<vcl::HANDLE>(file);
}

void Win32Backend::UnlockFile(vcl::HANDLE lock) {
    if (!lock) return;
    HANDLE file = reinterpret_cast<HANDLE>(lock);
    OVERLAPPED whole{};
    // The range must be the very one that LockFile locked, or the call fails.
    UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
    ::CloseHandle(file);
}

// Other writers are kept out while the file is open, so its size holds between the query and the
// read; a file already open for writing fails to open. The caller's bytes change only on success.
bool Win32Backend::ReadFile(const std::string& path, std::string& bytes) {
    HANDLE file = CreateFileW(LongPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    std::string content;
    const bool ok = GetFileSizeEx(file, &size) && uint64_t(size.QuadPart) <= MaxFileBytes &&
                    ReadRange(file, 0, size_t(size.QuadPart), content);
    ::CloseHandle(file);
    if (ok) bytes = std::move(content);
    return ok;
}

// An offset at or past the end succeeds with no bytes. Otherwise the smaller of maxBytes and the
// rest is read: from 100 bytes at offset 90 with maxBytes 64, it is 10. If the file shrinks
// meanwhile, the result is false, with what was read left in bytes.
bool Win32Backend::ReadFilePart(const std::string& path, uint64_t offset, size_t maxBytes, std::string& bytes) {
    bytes.clear();
    HANDLE file = CreateFileW(LongPath(path).c_str(), GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    bool ok = GetFileSizeEx(file, &size);
    if (ok && uint64_t(size.QuadPart) > offset)
        ok = ReadRange(file, offset, size_t(std::min<uint64_t>(maxBytes, uint64_t(size.QuadPart) - offset)), bytes);
    ::CloseHandle(file);
    return ok;
}

// FILE_APPEND_DATA alone: every write lands at the end, whoever else writes.
bool Win32Backend::AppendToFile(const std::string& path, const std::string& bytes) {
    HANDLE file = CreateFileW(LongPath(path).c_str(), FILE_APPEND_DATA, ShareAll, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool ok = WriteAll(file, bytes);
    // The close stands first so that it runs even after a failed write.
    return ::CloseHandle(file) && ok;
}

// The new content is written to a file beside the old one and then renamed over it, so a failed
// write leaves the old file as it was. The process id in the name keeps two programs from sharing
// a temporary file.
bool Win32Backend::ReplaceFile(const std::string& path, const std::string& bytes) {
    const std::string temporary = path + "." + std::to_string(GetCurrentProcessId()) + ".tmp";
    const std::wstring wideTemporary = LongPath(temporary);
    HANDLE file = CreateFileW(wideTemporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = WriteAll(file, bytes);
    // The handle shares nothing, so it must be closed before the move, which would otherwise fail.
    // A failed close counts as a failed write.
    ok = ::CloseHandle(file) && ok;
    ok = ok && MoveFileExW(wideTemporary.c_str(), LongPath(path).c_str(), MOVEFILE_REPLACE_EXISTING);
    if (!ok) DeleteFileW(wideTemporary.c_str());
    return ok;
}

uint64_t Win32Backend::Random() {
    uint64_t value = 0;
    SystemFunction036(&value, sizeof value);
    return value;
}

// Standard error, when the program was given one (a console, a redirected
// handle); a program that Windows starts has none, and the line goes
// nowhere but to a debugger.
void Win32Backend::Note(const std::string& line) {
    const std::string text = "zarp: " + line + "\r\n";
    OutputDebugStringW(Utf16(text).c_str());
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error && error != INVALID_HANDLE_VALUE) WriteAll(error, text);
}

}  // namespace win32
