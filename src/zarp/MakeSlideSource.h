// The one place that knows the kinds of slide source.
#pragma once

#include <memory>
#include <string>

#include "zarp/CatalogueSource.h"
#include "zarp/SlideSource.h"

namespace saver {

// The source of this activation's slides: the installed slides with no
// folder (also when the settings' read fails); the folder's pictures once
// the settings name one (folder/FolderSource.h).
std::unique_ptr<SlideSource> MakeSlideSource(const std::string& folder = "", CatalogueTurn turn = {});

}  // namespace saver
