// Where the show's slides come from. The show owns one source, made anew at
// each activation (MakeSlideSource.h), and asks it for each slide's file,
// on the GUI thread only:
//
//   activation   First, the file read and shown at once;
//   each tick    Upcoming at its start, the file read while the wipe draws;
//                Next once the wipe is drawn, where the tick takes it.
//
// A file that cannot be shown (it cannot be opened, is no picture the
// readers know, is damaged or too large) goes to SkipUnshowable, which
// tells the show what to do about it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "vcl/Graphics.h"

namespace saver {

// How a source's file is read into a graphic: asked of the source on the
// GUI thread, called off it.
using PictureReader = std::unique_ptr<vcl::TGraphic> (*)(const std::string& path);

class SlideSource {
public:
    virtual ~SlideSource() = default;

    // The file that activation shows; none for no slide. Raises what the
    // source reports itself (its folder unusable, say), as a failed load.
    virtual std::optional<std::string> First() = 0;
    // The file that the next Next passes: the one the next tick shows,
    // told at the tick's start so that it is read while the wipe draws.
    // None when that tick reads no file. Asked again, the same answer.
    virtual std::optional<std::string> Upcoming() = 0;
    // The tick takes its slide, the file that Upcoming told at its start
    // (or none), shown or not: the source moves on. Raises what the source
    // reports itself, as First does.
    virtual void Next() = 0;
    // The file just read cannot be shown. True: the show reports nothing
    // and takes the upcoming file at once (Upcoming, Next, read), and so on
    // until one is shown or Upcoming gives none, which a source that skips
    // must do once it has no file left to try. False: the show reports the
    // failure and the next slide waits for the next tick.
    virtual bool SkipUnshowable(const std::string& file) = 0;
    // A file that the show skipped, and why, in its reader's words and
    // what the reader found: before the show asks for the upcoming file.
    virtual void PassedOver(const std::string& /*file*/, const std::string& /*reason*/) {}
    // The reading of a file has not come back in time (its disk or share
    // has stopped answering): the show has left it behind, and asks for
    // the upcoming file next. A source may give way here.
    virtual void Unanswered(const std::string& /*file*/) {}
    // The show ends while the file it took last is still being read: that
    // file was never shown.
    virtual void NeverShown() {}
    // Whether its files may lie on a disk or share that stops answering, so
    // that the show waits for a reading only so long. The installed slides
    // are the machine's own, read as long as that takes.
    virtual bool MayStopAnswering() const { return false; }
    // Whether the files it gives now are the user's own pictures: of any
    // format that the readers know, read by what their bytes hold, in their
    // true colours, as soon as the slide before them is on the screen (a
    // phone's photo may take longer to decode than a wipe takes to draw).
    // The installed slides are read by their names' extensions, their
    // colours as stored, when the tick that shows them starts.
    virtual bool UsersPictures() const { return false; }
    PictureReader Reader() const { return UsersPictures() ? vcl::ReadPictureFile : vcl::ReadGraphic; }
};

}  // namespace saver
