#include "zarp/CatalogueSource.h"

namespace saver {

namespace {

int32_t Position(int64_t count) { return int32_t(count % int64_t(zarp::SlideCatalogue.size())); }

}  // namespace

CatalogueSource::CatalogueSource(CatalogueTurn turn) : Turn(turn), SlideIndex(Position(turn.first + turn.step)) {
    zarp::FetchWindowsDirectory(WindowsDirectory);
    FolderSuffix = zarp::FolderText();
}

std::string CatalogueSource::PathOf(int32_t position) const {
    return zarp::BufferText(WindowsDirectory) + FolderSuffix + zarp::SlideCatalogue.at(size_t(position));
}

// A folder whose path does not fit is reported at the first slide, and
// then no slide is read: its path would lie at the file system's root.
bool CatalogueSource::FolderUsable() {
    if (zarp::WindowsDirectoryFits()) return true;
    if (!FolderReported) {
        FolderReported = true;
        zarp::RequireWindowsDirectoryFits();
    }
    return false;
}

std::optional<std::string> CatalogueSource::First() {
    if (!FolderUsable()) return std::nullopt;
    return PathOf(Position(Turn.first));
}

std::optional<std::string> CatalogueSource::Upcoming() {
    if (!zarp::WindowsDirectoryFits()) return std::nullopt;
    return PathOf(SlideIndex);
}

// The position moves on whatever becomes of its file.
void CatalogueSource::Next() {
    SlideIndex = Position(int64_t(SlideIndex) + Turn.step);
    FolderUsable();
}

bool CatalogueSource::SkipUnshowable(const std::string&) { return false; }

}  // namespace saver
