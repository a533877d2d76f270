/*
 * Chooses the slide source by the folder text alone: empty means the installed slides, anything
 * else a folder.
 */
#include "zarp/MakeSlideSource.h"

#include "zarp/CatalogueSource.h"
#include "zarp/folder/FolderSource.h"

namespace saver {

std::unique_ptr<SlideSource> MakeSlideSource(const std::string& folder, CatalogueTurn turn) {
    if (folder.empty()) return std::make_unique<CatalogueSource>(turn);
    return std::make_unique<FolderSource>(folder, turn);
}

}  // namespace saver
