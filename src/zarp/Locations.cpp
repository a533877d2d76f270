#include "zarp/Locations.h"

#include <cstring>

#include "vcl/Backend.h"
#include "vcl/Windows.h"

namespace zarp {

std::string BufferText(const char (&buffer)[WindowsDirectorySize]) {
    return std::string(buffer, strnlen(buffer, WindowsDirectorySize));
}

std::string FetchWindowsDirectory(char (&buffer)[WindowsDirectorySize]) {
    Windows::GetWindowsDirectoryA(buffer, WindowsDirectorySize);
    return BufferText(buffer);
}

std::string FolderName() { return vcl::backend().PathDelimiter() + std::string("zarp"); }

std::string FolderText() { return FolderName() + vcl::backend().PathDelimiter(); }

std::string SaverFileSuffix() { return vcl::backend().PathDelimiter() + std::string(SaverFileName); }

}  // namespace zarp
