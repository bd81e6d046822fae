#pragma once

#include <QString>

#include <exception>
#include <string>

namespace vyn::app {

// The title of every box the launcher shows.
inline constexpr const char* launcher_title = "VYN Agent Configuration Manager";

// The program from start to end: one instance at a time, administrator rights (relaunching
// elevated when they are missing), the settings, the window. Returns the exit status.
//
// With the environment variable VYN_MESSAGE_BOXES=print every message box is written to
// standard output instead of being shown (questions are answered "no"), and the main window
// announces itself there with "window: <title>" once it is up; tests watch real processes so.
int launch(int argc, char** argv);

// The text of the box shown when the settings stop the start: names the file and what is
// wrong in it (line, section or key).
QString startup_error_text(const std::string& settings_file, const std::exception& error);

}  // namespace vyn::app
