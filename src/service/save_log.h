#pragma once

namespace vyn::service {

class AgentModel;
class Config;

// save_changes with an event in the program log: the keys the save changed, a section rename and
// whether changes made elsewhere were kept (never a value), or why it failed. A failure is
// passed on unchanged.
void save_changes_logged(Config& config, AgentModel& model);

}  // namespace vyn::service
