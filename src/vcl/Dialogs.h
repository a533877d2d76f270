// The system's dialogs that a form opens for the user.
#pragma once

#include <string>

#include "vcl/Forms.h"

namespace vcl {

// The platform's own folder chooser, modal to owner and titled caption. It
// opens at directory (when empty: at the user's pictures folder); when the
// user chooses a folder, directory becomes its path and the result is true.
bool SelectDirectory(const std::string& caption, std::string& directory, const TForm& owner);

}  // namespace vcl
