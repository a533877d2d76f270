// Portrait pictures prefer portrait monitors: among the pictures that the
// monitors take at once, a portrait one that fell to a landscape monitor
// changes places with a landscape one that fell to a portrait monitor. A
// preference only: every picture is still shown once, none is held back.
#pragma once

#include <cstddef>
#include <vector>

namespace saver {

// For each monitor (portraitMonitor[k]: taller than wide), the index of
// the picture it shows among those it was given in order
// (portraitPicture[k]: taller than wide); each index once.
std::vector<size_t> PreferPortrait(const std::vector<bool>& portraitMonitor, const std::vector<bool>& portraitPicture);

}  // namespace saver
