/*
 * Turns the XDG environment variables into folders and picks the file that a read opens. DataHome
 * and ConfigHome take what XdgFolder accepts and otherwise build on HomeFolder. LocateDataFile and
 * DataDirs read no environment themselves: their callers pass in the folders, the variable's value
 * and the test for existence.
 */
#include "backends/posix/DataFiles.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace posix {

std::string XdgFolder(const char* variable) {
    const char* value = std::getenv(variable);
    if (!value || value[0] != '/') return "";
    // "/data//" becomes "/data"; the size check keeps a lone "/" from shrinking to nothing.
    std::string folder = value;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home && home[0]) return home;
    // The entry lies in the C library's static storage; the return copies the path out of it.
    const passwd* entry = getpwuid(getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "";
}

std::string DataHome() {
    std::string folder = XdgFolder("XDG_DATA_HOME");
    return folder.empty() ? HomeFolder() + "/.local/share" : folder;
}

std::string ConfigHome() {
    std::string folder = XdgFolder("XDG_CONFIG_HOME");
    return folder.empty() ? HomeFolder() + "/.config" : folder;
}

std::vector<std::string> DataDirs(const char* xdgDataDirs) {
    const std::string value = xdgDataDirs ? xdgDataDirs : "";
    if (value.empty()) return {"/usr/local/share", "/usr/share"};
    std::vector<std::string> folders;
    size_t start = 0;
    // "/a:b:/c/" gives "/a" and "/c", as "b" is relative. After a trailing colon start equals the
    // size, and the empty last part is dropped.
    while (start <= value.size()) {
        size_t end = value.find(':', start);
        if (end == std::string::npos) end = value.size();
        std::string folder = value.substr(start, end - start);
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        if (!folder.empty() && folder[0] == '/') folders.push_back(folder);
        start = end + 1;
    }
    return folders;
}

std::string LocateDataFile(const std::string& path, const std::string& dataHome,
                           const std::vector<std::string>& dataDirs,
                           const std::function<bool(const std::string&)>& exists) {
    const std::string own = dataHome + "/" + kDataFolder + "/";
    if (path.size() <= own.size() || path.compare(0, own.size(), own) != 0) return path;
    const std::string name = path.substr(own.size());
    // The user's own file wins before a shared folder is looked at.
    if (name.find('/') != std::string::npos || name == "." || name == ".." || exists(path)) return path;
    for (const std::string& folder : dataDirs) {
        const std::string shared = folder + "/" + kDataFolder + "/" + name;
        if (exists(shared)) return shared;
    }
    return path;
}

}  // namespace posix
