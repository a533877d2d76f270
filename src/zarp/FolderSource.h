// The user's own folder of pictures, dealt like a shuffled deck (Deck.h):
// every JPEG and PNG picture in the folder and the folders below it. The
// folder is listed on a thread of its own (the lister, FolderWalk.h),
// which this source owns from its making to its end: it hands on what it
// finds folder by folder, and the show deals from what has been found so
// far, so a large folder starts as soon as a small one. The lister touches
// only the listing and the source's inbox; its end (the source's, when an
// activation makes another or the show ends) stops it at its next entry
// and waits for it.
//
// What cannot be shown is passed over at once, with a line naming the file
// and why, once per file per start. A folder that cannot be read, holds no
// picture, or none that can be shown (after one whole pass of failures)
// gives way to the installed slides, with a line that says why.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "vcl/SystemServices.h"
#include "zarp/CatalogueSource.h"
#include "zarp/Deck.h"
#include "zarp/PictureList.h"
#include "zarp/SlideSource.h"

namespace saver {

class FolderSource final : public SlideSource {
public:
    // Starts listing folder. The platform must run background work on a
    // thread of its own or at once: First waits for the lister's first
    // pictures.
    explicit FolderSource(std::string folder);
    ~FolderSource() override;
    FolderSource(const FolderSource&) = delete;
    FolderSource& operator=(const FolderSource&) = delete;

    std::optional<std::string> First() override;
    std::optional<std::string> Upcoming() override;
    void Next() override;
    bool SkipUnshowable(const std::string& file) override;
    void PassedOver(const std::string& file, const std::string& reason) override;

    // Whether the show has given way to the installed slides.
    bool FellBack() const { return fallback_ != nullptr; }
    const PictureList& Pictures() const { return pictures_; }

private:
    // What the lister hands on to the GUI thread.
    struct Inbox {
        std::mutex mutex;
        std::condition_variable changed;
        std::string names;  // found since the last look, each ended by a line break
        bool done = false;
        bool rootRead = false;
    };

    void List();
    void TakeFound();
    void WaitForMore();
    std::optional<std::string> Deal();
    void FallBack(const std::string& why, bool fromTheStart);

    const std::string folder_;
    Deck deck_;
    PictureList pictures_;
    bool listed_ = false;  // the lister has ended
    bool rootRead_ = false;
    std::optional<uint32_t> upcoming_;
    std::optional<uint32_t> taken_;  // the card the show read last
    bool takenFailed_ = false;
    uint32_t failures_ = 0;       // in a row
    std::vector<bool> reported_;  // files named as unshowable this start
    std::unique_ptr<CatalogueSource> fallback_;

    Inbox inbox_;
    std::atomic<bool> stop_{false};
    std::unique_ptr<vcl::BackgroundWork> lister_;  // last: it ends first
};

}  // namespace saver
