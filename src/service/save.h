#pragma once

namespace vyn::service {

class AgentModel;
class Config;

// Writes the model's pending changes into its agent section and config.ini:
//  - a pending `name` first moves the section's own keys (those DEFAULT does not also hold,
//    expanded) to the section "db" + name at the end of the document;
//  - every other pending change is stored in the section, in the order of first change;
//  - the whole document is written in the write format, replacing the file atomically;
//  - the file is read again and the pending changes are cleared.
// A failure throws, and then the document, the file and the pending changes are exactly as
// they were before the call.
void save_changes(Config& config, AgentModel& model);

// Rewrites config.ini from the document as it stands (the file step of save_changes), after
// checking that what is written reads back; then reads the file again.
void write_settings_file(Config& config);

}  // namespace vyn::service
