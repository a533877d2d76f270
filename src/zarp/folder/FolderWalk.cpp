/*
 * Walks a picture folder depth first without recursion. A stack holds the paths of the folders
 * still to read, so a walk can halt between two folders and a later call goes on from there. Each
 * folder read reports its own pictures at once and puts its subfolders above whatever was already
 * waiting.
 */
#include "zarp/folder/FolderWalk.h"

#include <algorithm>
#include <utility>

#include "vcl/Graphics.h"

namespace saver {

namespace {

std::string Joined(const std::string& below, const std::string& name) { return below.empty() ? name : below + "/" + name; }

}  // namespace

std::string PicturePath(const std::string& folder, const std::string& picture) {
    const char delimiter = vcl::services().PathDelimiter();
    std::string path = folder;
    if (path.empty() || path.back() != delimiter) path += delimiter;
    std::string tail = picture;
    std::replace(tail.begin(), tail.end(), '/', delimiter);
    return path + tail;
}

PictureFolderWalk::PictureFolderWalk(std::string folder) : folder_(std::move(folder)) {}

void PictureFolderWalk::Walk(const PictureFound& found, const std::function<void()>& folderDone,
                             const std::atomic<bool>* stop, bool untilFound) {
    while (!Done() && !(stop && stop->load())) {
        const bool gave = ReadNext(found);
        if (folderDone) folderDone();
        if (untilFound && gave) break;
    }
}

// The next folder: its pictures, in the order of their names, and its
// folders to come, in the same order. True when it gave a picture.
bool PictureFolderWalk::ReadNext(const PictureFound& found) {
    // Walk has checked that the stack is not empty. The folder leaves it before being listed, so
    // one that cannot be read is not tried again.
    const std::string below = std::move(pending_.back());
    pending_.pop_back();
    vcl::FileIdentity identity;
    std::vector<vcl::FolderEntry> entries;
    const std::string path = below.empty() ? folder_ : PicturePath(folder_, below);
    // The identity comes with the listing, so a folder met by a second path is listed again but
    // gives nothing and stacks no subfolders, which ends a loop of links.
    if (!vcl::services().ListFolder(path, identity, entries) || !seen_.insert(identity).second) return false;
    if (below.empty()) rootRead_ = true;
    std::sort(entries.begin(), entries.end(),
              [](const vcl::FolderEntry& a, const vcl::FolderEntry& b) { return a.name < b.name; });
    const size_t firstOfFolder = pending_.size();
    bool gave = false;
    for (const vcl::FolderEntry& entry : entries) {
        if (entry.hidden || entry.name.find('\n') != std::string::npos) continue;
        if (entry.kind == vcl::FolderEntry::Folder) {
            pending_.push_back(Joined(below, entry.name));
        } else if (entry.kind == vcl::FolderEntry::File && vcl::IsPictureFile(entry.name)) {
            found(Joined(below, entry.name));
            gave = true;
        }
    }
    // The back is read next, so this folder's part alone is turned round: with x waiting and a, b
    // found, x a b becomes x b a.
    std::reverse(pending_.begin() + std::ptrdiff_t(firstOfFolder), pending_.end());
    return gave;
}

}  // namespace saver
