/*
 * Runs one folder walk as two pieces of background work, the second going on where the first
 * halted, and passes the names to the GUI thread. The first piece fills a plain string, read after
 * its wait has succeeded; the second pushes batches onto an atomic list that Take empties in one
 * exchange. FirstAnswered has to succeed before Take yields anything, and it starts the second
 * piece.
 */
#include "zarp/folder/Lister.h"

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

#include "zarp/folder/FolderWalk.h"

namespace saver {

namespace {

// What the second piece found in some folders, each name ended by a line
// break; the latest first.
struct HandedOn {
    std::string names;
    HandedOn* next = nullptr;
};

uint32_t MsUntil(FolderLister::Deadline deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // A deadline already past gives 0; a negative count would turn into a huge wait as uint32_t.
    return uint32_t(std::max<int64_t>(0, left.count()));
}

}  // namespace

// What the work touches: the GUI thread reads walk and firstNames only
// once the first piece is answered, and the rest through the atomics.
struct FolderLister::Shared {
    explicit Shared(const std::string& folder) : walk(folder) {}
    ~Shared() {
        for (HandedOn* found = handedOn.exchange(nullptr); found;) delete std::exchange(found, found->next);
    }

    PictureFolderWalk walk;
    std::string firstNames;
    std::atomic<HandedOn*> handedOn{nullptr};
    std::atomic<bool> lastHandedOn{false};
    std::atomic<bool> stop{false};
    std::atomic<bool> failed{false};

    void HandOn(std::string& names) {
        if (names.empty()) return;
        auto* found = new HandedOn{std::move(names), handedOn.load()};
        // A failed exchange writes the current head into found->next, so the empty loop retries
        // with the right link.
        while (!handedOn.compare_exchange_weak(found->next, found)) {
        }
        names.clear();
    }
};

FolderLister::FolderLister(const std::string& folder) : shared_(std::make_shared<Shared>(folder)) {
    // The work captures its own reference to Shared and not the lister, which may be gone before a
    // slow listing returns.
    first_ = vcl::services().RunAbandonable([shared = shared_] {
        try {
            shared->walk.Walk([&shared](const std::string& picture) { shared->firstNames += picture + '\n'; }, {},
                              &shared->stop, true);
        } catch (...) {
            shared->firstNames.clear();
            shared->failed = true;
        }
    });
}

FolderLister::~FolderLister() { shared_->stop = true; }

bool FolderLister::FirstAnswered(Deadline deadline) {
    if (firstAnswered_) return true;
    if (!first_->WaitFor(MsUntil(deadline))) return false;
    firstAnswered_ = true;
    first_.reset();
    // A failure counts as whole: no second piece starts, and Take reports the end.
    whole_ = shared_->failed || shared_->walk.Done();
    if (!whole_) StartRest();
    return true;
}

void FolderLister::StartRest() {
    rest_ = vcl::services().RunAbandonable([shared = shared_] {
        std::string names;
        try {
            shared->walk.Walk([&names](const std::string& picture) { names += picture + '\n'; },
                              [&] { shared->HandOn(names); }, &shared->stop);
        } catch (...) {
            shared->failed = true;
        }
        // Set after the last HandOn, and after a failure too, so the listing still comes to an
        // end.
        shared->lastHandedOn = true;
    });
}

bool FolderLister::AllAnswered(Deadline deadline) {
    if (!FirstAnswered(deadline)) return false;
    return whole_ || rest_->WaitFor(MsUntil(deadline));
}

bool FolderLister::Take(std::string& names) {
    if (!firstAnswered_) return false;
    if (!firstTaken_) {
        names += shared_->firstNames;
        shared_->firstNames.clear();
        firstTaken_ = true;
    }
    if (whole_) return true;
    // Read before the list is emptied: the other way round, a batch handed on between the two
    // steps would be left behind while Take reports the end.
    const bool last = shared_->lastHandedOn.load();
    std::vector<HandedOn*> inOrder;
    for (HandedOn* found = shared_->handedOn.exchange(nullptr); found; found = found->next) inOrder.push_back(found);
    // Batches handed on as A, B, C are linked C, B, A; going backwards restores the walk's order.
    for (auto it = inOrder.rbegin(); it != inOrder.rend(); ++it) {
        names += (*it)->names;
        delete *it;
    }
    return last;
}

bool FolderLister::RootRead() const { return firstAnswered_ && shared_->walk.RootRead(); }

bool FolderLister::Failed() const { return shared_->failed; }

}  // namespace saver
