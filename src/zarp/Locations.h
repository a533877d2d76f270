// Where the screen saver keeps its pictures and its installed copy, and how
// its settings are stored. Every unit takes these from here.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vcl {
class TRegistry;
}

namespace zarp {

// Size of each unit's own Windows-directory buffer.
constexpr unsigned WindowsDirectorySize = 261;

// Fills buffer with the Windows directory and returns its text up to the
// first NUL. A directory whose path does not fit leaves the buffer empty.
std::string FetchWindowsDirectory(char (&buffer)[WindowsDirectorySize]);
// Whether the Windows directory's path fits a unit's buffer. Paths built
// from a buffer it did not fit would lie at the file system's root.
bool WindowsDirectoryFits();
// The report of a directory that does not fit, naming it and the limit.
std::string WindowsDirectoryTooLong();
// Raises EInOutError with that report unless the directory fits.
void RequireWindowsDirectoryFits();
// Text of a buffer up to its first NUL, at most its size.
std::string BufferText(const char (&buffer)[WindowsDirectorySize]);

// "\zarp\" with the platform's path delimiter: the folder text that, after
// the Windows directory, leads into the install folder.
std::string FolderText();
// "\zarp": the install folder's name as it is created.
std::string FolderName();
// "\zarp.scr": after the Windows directory, the installed program.
std::string SaverFileSuffix();

// The thirty slide names in the show's order, "a.jpg" to "zd.jpg", and the
// preview bitmap, "cpl.bmp": the files of the install folder. They are
// written once, in InstallFolder.txt beside this header, which the build,
// its demo set and package, and the scripts read as well.
constexpr auto SlideCatalogue = std::to_array<const char*>({
#include "zarp/SlideCatalogue.inc"
});
static_assert(SlideCatalogue.size() == 30, "InstallFolder.txt names thirty slides");

constexpr const char* PreviewBitmap =
#include "zarp/PreviewBitmap.inc"
    ;
constexpr const char* SaverFileName = "zarp.scr";
constexpr const char* InstallerFileName = "Install.exe";

constexpr const char* SettingsKey = "Software\\zarp";
constexpr const char* DelayValueName = "delay";
constexpr const char* ScalingValueName = "scaling";
constexpr int32_t DefaultDelaySeconds = 10;
constexpr int32_t DefaultScalePercent = 100;
constexpr int32_t MinDelaySeconds = 3;
constexpr int32_t MaxDelaySeconds = 60;
constexpr int32_t MinScalePercent = 50;
constexpr int32_t MaxScalePercent = 100;

// The folder of the user's own pictures that the show plays instead of the
// installed slides: a REG_SZ holding the folder's path (UTF-8). Missing or
// empty, the show plays the installed slides; the dialog writes the value
// only when a folder is chosen, and deletes it when the installed slides
// are chosen again.
constexpr const char* FolderValueName = "folder";
// A REG_DWORD beside delay and scaling: 1 shows the show on every monitor,
// each its own picture; 0 or missing, the primary monitor only.
constexpr const char* MonitorsValueName = "monitors";
// The folder stored under the key that registry holds open; "" for the
// installed slides. Raises ERegistryException for a value of another type.
std::string ReadPictureFolder(vcl::TRegistry& registry);

constexpr const char* InstanceSemaphoreName = "LumivaneSemaphore";

}  // namespace zarp
