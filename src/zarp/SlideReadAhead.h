// The slide that the show takes next: its file read, its place worked out
// (SlidePlace) and the part of it that the screen shows decoded, before it
// becomes the picture. A tick has it done on a thread of its own while its
// wipe draws; activation does it at once. Off the GUI thread it touches
// only the file, its bytes, the decoder and the shown picture's graphic,
// which is set aside meanwhile (nothing draws while it runs): once the new
// file has been read that graphic would be replaced anyway, and its memory
// goes before the new picture is decoded; a file that cannot be read gives
// it back.
#pragma once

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
    enum class When { WhileTheWipeDraws, AtOnce };

    // Starts reading file, if there is one, for that screen.
    SlideReadAhead(vcl::TPicture& picture, const SlideScreen& screen, const std::optional<std::string>& file,
                   When when);
    SlideReadAhead(const SlideReadAhead&) = delete;
    SlideReadAhead& operator=(const SlideReadAhead&) = delete;
    // Left before Show (its process ending), it leaves the picture as it
    // found it, unless the new file had already been read.
    ~SlideReadAhead();

    // Waits for the slide and makes it the picture. Returns the place it was
    // prepared for; none when no file was read or no place could be worked
    // out (the placement then raises). A file that cannot be shown raises
    // what reading it raised, the picture as it was; unless the source skips
    // it: then the source's next files are read at once, until one is shown
    // or the source has none (the picture is then empty where a file was
    // read before its decoding failed).
    std::optional<SlidePlace> Show(SlideSource& source);

private:
    void Start(const std::string& file, When when);
    void Read();
    void PutBack();
    std::string Unshowable() const;

    vcl::TPicture& picture_;
    const SlideScreen screen_;
    std::unique_ptr<vcl::TGraphic> shown_;
    bool reading_ = false;
    // The file being read, and what became of it.
    std::string file_;
    std::unique_ptr<vcl::TGraphic> graphic_;
    std::exception_ptr failure_;
    std::optional<SlidePlace> place_;
    bool drawable_ = true;
    std::unique_ptr<vcl::BackgroundWork> work_;  // last: waited for before the rest goes
};

}  // namespace saver
