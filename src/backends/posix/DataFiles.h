// The user's folders as XDG names them, and the program's data files found
// as XDG data files are: a file of the program's folder in the user's data
// home ($XDG_DATA_HOME/zarp) is read from there when it is there, and
// otherwise from the same folder under the first of $XDG_DATA_DIRS that has
// it. File by file: a package's
// shared slides (/usr/share/zarp) serve every user, and a user's own
// a.jpg replaces the shared one alone.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace posix {

// An absolute folder from an XDG variable, or "" when it is unset, empty or
// relative; without trailing slashes.
std::string XdgFolder(const char* variable);
// $HOME, or the user's home folder in the password database.
std::string HomeFolder();
// $XDG_DATA_HOME, or $HOME/.local/share.
std::string DataHome();
// $XDG_CONFIG_HOME, or $HOME/.config.
std::string ConfigHome();

// The name of the program's folder in each data folder.
constexpr const char* kDataFolder = "zarp";

// The folders of a $XDG_DATA_DIRS value, in order: the absolute ones,
// without trailing slashes; /usr/local/share and /usr/share when the value
// is unset or empty.
std::vector<std::string> DataDirs(const char* xdgDataDirs);

// The file that a read of path opens. A path right inside
// dataHome/zarp/ stands for the first existing file of that name in
// dataHome/zarp/, then in each of dataDirs' zarp folders; when none
// exists, and for any other path, the path itself.
std::string LocateDataFile(const std::string& path, const std::string& dataHome,
                           const std::vector<std::string>& dataDirs,
                           const std::function<bool(const std::string&)>& exists);

}  // namespace posix
