// Whole files on a POSIX system: read in one piece, written so that no
// reader ever sees a half-written one.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace posix {

enum class FileRead { Done, Missing, Failed };

// Reads the regular file at path whole, when it holds at most maxBytes.
// Missing: there is no such file, nor a folder on the way to it. On
// anything but Done, bytes is empty.
FileRead ReadWholeFile(const std::string& path, size_t maxBytes, std::string& bytes);

struct NewFile {
    mode_t mode = 0644;
    bool sync = false;          // on the disk before it takes the name
    bool keepExisting = false;  // fails when path exists, instead of replacing it
};

// Writes bytes to a temporary file beside path, then gives it path's name:
// a running copy of the old file keeps working, and no half-written file is
// ever seen there.
bool WriteWholeFile(const std::string& path, const std::string& bytes, const NewFile& how);

// Makes the folder and every missing one above it with this mode; true when
// it is a folder now.
bool MakeFolders(const std::string& folder, mode_t mode);

bool IsFile(const std::string& path);
bool SameFile(const std::string& a, const std::string& b);

}  // namespace posix
