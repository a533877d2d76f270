// A folder's entries and the small state files of the show on a POSIX
// system: the listing behind SystemServices::ListFolder, the cache folder,
// a lock shared between processes, parts of files and appends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vcl/SystemServices.h"

namespace posix {

// Links are followed; a leading dot makes an entry hidden.
bool ListFolder(const std::string& folder, vcl::FileIdentity& identity, std::vector<vcl::FolderEntry>& entries);

// $XDG_CACHE_HOME/zarp, or $HOME/.cache/zarp, made (for the user alone)
// when missing; "" when it cannot be.
std::string CacheFolder();

// flock on the file (made when missing): a file descriptor + 1, or 0.
intptr_t LockFile(const std::string& path);
void UnlockFile(intptr_t lock);

bool ReadFilePart(const std::string& path, uint64_t offset, size_t maxBytes, std::string& bytes);
// One write with O_APPEND: appends of a short line never interleave.
bool AppendToFile(const std::string& path, const std::string& bytes);

}  // namespace posix
