/*
 * Gives the machine its files: a Windows path string is resolved to a drive letter and folder
 * names, and these are walked one by one onto a private temporary folder of the host. The
 * program's reads and writes are checked against the access lists of the setup before they touch
 * the host, while the test's calls skip those lists. The lists are resolved afresh at each check,
 * against the setup's current directory as it then stands. Failures mostly come back as false or
 * nullopt. A call that meets an unanswering path waits on a shared condition until EndUnanswered
 * releases it, and then fails.
 */
#include "backends/headless/Disk.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <new>
#include <sstream>
#include <stdexcept>

#include "backends/posix/Files.h"
#include "rtl/IniText.h"
#include "rtl/SysUtils.h"
#include "rtl/WideText.h"

namespace headless {

namespace fs = std::filesystem;

namespace {

// In UTF-16 units, the NUL left out: MAX_PATH for a path resolved against
// the current directory, which cannot take the long-path prefix; the wide
// API's whole length for an absolute one, which the Windows backend gives
// that prefix (rtl/LongPath.h).
constexpr size_t kMaxPath = 259;
constexpr size_t kMaxLongPath = 32767;
constexpr size_t kMaxName = 255;
// 1 GiB, the limit handed to the host read; a read that ends in anything but Done counts as
// failed.
constexpr size_t kMaxFileSize = size_t(1) << 30;

// The length is counted in bytes here, not in UTF-16 units. The cast matters: where char is
// signed, the bytes of a non-ASCII UTF-8 name would otherwise compare below 32 and be refused.
bool ValidName(const std::string& name) {
    if (name.empty() || name.size() > kMaxName) return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        return static_cast<unsigned char>(c) < 32 || std::string_view("<>:\"|?*").find(c) != std::string_view::npos;
    });
}

// Adds the backslash-separated parts of rest to path, following "." and "..".
bool AppendParts(WindowsPath& path, const std::string& rest) {
    std::stringstream stream(rest);
    std::string part;
    while (std::getline(stream, part, '\\')) {
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // At the root ".." is dropped, so C:\..\x is C:\x and no resolved path has parts above
            // its drive.
            if (!path.parts.empty()) path.parts.pop_back();
            continue;
        }
        if (!ValidName(part)) return false;
        path.parts.push_back(part);
    }
    return true;
}

// The path limits count UTF-16 units, while the strings hold bytes.
size_t Units(const std::string& text) { return rtl::ShownUtf16(text).size(); }

bool HasDrive(const std::string& path) {
    return path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
}

// A host entry of folder whose name matches name regardless of case.
fs::path MatchEntry(const fs::path& folder, const std::string& name) {
    std::error_code error;
    // The exact spelling wins, and spares listing the folder.
    if (fs::exists(folder / name, error)) return folder / name;
    std::vector<fs::path> matches;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (rtl::UpperCase(it->path().filename().string()) == rtl::UpperCase(name)) matches.push_back(it->path());
    // With no match the name is returned as asked, so a file made there gets the caller's
    // spelling.
    if (matches.empty()) return folder / name;
    // The host lists entries in no fixed order; taking the smallest keeps the choice stable when
    // several names differ only in case.
    return *std::min_element(matches.begin(), matches.end());
}

bool ReadHost(const fs::path& file, std::string& bytes) {
    return posix::ReadWholeFile(file.string(), kMaxFileSize, bytes) == posix::FileRead::Done;
}

fs::path MakeHostRoot() {
    std::string pattern = (fs::temp_directory_path() / "zarp-machine-XXXXXX").string();
    // mkdtemp fills in the six X's in place, so after it pattern is the name of the folder made.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    return pattern;
}

bool WriteHost(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    // Opening has already emptied an existing file. If the open failed, nothing is written and the
    // stream reports false.
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

}  // namespace

// ---- paths

std::string WindowsPath::Text() const {
    std::string text = std::string(1, drive) + ":";
    // The root keeps its backslash, because a bare "C:" would be read as relative to the drive.
    // CreateFolder is given Parent().Text() and resolves it again, so the text must stay absolute.
    if (parts.empty()) return text + "\\";
    for (const std::string& part : parts) text += "\\" + part;
    return text;
}

std::string WindowsPath::Canonical() const { return rtl::UpperCase(Text()); }

// Compares whole names, so C:\AB is not within C:\A, as a comparison of text prefixes would have
// it.
bool WindowsPath::IsWithin(const WindowsPath& folder) const {
    if (drive != folder.drive || parts.size() < folder.parts.size()) return false;
    for (size_t i = 0; i < folder.parts.size(); ++i)
        if (rtl::UpperCase(parts[i]) != rtl::UpperCase(folder.parts[i])) return false;
    return true;
}

WindowsPath WindowsPath::Parent() const {
    WindowsPath parent = *this;
    // The root is its own parent; callers that need a real parent test IsRoot first.
    if (!parent.parts.empty()) parent.parts.pop_back();
    return parent;
}

// With the current directory C:\Work, "a" and "C:a" both become C:\Work\a, "\a" becomes C:\a, and
// "D:a" becomes D:\a because the current directory lies on another drive.
std::optional<WindowsPath> ResolveWindowsPath(const std::string& raw, const std::string& currentDirectory) {
    if (raw.empty() || Units(raw) > kMaxLongPath) return std::nullopt;
    std::string path = raw;
    std::replace(path.begin(), path.end(), '/', '\\');
    if (path.rfind("\\\\", 0) == 0) return std::nullopt;  // network paths do not exist here

    WindowsPath result;
    std::string rest = path;
    const bool drive = HasDrive(path);
    if (drive) {
        result.drive = rtl::UpperCase(path.substr(0, 1))[0];
        rest = path.substr(2);
    }
    if (rest.empty() || rest[0] != '\\') {
        // Relative: against the current directory when it lies on this drive.
        auto base = HasDrive(currentDirectory) ? ResolveWindowsPath(currentDirectory, "") : std::nullopt;
        // The current directory must have a drive and resolve in its turn; otherwise even "D:a" is
        // refused.
        if (!base) return std::nullopt;
        if (!drive || base->drive == result.drive) result = *base;
    } else if (!drive) {
        // A rooted path takes only the drive letter from the current directory.
        if (!HasDrive(currentDirectory)) return std::nullopt;
        result.drive = rtl::UpperCase(currentDirectory.substr(0, 1))[0];
    }
    const bool absolute = drive && path.size() > 2 && path[2] == '\\';
    // The limit applies to the resolved text, so a short relative name can fail in a deep folder:
    // a directory of 200 units, a backslash and a name of 60 make 261, over 259.
    if (!AppendParts(result, rest) || Units(result.Text()) > (absolute ? kMaxLongPath : kMaxPath)) return std::nullopt;
    return result;
}

std::optional<WindowsPath> Disk::Resolve(const std::string& path) const {
    return ResolveWindowsPath(path, setup_.currentDirectory);
}

fs::path Disk::HostOf(const WindowsPath& path) const {
    fs::path host = hostRoot_ / std::string(1, path.drive);
    // Each name is matched inside the folder found for the one before it, so the result follows
    // the host's spelling as far as the path exists. The drive letter needs no matching, since
    // resolving has put it in upper case.
    for (const std::string& part : path.parts) host = MatchEntry(host, part);
    return host;
}

// An entry covers the path itself and everything below it; an entry that does not resolve matches
// nothing.
bool Disk::Unreadable(const WindowsPath& path) const {
    return std::any_of(setup_.unreadable.begin(), setup_.unreadable.end(), [&](const std::string& entry) {
        auto denied = Resolve(entry);
        return denied && path.IsWithin(*denied);
    });
}

bool Disk::NeverAnswers(const WindowsPath& path) const {
    const bool unanswering =
        std::any_of(setup_.unanswering.begin(), setup_.unanswering.end(), [&](const std::string& entry) {
            auto stuck = Resolve(entry);
            return stuck && path.IsWithin(*stuck);
        });
    if (!unanswering) return false;
    // Taken only once the path is known to be unanswering, so other paths never wait here.
    std::unique_lock<std::mutex> lock(answerMutex_);
    // The predicate returns at once when ended_ is already set, so calls made after the end fail
    // without blocking.
    answered_.wait(lock, [this] { return ended_; });
    return true;
}

void Disk::EndUnanswered() {
    std::lock_guard<std::mutex> lock(answerMutex_);
    // Set under the mutex, so that a thread between testing ended_ and going to sleep cannot miss
    // the wake-up. It stays set from then on.
    ended_ = true;
    answered_.notify_all();
}

// Takes the folder that holds the item, not the item itself; a folder below an unwritable one is
// unwritable too.
bool Disk::Unwritable(const WindowsPath& folder) const {
    return std::any_of(setup_.unwritableFolders.begin(), setup_.unwritableFolders.end(),
                       [&](const std::string& entry) {
                           auto denied = Resolve(entry);
                           return denied && folder.IsWithin(*denied);
                       });
}

bool Disk::Hidden(const WindowsPath& path) const {
    return std::any_of(setup_.hidden.begin(), setup_.hidden.end(), [&](const std::string& entry) {
        auto hidden = Resolve(entry);
        // Only the exact path is hidden; unlike the access lists, an entry does not extend to what
        // lies below it.
        return hidden && path.Canonical() == hidden->Canonical();
    });
}

// A file that can be written: in a folder that is there and writable, and
// not itself a folder or unreadable.
bool Disk::Writable(const WindowsPath& file) const {
    // The root has no folder above it to test. The file itself need not exist, so append and
    // replace can create it.
    if (file.IsRoot()) return false;
    const WindowsPath folder = file.Parent();
    return IsFolder(folder) && !Unwritable(folder) && !IsFolder(file) && !Unreadable(file);
}

bool Disk::IsFolder(const WindowsPath& path) const {
    std::error_code error;
    // Follows links, so a link to a folder counts as a folder; a host error counts as no.
    return fs::is_directory(HostOf(path), error);
}

bool Disk::IsFile(const WindowsPath& path) const {
    std::error_code error;
    return fs::is_regular_file(HostOf(path), error);
}

// The profile API looks for a bare file name in the Windows directory.
std::optional<WindowsPath> Disk::ProfileFile(const std::string& file) const {
    // A bare x.ini goes to the Windows directory, while .\x.ini has a separator and is resolved
    // against the current directory.
    if (file.find_first_of("\\/:") == std::string::npos) return Resolve(setup_.windowsDirectory + "\\" + file);
    return Resolve(file);
}

// ---- the test's side

Disk::Disk(const Setup& setup) : setup_(setup), hostRoot_(MakeHostRoot()) {}

Disk::~Disk() {
    std::error_code ignored;
    // The error-code form keeps a failed removal from throwing out of the destructor.
    fs::remove_all(hostRoot_, ignored);
}

std::string Disk::HostPath(const std::string& windowsPath) const {
    auto path = Resolve(windowsPath);
    // The host path is given whether or not anything exists there; only a path that does not
    // resolve gives an empty string.
    return path ? HostOf(*path).string() : std::string();
}

void Disk::CreateFolder(const std::string& windowsPath) {
    auto path = Resolve(windowsPath);
    if (!path) return;
    WindowsPath partial;
    partial.drive = path->drive;
    std::error_code error;
    // A drive has no host folder until something is created on it.
    fs::create_directories(HostOf(partial), error);
    for (const std::string& part : path->parts) {
        partial.parts.push_back(part);
        fs::create_directory(HostOf(partial), error);
    }
}

void Disk::WriteFile(const std::string& windowsPath, const std::string& bytes) {
    auto path = Resolve(windowsPath);
    if (!path || path->IsRoot()) return;
    CreateFolder(path->Parent().Text());
    WriteHost(HostOf(*path), bytes);
}

void Disk::Link(const std::string& windowsPath, const std::string& target) {
    auto path = Resolve(windowsPath);
    auto to = Resolve(target);
    if (!path || !to || path->IsRoot()) return;
    CreateFolder(path->Parent().Text());
    std::error_code error;
    // The link stores the target's host path as found now. The target need not exist yet.
    fs::create_symlink(HostOf(*to), HostOf(*path), error);
}

bool Disk::ReadHostFile(const std::string& windowsPath, std::string& bytes) const {
    auto path = Resolve(windowsPath);
    return path && ReadHost(HostOf(*path), bytes);
}

void Disk::RemoveFile(const std::string& windowsPath) {
    auto path = Resolve(windowsPath);
    if (!path || path->IsRoot()) return;
    std::error_code error;
    // Removes an empty folder as well, and of a link only the link.
    fs::remove(HostOf(*path), error);
}

std::optional<std::string> Disk::ReadProfileString(const std::string& section, const std::string& key,
                                                      const std::string& file) const {
    auto path = ProfileFile(file);
    std::string text;
    // A file that cannot be read gives nullopt, just as a missing key does.
    if (!path || !ReadHost(HostOf(*path), text)) return std::nullopt;
    return FindIniValue(text, section, key);
}

// ---- the program's side

bool Disk::ReadFile(const std::string& windowsPath, std::string& bytes) const {
    auto path = Resolve(windowsPath);
    // NeverAnswers comes last because it may block: a path that is also unreadable fails at once.
    if (!path || Unreadable(*path) || NeverAnswers(*path)) return false;
    return ReadHost(HostOf(*path), bytes);
}

bool Disk::FileExists(const std::string& windowsPath) const {
    auto path = Resolve(windowsPath);
    // The access lists are not asked, so an unreadable file still exists.
    return path && IsFile(*path);
}

bool Disk::FolderExists(const std::string& windowsPath) const {
    auto path = Resolve(windowsPath);
    return path && IsFolder(*path);
}

bool Disk::CreateDirectory(const std::string& windowsPath) {
    auto path = Resolve(windowsPath);
    if (!path || path->IsRoot()) return false;
    const WindowsPath parent = path->Parent();
    std::error_code error;
    // Anything of that name is in the way, a file too. The parent must already be there: one level
    // is made, unlike CreateFolder.
    if (fs::exists(HostOf(*path), error) || !IsFolder(parent) || Unwritable(parent))
        return false;
    return fs::create_directory(HostOf(*path), error);
}

bool Disk::CopyFile(const std::string& from, const std::string& to, bool failIfExists) {
    auto source = Resolve(from);
    auto target = Resolve(to);
    if (!source || !target || target->IsRoot()) return false;
    std::string bytes;
    // The source is read whole before the target is opened, since opening empties it; a file
    // copied onto itself therefore keeps its contents.
    if (Unreadable(*source) || !ReadHost(HostOf(*source), bytes)) return false;
    const WindowsPath folder = target->Parent();
    if (!IsFolder(folder) || Unwritable(folder) || IsFolder(*target)) return false;
    if (failIfExists && IsFile(*target)) return false;
    return WriteHost(HostOf(*target), bytes);
}

bool Disk::WriteProfileString(const std::string& section, const std::string& key, const std::string& value,
                                 const std::string& file) {
    auto path = ProfileFile(file);
    if (!path || path->IsRoot() || section.empty()) return false;
    const WindowsPath folder = path->Parent();
    if (!IsFolder(folder) || Unwritable(folder) || IsFolder(*path)) return false;
    std::string text;
    // A missing file starts as empty text, but one that exists and cannot be read fails the call;
    // going on would replace its contents with the new key alone.
    if (IsFile(*path) && (Unreadable(*path) || !ReadHost(HostOf(*path), text))) return false;
    auto updated = UpdateIniText(text, section, key, value);
    return updated && WriteHost(HostOf(*path), *updated);
}

bool Disk::ListFolder(const std::string& windowsPath, vcl::FileIdentity& identity,
                      std::vector<vcl::FolderEntry>& entries) const {
    auto path = Resolve(windowsPath);
    if (!path || Unreadable(*path) || NeverAnswers(*path) || !IsFolder(*path)) return false;
    // Throws for exactly the folders the setup names, not for those below them, and only after the
    // access checks have passed.
    for (const std::string& entry : setup_.listingThrows)
        if (auto failing = Resolve(entry); failing && failing->Canonical() == path->Canonical()) throw std::bad_alloc();
    struct stat st;
    // stat follows links, so a folder reached through a link has the same identity as when reached
    // directly.
    if (stat(HostOf(*path).c_str(), &st) != 0) return false;
    identity = {uint64_t(st.st_dev), uint64_t(st.st_ino)};
    std::error_code error;
    for (fs::directory_iterator it(HostOf(*path), error), end; !error && it != end; it.increment(error)) {
        WindowsPath child = *path;
        child.parts.push_back(it->path().filename().string());
        std::error_code kindError;
        // A link to nothing fails here and is listed as Other; its error is kept apart so that it
        // does not end the listing.
        const fs::file_status status = fs::status(it->path(), kindError);
        const vcl::FolderEntry::Kind kind = fs::is_regular_file(status)? vcl::FolderEntry::File
                                            : fs::is_directory(status) ? vcl::FolderEntry::Folder
                                                                       : vcl::FolderEntry::Other;
        entries.push_back({child.parts.back(), kind, Hidden(child)});
    }
    // Entries are appended to what the caller passed in, and on a failure midway those already
    // found remain.
    return !error;
}

bool Disk::ReadFilePart(const std::string& windowsPath, uint64_t offset, size_t maxBytes,
                        std::string& bytes) const {
    bytes.clear();
    auto path = Resolve(windowsPath);
    if (!path || Unreadable(*path) || NeverAnswers(*path) || !IsFile(*path)) return false;
    std::error_code error;
    const uint64_t size = fs::file_size(HostOf(*path), error);
    if (error) return false;
    // Reading at or beyond the end succeeds with no bytes. It also keeps size - offset below from
    // wrapping round.
    if (offset >= size) return true;
    std::ifstream in(HostOf(*path), std::ios::binary);
    in.seekg(std::streamoff(offset));
    // With a size of 10, an offset of 8 and room for 5, two bytes are asked for.
    bytes.resize(size_t(std::min<uint64_t>(maxBytes, size - offset)));
    // The file may have grown since its size was taken: what was made room for, no more.
    in.read(bytes.data(), std::streamsize(bytes.size()));
    // Cut to what was really read, in case the file has shrunk meanwhile.
    bytes.resize(size_t(in.gcount()));
    return true;
}

bool Disk::AppendToFile(const std::string& windowsPath, const std::string& bytes) {
    auto path = Resolve(windowsPath);
    if (!path || !Writable(*path)) return false;
    // Creates the file when it is missing.
    std::ofstream out(HostOf(*path), std::ios::binary | std::ios::app);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

bool Disk::ReplaceFile(const std::string& windowsPath, const std::string& bytes) {
    auto path = Resolve(windowsPath);
    return path && Writable(*path) && WriteHost(HostOf(*path), bytes);
}

// ---- ini texts: the profile API's own way

std::optional<std::string> UpdateIniText(const std::string& text, const std::string& section, const std::string& key,
                                         const std::string& value) {
    auto updated = rtl::WithIniValue(rtl::WithIniSection(text, section, rtl::NewSection::Directly), section, key, value);
    if (!updated) return std::nullopt;
    // Line ends are settled last, on the finished text, so lines just added are covered too.
    return rtl::WithCrLfLines(*updated);
}

std::optional<std::string> FindIniValue(const std::string& text, const std::string& section, const std::string& key) {
    return rtl::FindIniValue(text, section, key);
}

}  // namespace headless
