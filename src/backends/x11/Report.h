// Reports: a small modal window with a stop sign, and the same report as
// one line on standard error.
#pragma once

#include <string>

#include "backends/x11/Monitors.h"

namespace x11 {

// The report as one line: newlines become spaces. A detail (which file,
// what its reader found) follows the text in parentheses; the window never
// shows it.
std::string ReportLine(const std::string& caption, const std::string& text, const std::string& detail = "");

// Writes the line to stderr.
void WriteReport(const std::string& caption, const std::string& text, const std::string& detail = "");
// Writes the line to stderr, then shows the window when there is a display,
// centred on the screen (the primary monitor; the whole X screen when it is
// empty), and waits until it is dismissed. Its sizes and its font are
// designed at 96 pixels per inch and scaled to dpi.
void ShowReport(const std::string& caption, const std::string& text, const std::string& detail = "",
                const Monitor& screen = {}, int dpi = 96);

}  // namespace x11
