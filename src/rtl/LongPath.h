// A path as Windows' wide-character file calls take it, whatever its length.
//
// Those calls take a path of at most MAX_PATH (260) UTF-16 units, its NUL
// included, and a folder to be created must leave room for an 8.3 name in
// it: MAX_PATH - 12 ("Maximum Path Length Limitation" in Windows' "Naming
// Files, Paths, and Namespaces"; CreateDirectoryW). Beyond, an absolute
// path must carry the prefix "\\?\" ("\\?\UNC\" for a share), which hands
// the rest to the file system as it is: no '/' is turned into '\', and "."
// and ".." are names like others. A relative path cannot carry it, so a
// relative path stays within MAX_PATH together with the current folder.
#pragma once

#include <cstddef>
#include <string>

namespace rtl {

// MAX_PATH: UTF-16 units, the NUL included.
constexpr size_t MaxPath = 260;
// The units, the NUL included, of the longest path that takes no prefix.
constexpr size_t LongestUnprefixedPath = MaxPath - 12;

// path (UTF-8) as the file calls are to receive it: an absolute path, "C:\"
// or a share's "\\server\share\", with its NUL longer than
// LongestUnprefixedPath, in the prefixed form, its separators made single
// backslashes, "." dropped and ".." taken back (never above the drive or the
// share); any other path as it is.
std::string LongPathForm(const std::string& path);

// Whether Windows can make folder (UTF-8) a process's current directory:
// its path, a backslash at its end and the NUL within MAX_PATH
// (SetCurrentDirectory). A program started from a longer one runs in
// another, the Windows directory under Wine.
bool FitsCurrentDirectory(const std::string& folder);

}  // namespace rtl
