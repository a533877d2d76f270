// The installed catalogue: the thirty files of SlideCatalogue in the
// install folder under the Windows directory, in their order, "a.jpg" at
// activation. A file that cannot be shown is reported, and the next tick
// takes the next file, round and round.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "zarp/Locations.h"
#include "zarp/SlideSource.h"

namespace saver {

// Which of the installed slides a screen shows when several screens take
// them in turn: position first at activation, then every step-th one.
struct CatalogueTurn {
    int32_t first = 0;
    int32_t step = 1;
};

class CatalogueSource final : public SlideSource {
public:
    // Reads the Windows directory, as each activation does.
    explicit CatalogueSource(CatalogueTurn turn = {});

    std::optional<std::string> First() override;
    std::optional<std::string> Upcoming() override;
    void Next() override;
    bool SkipUnshowable(const std::string& file) override;

    char WindowsDirectory[zarp::WindowsDirectorySize] = {};
    std::string FolderSuffix;
    const CatalogueTurn Turn;
    int32_t SlideIndex = 1;       // the position that the next tick shows; First shows Turn.first
    bool FolderReported = false;  // a folder path too long for the buffer, once

private:
    std::string PathOf(int32_t position) const;
    bool FolderUsable();
};

}  // namespace saver
