// The walk through a folder of pictures and every folder below it, over
// the platform's listing (SystemServices::ListFolder): hidden files and
// folders are passed over, a folder reached twice (a link, a mount, a
// loop) is read once, and one that cannot be read is passed over. It runs
// on the folder source's own thread: it touches nothing but the listing
// and what it is given.
#pragma once

#include <atomic>
#include <functional>
#include <string>

namespace saver {

struct PictureFolderWalk {
    // The folder as the settings name it.
    std::string folder;
    // Each picture file (vcl::IsPictureFile) by its path below the folder,
    // "/" between folders. A name holding a line break is passed over: it
    // could not stand in the deck's log.
    std::function<void(const std::string& picture)> found;
    // After each folder read, so that what was found can be handed on.
    std::function<void()> folderDone;
    // Set by another thread: the walk ends at its next entry.
    const std::atomic<bool>* stop = nullptr;
};

// Walks it; false when the folder itself cannot be read.
bool WalkPictureFolder(const PictureFolderWalk& walk);

// folder + the platform's delimiter + picture, its "/" turned into the
// delimiter.
std::string PicturePath(const std::string& folder, const std::string& picture);

}  // namespace saver
