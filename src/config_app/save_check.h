#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vyn::service {
class AgentModel;
class Config;
}  // namespace vyn::service

namespace vyn::app {

// The keys the form shows, in its order, with their labels.
struct FormField {
  std::string_view key;
  std::string_view label;
};
const std::vector<FormField>& form_fields();

// Refuses the form's pending changes before anything is written when `vynconfig set` would
// refuse one of them: throws service::RefusedChangeError whose text names each by its label,
// one a line ("Agent ID must be a whole number (...)"). The file and the pending changes stay.
void check_before_save(const service::Config& config, const service::AgentModel& model);

}  // namespace vyn::app
