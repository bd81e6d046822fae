#pragma once

#include <QString>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/elevation.h"

namespace vyn::platform {
class SingleInstance;
}
namespace vyn::service {
class Config;
}

namespace vyn::app {

// The title of every box the launcher shows.
inline constexpr const char* launcher_title = "VYN Agent Configuration Manager";

// The program from start to end: one instance at a time, administrator rights (relaunching
// elevated when they are missing), the settings, the window. Returns the exit status.
//
// With the environment variable VYN_MESSAGE_BOXES=print every message box is written to
// standard output instead of being shown (questions are answered "no"), and the main window
// announces itself there with "window: <title>" once it is up, followed by the places of its
// buttons and entries, the panel's status words and its live figures (see ui_trace.h); tests
// watch and drive real processes so.
int launch(int argc, char** argv);

class MessageBoxes;

using Relauncher = std::function<platform::RelaunchResult(const std::string& executable,
                                                          const std::string& parameters)>;

// Starts the program again elevated with the arguments `args` and "asadmin". The instance name
// is given up first, so the elevated copy does not take this one for a running instance.
// Returns the exit status: 0 once the copy runs; 1, after an error box, when it could not be
// started (elevation declined or failed).
int start_elevated(platform::SingleInstance& instance, const std::vector<std::string>& args,
                   MessageBoxes& boxes, const Relauncher& relaunch = platform::relaunch_elevated);

// The text of the box shown when the settings stop the start: names the file and what is
// wrong in it (line, section or key).
QString startup_error_text(const std::string& settings_file, const std::exception& error);
// When the form cannot show a value of the first agent section (not of its kind, or one that
// does not expand), the start-up box's text naming the file, line, section and key and the
// `vynconfig set` line that mends it.
std::optional<QString> unusable_form_value(const service::Config& config);

}  // namespace vyn::app
