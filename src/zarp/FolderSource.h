// The user's own folder of pictures, dealt like a shuffled deck (Deck.h):
// every JPEG and PNG picture in the folder and the folders below it. The
// folder is listed (FolderWalk.h) in the background, in two pieces of work
// that this source owns and ends: the first, which activation waits for,
// reads folders until one gives a picture; the second, the lister, reads
// the rest on a thread of its own while the show goes on, and hands on
// what it finds folder by folder. The show deals from what has been found
// so far, so a large folder starts as soon as a small one. The lister
// touches only the listing, the walk and the source's inbox (atomics: no
// lock that a tick could wait on); the source's end (when an activation
// makes another, or the show ends) stops it at its next folder and waits.
//
// What cannot be shown is passed over at once, with a line naming the file
// and why, once per file per start. A folder that cannot be read, holds no
// picture, or none that can be shown (after one whole pass of failures)
// gives way to the installed slides, with a line that says why.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vcl/SystemServices.h"
#include "zarp/CatalogueSource.h"
#include "zarp/Deck.h"
#include "zarp/FolderWalk.h"
#include "zarp/PictureList.h"
#include "zarp/SlideSource.h"

namespace saver {

class FolderSource final : public SlideSource {
public:
    // Starts listing folder.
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

private:
    // What the lister found in some folders, each name ended by a line break.
    struct Found {
        std::string names;
        Found* next = nullptr;
    };

    void FirstFolders();
    void TakeFound();
    void Add(const std::string& names);
    std::optional<std::string> Deal();
    std::string PathOf(uint32_t picture) const;
    void FallBack(const std::string& why, bool fromTheStart);

    const std::string folder_;
    Deck deck_;
    PictureList pictures_;
    bool listed_ = false;  // the whole folder is in pictures_
    std::optional<uint32_t> upcoming_;
    std::optional<uint32_t> taken_;  // the card the show read last
    bool takenFailed_ = false;
    uint32_t failures_ = 0;       // in a row
    std::vector<bool> reported_;  // files named as unshowable this start
    std::unique_ptr<CatalogueSource> fallback_;

    // The lister's side.
    PictureFolderWalk walk_;
    std::string firstNames_;               // the first piece's, read once it is waited for
    std::atomic<Found*> found_{nullptr};   // the lister's, latest first
    std::atomic<bool> lastHandedOn_{false};
    std::atomic<bool> stop_{false};
    std::unique_ptr<vcl::BackgroundWork> first_;   // last: they end first
    std::unique_ptr<vcl::BackgroundWork> lister_;
};

}  // namespace saver
