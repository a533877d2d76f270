/*
 * Walks a folder tree depth first without recursion: folders still to be read wait on a stack as
 * paths below the root, and PicturePath turns them into platform paths for the listing. Picture
 * names go to walk.found as they are met, and walk.folderDone follows each folder read.
 */
#include "zarp/FolderWalk.h"

#include <algorithm>
#include <set>
#include <vector>

#include "vcl/Graphics.h"
#include "vcl/SystemServices.h"

namespace saver {

namespace {

struct Pending {
    std::string below;  // the folder's path below the walked one; "" for itself
};

std::string Joined(const std::string& below, const std::string& name) { return below.empty() ? name : below + "/" + name; }

}  // namespace

std::string PicturePath(const std::string& folder, const std::string& picture) {
    const char delimiter = vcl::services().PathDelimiter();
    std::string path = folder;
    // A folder that already ends in the delimiter, such as a root, must not get a second one.
    if (path.empty() || path.back() != delimiter) path += delimiter;
    std::string tail = picture;
    std::replace(tail.begin(), tail.end(), '/', delimiter);
    return path + tail;
}

bool WalkPictureFolder(const PictureFolderWalk& walk) {
    std::set<vcl::FileIdentity> seen;
    std::vector<Pending> pending{{""}};
    std::vector<vcl::FolderEntry> entries;
    bool rootRead = false;
    while (!pending.empty()) {
        if (walk.stop && walk.stop->load()) break;
        const Pending folder = std::move(pending.back());
        pending.pop_back();
        vcl::FileIdentity identity;
        entries.clear();
        const std::string path = folder.below.empty() ? walk.folder : PicturePath(walk.folder, folder.below);
        if (!vcl::services().ListFolder(path, identity, entries)) continue;
        // The identity is known only once the folder is listed, so a repeat is dropped here,
        // before its entries are used; that is what ends a loop of links.
        if (!seen.insert(identity).second) continue;
        if (folder.below.empty()) rootRead = true;
        // In the order of their names, so that the walk goes the same way
        // every time: the files, then the folders one by one.
        std::sort(entries.begin(), entries.end(),
                  [](const vcl::FolderEntry& a, const vcl::FolderEntry& b) { return a.name < b.name; });
        const size_t firstOfFolder = pending.size();
        for (const vcl::FolderEntry& entry : entries) {
            if (walk.stop && walk.stop->load()) break;
            if (entry.hidden || entry.name.find('\n') != std::string::npos) continue;
            if (entry.kind == vcl::FolderEntry::Folder)
                pending.push_back({Joined(folder.below, entry.name)});
            else if (entry.kind == vcl::FolderEntry::File && vcl::IsPictureFile(entry.name))
                walk.found(Joined(folder.below, entry.name));
        }
        // The stack is popped from its end, so this folder's additions are turned round: "a", "b"
        // become "b", "a", and "a" is read next.
        std::reverse(pending.begin() + std::ptrdiff_t(firstOfFolder), pending.end());
        if (walk.folderDone) walk.folderDone();
    }
    return rootRead;
}

}  // namespace saver
