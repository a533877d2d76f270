#include "zarp/FolderSource.h"

#include <utility>

#include "zarp/FolderWalk.h"

namespace saver {

FolderSource::FolderSource(std::string folder) : folder_(std::move(folder)), deck_(folder_) {
    lister_ = vcl::services().RunInBackground([this] { List(); });
}

FolderSource::~FolderSource() {
    stop_ = true;
    lister_.reset();
}

// The lister's side: hands on what it found after each folder.
void FolderSource::List() {
    std::string found;
    auto handOn = [this, &found] {
        if (found.empty()) return;
        {
            const std::lock_guard<std::mutex> lock(inbox_.mutex);
            inbox_.names += found;
        }
        found.clear();
        inbox_.changed.notify_all();
    };
    PictureFolderWalk walk;
    walk.folder = folder_;
    walk.found = [&found](const std::string& picture) { found += picture + '\n'; };
    walk.folderDone = handOn;
    walk.stop = &stop_;
    const bool rootRead = WalkPictureFolder(walk);
    handOn();
    {
        const std::lock_guard<std::mutex> lock(inbox_.mutex);
        inbox_.done = true;
        inbox_.rootRead = rootRead;
    }
    inbox_.changed.notify_all();
}

void FolderSource::TakeFound() {
    std::string names;
    {
        const std::lock_guard<std::mutex> lock(inbox_.mutex);
        names.swap(inbox_.names);
        listed_ = inbox_.done;
        rootRead_ = inbox_.rootRead;
    }
    size_t start = 0;
    for (size_t end; (end = names.find('\n', start)) != std::string::npos; start = end + 1)
        pictures_.Add(std::string_view(names).substr(start, end - start));
}

void FolderSource::WaitForMore() {
    std::unique_lock<std::mutex> lock(inbox_.mutex);
    inbox_.changed.wait(lock, [this] { return !inbox_.names.empty() || inbox_.done; });
}

std::optional<std::string> FolderSource::Deal() {
    TakeFound();
    upcoming_ = deck_.Deal(pictures_, listed_);
    if (!upcoming_) return std::nullopt;
    return PicturePath(folder_, std::string(pictures_.Name(*upcoming_)));
}

void FolderSource::FallBack(const std::string& why, bool fromTheStart) {
    vcl::services().Note("the pictures' folder \"" + folder_ + "\" " + why + ": showing the installed slides");
    fallback_ = std::make_unique<CatalogueSource>();
    if (!fromTheStart) fallback_->SlideIndex = 0;
}

// Waits for the lister until it has found a picture not yet dealt, or has
// ended.
std::optional<std::string> FolderSource::First() {
    for (;;) {
        if (std::optional<std::string> first = Deal()) {
            taken_ = upcoming_;
            takenFailed_ = false;
            upcoming_.reset();
            return first;
        }
        if (listed_) break;
        WaitForMore();
    }
    FallBack(rootRead_ ? "holds no pictures" : "cannot be read", true);
    return fallback_->First();
}

std::optional<std::string> FolderSource::Upcoming() {
    if (fallback_) return fallback_->Upcoming();
    if (upcoming_) return PicturePath(folder_, std::string(pictures_.Name(*upcoming_)));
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

}  // namespace saver
