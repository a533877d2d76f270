#include "zarp/SlideReadAhead.h"

#include <atomic>
#include <utility>

#include "rtl/SysUtils.h"

namespace saver {

namespace {

// The failure in the words of its report, and what the reader found.
std::string FailureText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const rtl::Exception& e) {
        return e.Detail().empty() ? e.Message() : e.Message() + " (" + e.Detail() + ")";
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "it cannot be read";
    }
}

}  // namespace

struct SlideReadAhead::Reading {
    Reading(std::string file, PictureReader reader, const SlideScreen& screen)
        : file(std::move(file)), reader(reader), screen(screen) {}

    const std::string file;
    const PictureReader reader;
    const SlideScreen screen;
    // The file system has answered: what is left is decoding, which ends.
    std::atomic<bool> answered{false};
    std::unique_ptr<vcl::TGraphic> graphic;
    std::exception_ptr failure;
    std::optional<SlidePlace> place;
    bool drawable = true;

    void Run();
    std::string Unshowable() const;
};

void SlideReadAhead::Reading::Run() {
    try {
        graphic = reader(file);
    } catch (...) {
        failure = std::current_exception();
        return;
    }
    answered = true;
    try {
        place = PlaceOf(graphic->Width(), graphic->Height(), screen);
        if (place->shownPart) drawable = graphic->Prepare(place->width, place->height, *place->shownPart);
    } catch (...) {  // no place: the placement raises it again, on the GUI thread, as it would have
        place.reset();
    }
}

// A picture that cannot be drawn raises at its render what it found, at
// once: its prepared render keeps the failure.
std::string SlideReadAhead::Reading::Unshowable() const {
    if (failure) return FailureText(failure);
    try {
        graphic->RenderPart(place->width, place->height, *place->shownPart);
    } catch (...) {
        return FailureText(std::current_exception());
    }
    return "it cannot be drawn";
}

SlideReadAhead::SlideReadAhead(vcl::TPicture& picture, const SlideScreen& screen,
                               const std::optional<std::string>& file, PictureReader reader, bool early)
    : picture_(picture), screen_(screen) {
    if (file) Start(*file, reader, early);
}

SlideReadAhead::~SlideReadAhead() = default;

void SlideReadAhead::Start(const std::string& file, PictureReader reader, bool early) {
    reading_ = std::make_shared<Reading>(file, reader, screen_);
    auto run = [reading = reading_] { reading->Run(); };
    work_ = early ? vcl::services().RunAbandonableBelow(std::move(run)) : vcl::services().RunAbandonable(std::move(run));
}

std::optional<SlidePlace> SlideReadAhead::Show(SlideSource& source, uint32_t ms) {
    while (work_) {
        // A file read whole is decoded however long that takes: only a file
        // system that does not answer is left waiting.
        if (!work_->WaitFor(ms)) {
            if (!reading_->answered) return std::nullopt;
            work_->Wait();
        }
        work_.reset();
        Reading& read = *reading_;
        if ((read.failure || !read.drawable) && source.SkipUnshowable(read.file)) {
            source.PassedOver(read.file, read.Unshowable());
            if (read.graphic) picture_.SetAside();  // its memory would have gone for the one read
            if (const std::optional<std::string> next = source.Upcoming()) {
                source.Next();
                Start(*next, source.Reader());
            }
            continue;
        }
        if (read.failure) std::rethrow_exception(read.failure);
        picture_.Assign(std::move(read.graphic));
        return read.place;
    }
    return std::nullopt;
}

void SlideReadAhead::LeaveBehind(SlideSource& source) {
    if (!work_) return;
    work_.reset();
    source.Unanswered(reading_->file);
    if (const std::optional<std::string> next = source.Upcoming()) {
        source.Next();
        Start(*next, source.Reader());
    }
}

}  // namespace saver
