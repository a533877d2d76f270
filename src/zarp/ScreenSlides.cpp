#include "zarp/ScreenSlides.h"

#include <limits>
#include <string>

namespace saver {

namespace {

// How long the show waits for a slide's reading, which is done at once for
// a healthy file: activation's, then a tick's once its wipe is drawn. A
// file on a disk or share that stopped answering is left behind after it.
constexpr uint32_t FirstSlideWaitMs = 1000, TickSlideWaitMs = 500;

}  // namespace

ScreenSlides::~ScreenSlides() {
    if (readAhead_ && readAheadTaken_ && readAhead_->Pending()) source_->NeverShown();
    readAhead_.reset();
}

std::optional<SlidePlace> ScreenSlides::ShowFirst(vcl::TPicture& picture, const SlideScreen& screen) {
    picture_ = &picture;
    screen_ = screen;
    const std::optional<std::string> file = source_->First();
    SlideReadAhead first(picture, screen, file, source_->Reader());
    const std::optional<SlidePlace> place = first.Show(*source_, WaitMs(FirstSlideWaitMs));
    if (!first.Pending()) return place;
    source_->Unanswered(*file);
    const std::optional<std::string> instead = source_->First();
    SlideReadAhead again(picture, screen, instead, source_->Reader());
    return again.Show(*source_, WaitMs(FirstSlideWaitMs));
}

void ScreenSlides::ReadAhead(vcl::TPicture& picture, const SlideScreen& screen) {
    picture_ = &picture;
    screen_ = screen;
    carried_ = readAhead_.has_value() && !early_;
    early_ = false;
    if (!readAhead_) ReadUpcoming(picture, screen, false);
}

void ScreenSlides::ReadUpcoming(vcl::TPicture& picture, const SlideScreen& screen, bool early) {
    readAheadTaken_ = false;
    if (!source_) {
        readAhead_.emplace(picture, screen, std::nullopt, vcl::ReadGraphic);
        return;
    }
    const std::optional<std::string> upcoming = source_->Upcoming();
    readAhead_.emplace(picture, screen, upcoming, source_->Reader(), early);
}

// The user's next picture, for the screen that the last one was for.
void ScreenSlides::ReadNextEarly() {
    if (readAhead_ || !picture_ || !source_ || !source_->UsersPictures()) return;
    ReadUpcoming(*picture_, screen_, true);
    early_ = true;
}

std::optional<SlidePlace> ScreenSlides::Take(bool waitedOut) {
    if (!source_ || !readAhead_) return std::nullopt;
    if (!readAheadTaken_) source_->Next();
    readAheadTaken_ = true;
    std::optional<SlidePlace> place = readAhead_->Show(*source_, WaitMs(waitedOut ? 0 : TickSlideWaitMs));
    if (carried_ && readAhead_->Pending()) {  // a whole tick late: its file is left behind
        readAhead_->LeaveBehind(*source_);
        place = readAhead_->Show(*source_, WaitMs(TickSlideWaitMs));
    }
    return place;
}

void ScreenSlides::EndTick() {
    if (readAhead_ && !readAhead_->Pending()) readAhead_.reset();
    ReadNextEarly();
}

// The bound for a source whose files may stop answering; none (as long as
// the reading takes) for one whose files are the machine's own.
uint32_t ScreenSlides::WaitMs(uint32_t bound) const {
    return source_->MayStopAnswering() ? bound : std::numeric_limits<uint32_t>::max();
}

}  // namespace saver
