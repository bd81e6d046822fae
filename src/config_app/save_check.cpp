/*
 * Checks the form's pending agent changes against the config file before saving. It runs the check
 * while holding the config's document lock, then builds one line per refused field. Each problem
 * key is looked up in form_fields to use its label; a key the form does not show falls back to the
 * problem's own summary. Any problem ends in a RefusedChangeError, and no problems means a silent
 * return.
 */
#include "config_app/save_check.h"

#include <algorithm>
#include <mutex>

#include "service/agent_model.h"
#include "service/config.h"
#include "service/errors.h"
#include "service/pending_check.h"

namespace vyn::app {

const std::vector<FormField>& form_fields() {
  // Built once, on the first call.
  static const std::vector<FormField> fields{
      {"id", "Agent ID"},           {"password", "Agent Key"},
      {"db_host", "Database Host"}, {"db_database", "Database Name"},
      {"db_user", "Database User"}, {"db_password", "Database Password"},
  };
  return fields;
}

void check_before_save(const service::Config& config, const service::AgentModel& model) {
  std::vector<service::FieldProblem> problems;
  {
    // The lock is held only for the check; the error text is built after it is released.
    const std::lock_guard lock(config.document_lock());
    problems = service::check_pending_changes(config.get_config_parser(), model.section_id(),
                                              model.get_changes());
  }
  if (problems.empty()) return;
  std::string text;
  for (const service::FieldProblem& problem : problems) {
    const auto& fields = form_fields();
    const auto field = std::find_if(fields.begin(), fields.end(),
                                    [&](const FormField& f) { return f.key == problem.key; });
    // Entries are separated by newlines, so two problems give "Agent ID ...\nDatabase Host ...".
    text += text.empty() ? "" : "\n";
    text +=
        field != fields.end() ? std::string(field->label) + " " + problem.reason : problem.summary;
  }
  throw service::RefusedChangeError(text);
}

}  // namespace vyn::app
