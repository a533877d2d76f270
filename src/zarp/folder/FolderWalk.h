// The walk through a folder of pictures and every folder below it, over
// the platform's listing (SystemServices::ListFolder): hidden files and
// folders are passed over, a folder reached twice (a link, a mount, a
// loop) is read once, and one that cannot be read is passed over. It can
// be walked in pieces, each on a thread of the lister's (Lister.h): it touches
// nothing but the listing, its own state and what it is given.
#pragma once

#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "vcl/SystemServices.h"

namespace saver {

class PictureFolderWalk {
public:
    // Each picture file (vcl::IsPictureFile) by its path below the folder,
    // "/" between folders. A name holding a line break is passed over: it
    // could not stand in the deck's log.
    using PictureFound = std::function<void(const std::string& picture)>;

    explicit PictureFolderWalk(std::string folder);

    // Reads folder after folder until none is left, or stop is set, or
    // (untilFound) one has given a picture. folderDone runs after each.
    void Walk(const PictureFound& found, const std::function<void()>& folderDone = {},
              const std::atomic<bool>* stop = nullptr, bool untilFound = false);

    bool Done() const { return pending_.empty(); }
    bool RootRead() const { return rootRead_; }

private:
    bool ReadNext(const PictureFound& found);

    const std::string folder_;
    std::vector<std::string> pending_{""};  // folders below the walked one, the next last
    std::set<vcl::FileIdentity> seen_;
    bool rootRead_ = false;
};

// folder + the platform's delimiter + picture, its "/" turned into the
// delimiter.
std::string PicturePath(const std::string& folder, const std::string& picture);

}  // namespace saver
