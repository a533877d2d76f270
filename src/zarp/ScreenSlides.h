// One screen's slides: where they come from and the read-ahead of the next
// one, through the show's ticks. The show has one for the screen, or one
// for each monitor when it runs on every monitor, each with a source of
// its own, so each screen's readings are waited for, left behind, skipped
// and put back by the same rules.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "vcl/Graphics.h"
#include "zarp/SlidePlace.h"
#include "zarp/SlideReadAhead.h"
#include "zarp/SlideSource.h"

namespace saver {

class ScreenSlides {
public:
    explicit ScreenSlides(std::unique_ptr<SlideSource> source) : source_(std::move(source)) {}
    // A card taken and still being read was never shown: it is put back.
    ~ScreenSlides();
    ScreenSlides(const ScreenSlides&) = delete;
    ScreenSlides& operator=(const ScreenSlides&) = delete;

    SlideSource* Source() const { return source_.get(); }

    // Activation's slide: the source's first, read at once into picture.
    // The next is read when the first tick starts: the shows on the other
    // monitors, started beside this one, deal their first pictures from
    // the same deck before any deals a second. From then on the user's own
    // pictures are read ahead: each next one as soon as the one before is
    // taken.
    std::optional<SlidePlace> ShowFirst(vcl::TPicture& picture, const SlideScreen& screen);
    // A tick's start: reading the slide it shows begins, while the wipe
    // draws, unless it began before; one still read from the last tick is
    // this tick's.
    void ReadAhead(vcl::TPicture& picture, const SlideScreen& screen);
    // Once the wipe is drawn: the source moves on, the slide read ahead
    // becomes the picture. Its place, as SlideReadAhead::Show. Where another
    // screen's reading has already had the tick's wait (waitedOut), a
    // reading that may stop answering is not waited for again.
    std::optional<SlidePlace> Take(bool waitedOut = false);
    // Its reading did not answer in the wait: the slide stays on.
    bool Pending() const { return readAhead_ && readAhead_->Pending(); }
    // However the tick ended: a slide not read yet stays on for the next;
    // otherwise the user's next picture starts being read.
    void EndTick();

private:
    uint32_t WaitMs(uint32_t bound) const;
    void ReadUpcoming(vcl::TPicture& picture, const SlideScreen& screen, bool early);
    void ReadNextEarly();

    std::unique_ptr<SlideSource> source_;
    std::optional<SlideReadAhead> readAhead_;  // after the source: the first to go
    bool carried_ = false;                     // readAhead_ is the last tick's
    bool readAheadTaken_ = false;              // the source has moved past its file
    bool early_ = false;                       // readAhead_ began before its tick
    vcl::TPicture* picture_ = nullptr;         // where the slides go, and for which screen
    SlideScreen screen_;
};

}  // namespace saver
