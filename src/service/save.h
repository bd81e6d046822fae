#pragma once

#include "service/settings_file.h"

namespace vyn::service {

class AgentModel;
class Config;

// Writes the model's pending changes into its agent section and config.ini, as one update of the
// settings file (update_settings_file): on the document as read, or on the file as it is now when
// another program changed it since, whose changes are then kept.
//  - a pending `name` first moves the section's own keys (those DEFAULT does not also hold,
//    expanded) to the section "db" + name at the end of the document;
//  - every other pending change is stored in the section, in the order of first change;
//  - the whole document is written in the write format, replacing the file atomically;
//  - the document becomes what was written, and the pending changes are cleared.
// A failure throws, and then the document, the file and the pending changes are exactly as
// they were before the call.
SettingsFileUpdate save_changes(Config& config, AgentModel& model,
                                const platform::LockWait& wait = {});

}  // namespace vyn::service
