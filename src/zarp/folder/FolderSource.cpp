#include "zarp/folder/FolderSource.h"

#include <utility>

#include "vcl/SystemServices.h"

namespace saver {

FolderSource::FolderSource(std::string folder)
    : folder_(std::move(folder)), deck_(folder_), answerBy_(std::chrono::steady_clock::now() + AnswerTime),
      lister_(folder_) {}

FolderSource::~FolderSource() = default;

// Waits, up to the deadline, for the first piece of the listing; false
// when it has not come (the source has then given way).
bool FolderSource::FirstFolders() {
    if (lister_.FirstAnswered(answerBy_)) return true;
    FallBack("does not answer", true);
    return false;
}

// What the lister has found so far, in its order.
void FolderSource::TakeFound() {
    if (listed_) return;
    std::string names;
    listed_ = lister_.Take(names);
    Add(names);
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
    if (fallback_ || !FirstFolders()) return fallback_->First();
    std::optional<std::string> first = Deal();
    if (!first && !listed_) {
        if (!lister_.AllAnswered(answerBy_)) {
            FallBack("does not answer", true);
            return fallback_->First();
        }
        first = Deal();
    }
    if (first) {
        taken_ = upcoming_;
        takenFailed_ = false;
        upcoming_.reset();
        return first;
    }
    FallBack(lister_.RootRead() && !lister_.Failed() ? "holds no pictures" : "cannot be read", true);
    return fallback_->First();
}

std::optional<std::string> FolderSource::Upcoming() {
    if (fallback_ || !FirstFolders()) return fallback_->Upcoming();
    if (upcoming_) return PathOf(*upcoming_);
    return Deal();
}

void FolderSource::Next() {
    if (fallback_) return fallback_->Next();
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
    reported_.resize(pictures_.Size(), false);
    if (taken_ && !reported_[*taken_]) {
        reported_[*taken_] = true;
        vcl::services().Note("skipped " + file + ": " + reason);
    }
    if (listed_ && failures_ >= pictures_.Size()) FallBack("holds no picture that can be shown", false);
}

// Its reading did not come back: the folder's share has stopped answering.
void FolderSource::Unanswered(const std::string&) {
    if (!fallback_) FallBack("does not answer", true);
}

}  // namespace saver
