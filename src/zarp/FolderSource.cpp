/*
 * Deals pictures out of a folder while it is still being listed. The constructor starts the first
 * piece of the walk; the first call of First or Upcoming waits for it and starts the lister if
 * folders remain, whose batches reach pictures_ through the found_ stack whenever a card is dealt.
 * A card moves from upcoming_ to taken_, and failures_ counts the unshowable ones in a row. Once
 * fallback_ is set, Upcoming, Next and SkipUnshowable pass to the installed slides.
 */
#include "zarp/FolderSource.h"

#include <utility>

namespace saver {

FolderSource::FolderSource(std::string folder) : folder_(std::move(folder)), deck_(folder_), walk_(folder_) {
    first_ = vcl::services().RunInBackground(
        [this] { walk_.Walk([this](const std::string& picture) { firstNames_ += picture + '\n'; }, {}, &stop_, true); });
}

FolderSource::~FolderSource() {
    // stop_ is set first so that the work ends early; found_ is emptied only after both pieces
    // have ended, when nothing can push to it any more.
    stop_ = true;
    lister_.reset();
    first_.reset();
    for (Found* found = found_.exchange(nullptr); found;) delete std::exchange(found, found->next);
}

// Waits for the first piece of the listing, then lists the rest on its own.
void FolderSource::FirstFolders() {
    if (!first_) return;
    // The background work fills firstNames_ without a lock, so it may be read only after this
    // wait.
    first_->Wait();
    first_.reset();
    Add(firstNames_);
    firstNames_.clear();
    if (walk_.Done()) {
        listed_ = true;
        return;
    }
    lister_ = vcl::services().RunInBackground([this] {
        std::string names;
        auto handOn = [this, &names] {
            if (names.empty()) return;
            auto* found = new Found{std::move(names), found_.load()};
            // A failed exchange writes the current head into found->next, so the retry needs no
            // reload.
            while (!found_.compare_exchange_weak(found->next, found)) {
            }
            names.clear();
        };
        walk_.Walk([&names](const std::string& picture) { names += picture + '\n'; }, handOn, &stop_);
        lastHandedOn_ = true;
    });
}

// What the lister has handed on so far, in its order.
void FolderSource::TakeFound() {
    if (listed_ || !lister_) return;
    // Read before the inbox is emptied: read afterwards, it could turn true along with a batch
    // that this call missed, and listed_ would be set with names still waiting.
    const bool last = lastHandedOn_.load();
    Found* found = found_.exchange(nullptr);
    std::vector<Found*> inOrder;
    for (; found; found = found->next) inOrder.push_back(found);
    for (auto it = inOrder.rbegin(); it != inOrder.rend(); ++it) {
        Add((*it)->names);
        delete *it;
    }
    listed_ = last;
}

void FolderSource::Add(const std::string& names) {
    size_t start = 0;
    for (size_t end; (end = names.find('\n', start)) != std::string::npos; start = end + 1)
        pictures_.Add(std::string_view(names).substr(start, end - start));
}

std::string FolderSource::PathOf(uint32_t picture) const {
    return PicturePath(folder_, std::string(pictures_.Name(picture)));
}

std::optional<std::string> FolderSource::Deal() {
    TakeFound();
    upcoming_ = deck_.Deal(pictures_, listed_);
    if (!upcoming_) return std::nullopt;
    return PathOf(*upcoming_);
}

void FolderSource::FallBack(const std::string& why, bool fromTheStart) {
    vcl::services().Note("the pictures' folder \"" + folder_ + "\" " + why + ": showing the installed slides");
    fallback_ = std::make_unique<CatalogueSource>();
    if (!fromTheStart) fallback_->SlideIndex = 0;
}

// The first folders' pictures, or, when every one of them is already in
// the deck, the whole folder's.
std::optional<std::string> FolderSource::First() {
    FirstFolders();
    std::optional<std::string> first = Deal();
    if (!first && lister_) {
        lister_->Wait();
        first = Deal();
    }
    if (first) {
        taken_ = upcoming_;
        takenFailed_ = false;
        upcoming_.reset();
        return first;
    }
    FallBack(walk_.RootRead() ? "holds no pictures" : "cannot be read", true);
    return fallback_->First();
}

std::optional<std::string> FolderSource::Upcoming() {
    if (fallback_) return fallback_->Upcoming();
    FirstFolders();
    if (upcoming_) return PathOf(*upcoming_);
    return Deal();
}

void FolderSource::Next() {
    if (fallback_) return fallback_->Next();
    // Only a card that went by without failing ends the run of failures.
    if (taken_ && !takenFailed_) failures_ = 0;
    taken_ = upcoming_;
    takenFailed_ = false;
    upcoming_.reset();
}

bool FolderSource::SkipUnshowable(const std::string& file) {
    if (fallback_) return fallback_->SkipUnshowable(file);
    takenFailed_ = true;
    ++failures_;
    return true;
}

// Named once per file per start; after one whole pass of failures in a
// row, the installed slides.
void FolderSource::PassedOver(const std::string& file, const std::string& reason) {
    if (fallback_) return;
    // The list may have grown since the last report; marks already set are kept.
    reported_.resize(pictures_.Size(), false);
    if (taken_ && !reported_[*taken_]) {
        reported_[*taken_] = true;
        vcl::services().Note("skipped " + file + ": " + reason);
    }
    // A pass can be judged only against the complete list: with three pictures listed, the third
    // failure in a row gives up the folder.
    if (listed_ && failures_ >= pictures_.Size()) FallBack("holds no picture that can be shown", false);
}

}  // namespace saver
