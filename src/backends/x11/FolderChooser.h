// The folder chooser on Linux: FLTK's native file chooser for folders,
// which shows GTK's chooser where FLTK finds GTK at run time (Debian's FLTK
// 1.3 tries GTK 2, then GTK 3), else FLTK's own. It runs modally: while it
// is open the program's windows take no input.
//
// GTK's chooser runs in GTK's loop, not FLTK's, and GTK puts in its own
// handlers of X errors; so that SIGTERM and a lost display still end the
// program as they always do, GLib watches the SIGTERM pipe while the
// chooser runs, and GTK is started ahead of the chooser so that our handler
// of a lost display goes back before GTK shows anything (Display.h).
#pragma once

#include <optional>
#include <string>

namespace x11 {

// The chosen folder (without a trailing slash), or nullopt for a cancel.
// stopped(stopPipe, nullptr) runs when the pipe becomes readable while
// GTK's loop runs the chooser.
std::optional<std::string> ChooseFolderNatively(const std::string& title, const std::string& start, int stopPipe,
                                                void (*stopped)(int, void*));

}  // namespace x11
