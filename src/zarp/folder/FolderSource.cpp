#include "zarp/folder/FolderSource.h"

#include <utility>

#include "vcl/SystemServices.h"

namespace saver {

FolderSource::FolderSource(std::string folder, CatalogueTurn turn)
    : folder_(std::move(folder)), turn_(turn), deck_(folder_), answerBy_(std::chrono::steady_clock::now() + AnswerTime),
      lister_(folder_) {}

// A card dealt for the next slide and not yet taken (the show freed in the
// middle of a tick) is to come again. Nothing here waits for the lister.
FolderSource::~FolderSource() {
    if (upcoming_) deck_.PutBack(pictures_, *upcoming_);
}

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

// The picture on the screen: the one taken last, unless it failed.
std::string FolderSource::OnScreen() const {
    const std::optional<uint32_t> shown = taken_ && !takenFailed_ ? taken_ : shown_;
    return shown ? std::string(pictures_.Name(*shown)) : "";
}

std::optional<std::string> FolderSource::Deal() {
    TakeFound();
    upcoming_ = deck_.Deal(pictures_, listed_, OnScreen());
    if (!upcoming_) return std::nullopt;
    return PathOf(*upcoming_);
}

void FolderSource::FallBack(const std::string& why, bool fromTheStart) {
    vcl::services().Note("the pictures' folder \"" + folder_ + "\" " + why + ": showing the installed slides");
    fallback_ = std::make_unique<CatalogueSource>(turn_);
    if (!fromTheStart) fallback_->SlideIndex = turn_.first;
}

// The first folders' pictures, or, when every one of them is already in
// the deck, the whole folder's; when the rest of the listing has not come
// by then, a picture of the first folders once more, outside the deck: the
// folder answers, and the deck goes on as the listing comes.
std::optional<std::string> FolderSource::First() {
    if (fallback_ || !FirstFolders()) return fallback_->First();
    std::optional<std::string> first = Deal();
    if (!first && !listed_) {
        if (!lister_.AllAnswered(answerBy_)) return Again();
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

std::optional<std::string> FolderSource::Again() {
    TakeFound();
    if (pictures_.Size() == 0) {
        FallBack("does not answer", true);
        return fallback_->First();
    }
    return PathOf(uint32_t(vcl::services().Random() % pictures_.Size()));
}

std::optional<std::string> FolderSource::Upcoming() {
    if (fallback_ || !FirstFolders()) return fallback_->Upcoming();
    if (upcoming_) return PathOf(*upcoming_);
    return Deal();
}

void FolderSource::Next() {
    if (fallback_) return fallback_->Next();
    if (taken_ && !takenFailed_) {
        failedSinceShown_.clear();
        failures_ = 0;
        shown_ = taken_;
    }
    taken_ = upcoming_;
    takenFailed_ = false;
    upcoming_.reset();
}

bool FolderSource::SkipUnshowable(const std::string& file) {
    if (fallback_) return fallback_->SkipUnshowable(file);
    takenFailed_ = true;
    if (taken_) {
        failedSinceShown_.resize(pictures_.Size(), false);
        failures_ += !failedSinceShown_[*taken_];
        failedSinceShown_[*taken_] = true;
    }
    return true;
}

// Named once per file per start; once every picture has failed since the
// last one shown, the installed slides.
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

// Its card is to come again, as one dealt and not taken is at the end.
void FolderSource::NeverShown() {
    if (fallback_ || !taken_ || takenFailed_) return;
    deck_.PutBack(pictures_, *taken_);
    taken_.reset();
}

}  // namespace saver
