#include "zarp/SlideReadAhead.h"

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

SlideReadAhead::SlideReadAhead(vcl::TPicture& picture, const SlideScreen& screen,
                               const std::optional<std::string>& file, When when)
    : picture_(picture), screen_(screen) {
    if (file) Start(*file, when);
}

SlideReadAhead::~SlideReadAhead() {
    work_.reset();
    PutBack();
}

void SlideReadAhead::Start(const std::string& file, When when) {
    if (!shown_) shown_ = picture_.SetAside();
    reading_ = true;
    file_ = file;
    graphic_.reset();
    failure_ = nullptr;
    place_.reset();
    drawable_ = true;
    if (when == When::AtOnce)
        Read();
    else
        work_ = vcl::services().RunInBackground([this] { Read(); });
}

void SlideReadAhead::Read() {
    try {
        graphic_ = vcl::ReadGraphic(file_);
    } catch (...) {
        failure_ = std::current_exception();
        return;
    }
    shown_.reset();
    try {
        place_ = PlaceOf(graphic_->Width(), graphic_->Height(), screen_);
        if (place_->shownPart) drawable_ = graphic_->Prepare(place_->width, place_->height, *place_->shownPart);
    } catch (...) {  // no place: the placement raises it again, on the GUI thread, as it would have
        place_.reset();
    }
}

std::optional<SlidePlace> SlideReadAhead::Show(SlideSource& source) {
    while (reading_) {
        if (work_) work_->Wait();
        work_.reset();
        reading_ = false;
        if ((failure_ || !drawable_) && source.SkipUnshowable(file_)) {
            source.PassedOver(file_, Unshowable());
            graphic_.reset();
            if (const std::optional<std::string> next = source.Upcoming()) {
                source.Next();
                Start(*next, When::AtOnce);
            }
            continue;
        }
        if (failure_) {
            PutBack();
            std::rethrow_exception(failure_);
        }
        picture_.Assign(std::move(graphic_));
        return place_;
    }
    PutBack();
    return std::nullopt;
}

// A picture that cannot be drawn raises at its render what it found, at
// once: its prepared render keeps the failure.
std::string SlideReadAhead::Unshowable() const {
    if (failure_) return FailureText(failure_);
    try {
        graphic_->RenderPart(place_->width, place_->height, *place_->shownPart);
    } catch (...) {
        return FailureText(std::current_exception());
    }
    return "it cannot be drawn";
}

void SlideReadAhead::PutBack() {
    if (shown_) picture_.PutBack(std::move(shown_));
}

}  // namespace saver
