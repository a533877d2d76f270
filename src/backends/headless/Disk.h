// Files of the headless machine: Windows paths mapped onto a private host
// folder (drive letter, then folders, matched without regard to case),
// the access rules the test sets, and profile (ini) files.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "backends/headless/Setup.h"
#include "vcl/SystemServices.h"

namespace headless {

// An absolute Windows path, resolved: drive letter and folder names.
struct WindowsPath {
    char drive = 'C';
    std::vector<std::string> parts;

    std::string Text() const;       // "C:\A\b.txt" as given
    std::string Canonical() const;  // upper-cased, for comparisons
    bool IsWithin(const WindowsPath& folder) const;  // equal to it or below it
    bool IsRoot() const { return parts.empty(); }
    WindowsPath Parent() const;
};

// Resolves absolute, drive-relative, rooted and bare paths; nullopt for
// paths Windows would refuse (UNC, bad characters, too long: a path not
// given whole, "C:\...", longer than MAX_PATH once resolved).
std::optional<WindowsPath> ResolveWindowsPath(const std::string& path, const std::string& currentDirectory);

// Rewrites an ini text so that key=value stands in section, keeping
// everything else, every line ended by CR LF as the profile API writes;
// nullopt when a name or the value cannot stand there.
std::optional<std::string> UpdateIniText(const std::string& text, const std::string& section, const std::string& key,
                                         const std::string& value);
std::optional<std::string> FindIniValue(const std::string& text, const std::string& section,
                                        const std::string& key);

class Disk {
public:
    explicit Disk(const Setup& setup);  // a fresh host folder
    ~Disk();                            // removes it
    Disk(const Disk&) = delete;
    Disk& operator=(const Disk&) = delete;

    // The test's side: no access rules.
    const std::filesystem::path& HostRoot() const { return hostRoot_; }
    std::string HostPath(const std::string& windowsPath) const;
    void CreateFolder(const std::string& windowsPath);  // with every missing parent
    void WriteFile(const std::string& windowsPath, const std::string& bytes);
    bool ReadHostFile(const std::string& windowsPath, std::string& bytes) const;
    void RemoveFile(const std::string& windowsPath);
    void Link(const std::string& windowsPath, const std::string& target);
    std::optional<std::string> ReadProfileString(const std::string& section, const std::string& key,
                                                 const std::string& file) const;

    // What has not answered (Setup::unanswering) answers now, failing.
    void EndUnanswered();

    // The program's side, as Windows answers it.
    bool ReadFile(const std::string& windowsPath, std::string& bytes) const;
    bool FileExists(const std::string& windowsPath) const;
    bool FolderExists(const std::string& windowsPath) const;
    bool CreateDirectory(const std::string& windowsPath);
    bool CopyFile(const std::string& from, const std::string& to, bool failIfExists);
    bool WriteProfileString(const std::string& section, const std::string& key, const std::string& value,
                            const std::string& file);
    // A folder's entries as FindFirstFile gives them (links followed, the
    // hidden attribute from the setup), its identity the host's.
    bool ListFolder(const std::string& windowsPath, vcl::FileIdentity& identity,
                    std::vector<vcl::FolderEntry>& entries) const;
    bool ReadFilePart(const std::string& windowsPath, uint64_t offset, size_t maxBytes, std::string& bytes) const;
    bool AppendToFile(const std::string& windowsPath, const std::string& bytes);
    bool ReplaceFile(const std::string& windowsPath, const std::string& bytes);

private:
    std::optional<WindowsPath> Resolve(const std::string& path) const;
    std::filesystem::path HostOf(const WindowsPath& path) const;
    bool Unreadable(const WindowsPath& path) const;
    bool Unwritable(const WindowsPath& folder) const;
    bool Hidden(const WindowsPath& path) const;
    // Blocks on an unanswering path until the machine ends; then true.
    bool NeverAnswers(const WindowsPath& path) const;
    bool Writable(const WindowsPath& file) const;
    bool IsFolder(const WindowsPath& path) const;
    bool IsFile(const WindowsPath& path) const;
    std::optional<WindowsPath> ProfileFile(const std::string& file) const;

    const Setup& setup_;
    std::filesystem::path hostRoot_;
    mutable std::mutex answerMutex_;
    mutable std::condition_variable answered_;
    bool ended_ = false;
};

}  // namespace headless
