#include "zarp/MakeSlideSource.h"

#include "zarp/CatalogueSource.h"
#include "zarp/folder/FolderSource.h"

namespace saver {

std::unique_ptr<SlideSource> MakeSlideSource(const std::string& folder) {
    if (folder.empty()) return std::make_unique<CatalogueSource>();
    return std::make_unique<FolderSource>(folder);
}

}  // namespace saver
