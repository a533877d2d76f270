/*
 * Starts with picture k on monitor k, then swaps mismatched monitors of opposite kinds pairwise,
 * so the result stays a permutation.
 */
#include "zarp/PortraitPreference.h"

#include <numeric>
#include <utility>

namespace saver {

std::vector<size_t> PreferPortrait(const std::vector<bool>& portraitMonitor, const std::vector<bool>& portraitPicture) {
    std::vector<size_t> order(portraitMonitor.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::vector<size_t> wantPortrait, wantLandscape;  // monitors given the other kind, in order
    // A monitor beyond the last picture keeps its own index.
    for (size_t k = 0; k < order.size() && k < portraitPicture.size(); ++k) {
        if (portraitMonitor[k] && !portraitPicture[k]) wantPortrait.push_back(k);
        if (!portraitMonitor[k] && portraitPicture[k]) wantLandscape.push_back(k);
    }
    // The longer list's surplus stays mismatched. Monitors {tall, wide} given pictures {wide,
    // tall} yield {1, 0}.
    for (size_t i = 0; i < wantPortrait.size() && i < wantLandscape.size(); ++i)
        std::swap(order[wantPortrait[i]], order[wantLandscape[i]]);
    return order;
}

}  // namespace saver
