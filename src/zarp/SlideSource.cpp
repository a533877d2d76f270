/*
 * Makes the source of installed slides, with no folder or turn.
 */
#include "zarp/SlideSource.h"

#include "zarp/CatalogueSource.h"

namespace saver {

std::unique_ptr<SlideSource> MakeSlideSource() { return std::make_unique<CatalogueSource>(); }

}  // namespace saver
