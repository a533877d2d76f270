// The one place that knows the kinds of slide source.
#pragma once

#include <memory>
#include <string>

#include "zarp/SlideSource.h"

namespace saver {

// The source of this activation's slides. The installed slides with no
// folder: made at the start of each activation, before the show reads its
// settings, so that the show has its slides whatever becomes of that read.
// The folder's pictures once the settings name one (FolderSource.h).
std::unique_ptr<SlideSource> MakeSlideSource(const std::string& folder = "");

}  // namespace saver
