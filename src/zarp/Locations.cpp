/*
 * Builds the paths and folder texts that the installer and the show share, and checks that the
 * Windows directory fits the fixed buffers.
 */
#include "zarp/Locations.h"

#include <algorithm>
#include <cstring>

#include "rtl/SysUtils.h"
#include "vcl/Registry.h"
#include "vcl/SystemServices.h"
#include "vcl/Windows.h"

namespace zarp {

std::string BufferText(const char (&buffer)[WindowsDirectorySize]) {
    return std::string(buffer, strnlen(buffer, WindowsDirectorySize));
}

std::string FetchWindowsDirectory(char (&buffer)[WindowsDirectorySize]) {
    Windows::GetWindowsDirectoryA(buffer, WindowsDirectorySize);
    return BufferText(buffer);
}

// Asked with no buffer, the system tells the size that the path needs,
// its NUL included.
bool WindowsDirectoryFits() { return Windows::GetWindowsDirectoryA(nullptr, 0) <= WindowsDirectorySize; }

std::string WindowsDirectoryTooLong() {
    std::string path(Windows::GetWindowsDirectoryA(nullptr, 0), '\0');
    // The first call's size counts the NUL, while this one returns the length without it, so the
    // resize drops it; the minimum keeps the text within what was allocated.
    path.resize(std::min<size_t>(path.size(), Windows::GetWindowsDirectoryA(path.data(), Windows::UINT(path.size()))));
    // One place of the 261 is the NUL's, so the longest path that fits has 260 characters.
    return rtl::FolderPathTooLong(path, WindowsDirectorySize - 1);
}

void RequireWindowsDirectoryFits() {
    if (!WindowsDirectoryFits()) throw rtl::EInOutError(WindowsDirectoryTooLong());
}

std::string FolderName() { return vcl::services().PathDelimiter() + std::string("zarp"); }

std::string FolderText() { return FolderName() + vcl::services().PathDelimiter(); }

std::string ReadPictureFolder(vcl::TRegistry& registry) {
    // A missing value gives "" here without being read.
    return registry.ValueExists(FolderValueName) ? registry.ReadString(FolderValueName) : std::string();
}

std::string SaverFileSuffix() { return vcl::services().PathDelimiter() + std::string(SaverFileName); }

}  // namespace zarp
