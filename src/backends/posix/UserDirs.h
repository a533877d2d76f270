// The user's own folders as xdg-user-dirs names them in
// $XDG_CONFIG_HOME/user-dirs.dirs: lines XDG_NAME_DIR="$HOME/yyy" or
// XDG_NAME_DIR="/yyy", read as the format is documented (as GLib reads it),
// never run as the shell script it resembles.
#pragma once

#include <optional>
#include <string>

namespace posix {

// The folder that the file's text names for that kind ("PICTURES"): the
// last line for it wins, a backslash takes the next character as it is,
// trailing slashes go; nullopt when no line of the documented form names it.
std::optional<std::string> UserDirFromText(const std::string& text, const std::string& kind, const std::string& home);

// Where a chooser of the user's pictures opens: the folder user-dirs.dirs
// in configHome names for PICTURES when it exists, else home/Pictures when
// that exists, else home.
std::string PicturesFolder(const std::string& home, const std::string& configHome);

}  // namespace posix
