#include "zarp/CatalogueSource.h"

namespace saver {

CatalogueSource::CatalogueSource() {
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
    return PathOf(0);
}

std::optional<std::string> CatalogueSource::Upcoming() {
    if (!zarp::WindowsDirectoryFits()) return std::nullopt;
    return PathOf(SlideIndex);
}

// The position moves on whatever becomes of its file.
void CatalogueSource::Next() {
    SlideIndex = SlideIndex + 1;
    if (SlideIndex == int32_t(zarp::SlideCatalogue.size())) SlideIndex = 0;
    FolderUsable();
}

bool CatalogueSource::SkipUnshowable(const std::string&) { return false; }

}  // namespace saver
