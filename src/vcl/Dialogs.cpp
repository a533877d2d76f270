/*
 * Runs the chooser through windowing() and writes directory only when a folder was chosen.
 */
#include "vcl/Dialogs.h"

namespace vcl {

bool SelectDirectory(const std::string& caption, std::string& directory, const TForm& owner) {
    auto chosen = windowing().ChooseFolder(owner.Handle(), caption, directory);
    if (!chosen) return false;
    directory = *chosen;
    return true;
}

}  // namespace vcl
