// The user's own folder of pictures, dealt like a shuffled deck (Deck.h):
// every picture in the folder and the folders below it whose extension
// names a format that the readers know (vcl/PictureFormats.h). The
// folder is listed in the background (Lister.h): activation waits for the
// first folders that give a picture, the rest is listed while the show
// goes on, and the show deals from what has been found so far, so a large
// folder starts as soon as a small one. A folder that has not answered
// within AnswerTime of the source's start (a share or disk that stopped
// answering) gives way to the installed slides; the source's end leaves
// its listing behind, never waits for it.
//
// What cannot be shown is passed over at once, with a line naming the file
// and why, once per file per start. A folder that cannot be read, holds no
// picture, or none that can be shown (after one whole pass of failures)
// gives way to the installed slides, with a line that says why.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zarp/CatalogueSource.h"
#include "zarp/folder/Deck.h"
#include "zarp/folder/FolderWalk.h"
#include "zarp/folder/Lister.h"
#include "zarp/folder/PictureList.h"
#include "zarp/SlideSource.h"

namespace saver {

class FolderSource final : public SlideSource {
public:
    static constexpr std::chrono::milliseconds AnswerTime{1800};  // within 2 s of the program's start

    // Starts listing folder; the installed slides it may give way to are
    // taken in that turn.
    explicit FolderSource(std::string folder, CatalogueTurn turn = {});
    ~FolderSource() override;
    FolderSource(const FolderSource&) = delete;
    FolderSource& operator=(const FolderSource&) = delete;

    std::optional<std::string> First() override;
    std::optional<std::string> Upcoming() override;
    void Next() override;
    bool SkipUnshowable(const std::string& file) override;
    void PassedOver(const std::string& file, const std::string& reason) override;
    void Unanswered(const std::string& file) override;
    void NeverShown() override;
    bool MayStopAnswering() const override { return !fallback_; }
    bool UsersPictures() const override { return !fallback_; }

    // Whether the show has given way to the installed slides.
    bool FellBack() const { return fallback_ != nullptr; }

private:
    bool FirstFolders();
    void TakeFound();
    void Add(const std::string& names);
    std::string OnScreen() const;
    std::optional<std::string> Deal();
    std::optional<std::string> Again();
    std::string PathOf(uint32_t picture) const;
    void FallBack(const std::string& why, bool fromTheStart);

    const std::string folder_;
    const CatalogueTurn turn_;
    Deck deck_;
    PictureList pictures_;
    bool listed_ = false;  // the whole folder is in pictures_
    std::optional<uint32_t> upcoming_;
    std::optional<uint32_t> taken_;  // the card the show read last
    bool takenFailed_ = false;
    std::optional<uint32_t> shown_;  // the last one taken before it that did not fail
    std::vector<bool> failedSinceShown_;
    uint32_t failures_ = 0;       // of them
    std::vector<bool> reported_;  // files named as unshowable this start
    std::unique_ptr<CatalogueSource> fallback_;
    const FolderLister::Deadline answerBy_;
    FolderLister lister_;
};

}  // namespace saver
