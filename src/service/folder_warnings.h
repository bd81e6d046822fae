#pragma once

namespace vyn::service {

struct ConfigLocation;

// Logs, as warnings, who besides root, SYSTEM, the Administrators and the running user may write
// the data folder or the settings file, or read the settings file (platform::open_to_others).
// The rights are the administrator's to change; nothing else is done.
void log_folder_warnings(const ConfigLocation& location);

}  // namespace vyn::service
