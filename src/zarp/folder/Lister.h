// The folder's listing off the GUI thread: every thread and atomic of the
// folder's code is here. Two pieces of work walk the folder (FolderWalk.h):
// the first reads folders until one gives a picture; the second, started
// once the first is taken, reads the rest and hands on what it finds
// folder by folder, through a list that no lock guards (nothing that the
// GUI thread could wait on). The folder may be on a share that stops
// answering: the GUI thread waits for a piece only up to a deadline, and
// the lister's end stops and leaves its work, never waits for it; what the
// work touches is shared with it, so it may end long after. A failure of
// the work (memory running out) ends the listing as a folder that cannot
// be read.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "vcl/SystemServices.h"

namespace saver {

class FolderLister {
public:
    using Deadline = std::chrono::steady_clock::time_point;

    // Starts the first piece.
    explicit FolderLister(const std::string& folder);
    ~FolderLister();
    FolderLister(const FolderLister&) = delete;
    FolderLister& operator=(const FolderLister&) = delete;

    // Waits up to deadline for the first piece; once it is done, starts the
    // second, unless the first read the whole folder. False: no answer yet.
    bool FirstAnswered(Deadline deadline);
    // Waits up to deadline for the whole listing. False: not done yet.
    bool AllAnswered(Deadline deadline);
    // Appends to names what was found since the last call, in the walk's
    // order, each ended by a line break (none before the first piece is
    // answered). True once names holds the whole listing's last.
    bool Take(std::string& names);
    // Once the first piece is answered: whether the folder itself could be
    // read; and whether the work failed.
    bool RootRead() const;
    bool Failed() const;

private:
    struct Shared;
    void StartRest();

    std::shared_ptr<Shared> shared_;
    bool firstAnswered_ = false;
    bool firstTaken_ = false;
    bool whole_ = false;  // the first piece read the whole folder, or failed
    std::unique_ptr<vcl::BackgroundWork> first_, rest_;
};

}  // namespace saver
