// The slide that the show takes next: its file read, its place worked out
// (SlidePlace) and the part of it that the screen shows decoded, before it
// becomes the picture. The reading runs as work that may be left behind
// (its file may be on a share that stopped answering): it touches only its
// own state, shared with it, and the show waits for it only so long. A tick
// has it done while its wipe draws; activation has it done at once.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "vcl/Graphics.h"
#include "vcl/SystemServices.h"
#include "zarp/SlidePlace.h"
#include "zarp/SlideSource.h"

namespace saver {

class SlideReadAhead {
public:
    // Starts reading file, if there is one, for that screen, by reader;
    // early (long before the slide is due), below the GUI thread.
    SlideReadAhead(vcl::TPicture& picture, const SlideScreen& screen, const std::optional<std::string>& file,
                   PictureReader reader, bool early = false);
    SlideReadAhead(const SlideReadAhead&) = delete;
    SlideReadAhead& operator=(const SlideReadAhead&) = delete;
    // Leaves a reading not done behind, the picture as it is.
    ~SlideReadAhead();

    // Waits at most ms for the slide and makes it the picture. Returns the
    // place it was prepared for; none when no file was read or no place
    // could be worked out (the placement then raises). A file that cannot
    // be shown raises what reading it raised, the picture as it was; unless
    // the source skips it: then the source's next files are read at once,
    // until one is shown or the source has none (the picture is then empty
    // where a file was read before its decoding failed). A file whose reading
    // has not come back within ms (its disk or share does not answer) leaves
    // the picture as it is and stays Pending: Show again goes on from there.
    // A file read is waited for until it is decoded, however long that takes.
    std::optional<SlidePlace> Show(SlideSource& source, uint32_t ms);
    bool Pending() const { return work_ != nullptr; }
    // Leaves the pending reading behind, as the source is told, and starts
    // reading the source's upcoming file.
    void LeaveBehind(SlideSource& source);

private:
    struct Reading;
    void Start(const std::string& file, PictureReader reader, bool early = false);

    vcl::TPicture& picture_;
    const SlideScreen screen_;
    std::shared_ptr<Reading> reading_;  // the file being read, and what became of it
    std::unique_ptr<vcl::BackgroundWork> work_;
};

}  // namespace saver
