#include "tools/settings_edit.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <utility>

#include "platform/files.h"
#include "service/errors.h"
#include "service/secrets.h"
#include "service/settings_file.h"
#include "service/text.h"
#include "service/value_check.h"

namespace vyn::tools {
namespace {

using service::IniDocument;
using service::ValueProblem;

constexpr std::string_view expansion_rule =
    "a value may hold \"%%\" for a percent sign and \"%(name)s\" for the value of another key "
    "of its section or of DEFAULT, without a loop";

// The first agent section in file order, as the window and `check` take it.
std::optional<std::string> first_agent_section(const IniDocument& document) {
  for (const auto& [name, keys] : document.sections_with_keys()) {
    if (service::Config::is_agent_section(name)) return std::string(name);
  }
  return std::nullopt;
}

// A refusal as the administrator reads it: a secret's problem is named, never described from
// its value.
std::string refusal(const ValueProblem& problem, const service::SecretValues& secrets) {
  std::string text =
      secrets.is_secret(problem.section, problem.key) ? problem.summary : problem.message();
  if (problem.fault == ValueProblem::Fault::expansion) text += "; " + std::string(expansion_rule);
  return text;
}

// Collects every refusal, so that one run names them all.
class Refusals {
 public:
  void add(std::string message) { lines_.push_back(std::move(message)); }
  void throw_if_any() const {
    if (lines_.empty()) return;
    std::string text;
    for (const std::string& line : lines_) text += (text.empty() ? "" : "\n") + line;
    throw service::RefusedChangeError(text);
  }

 private:
  std::vector<std::string> lines_;
};

}  // namespace

SettingsEdit::SettingsEdit(std::vector<WantedValue> wanted, bool create_sections)
    : wanted_(std::move(wanted)), create_sections_(create_sections) {}

std::vector<WantedValue> SettingsEdit::resolved(const IniDocument& document) const {
  Refusals refusals;
  std::vector<WantedValue> wanted;
  for (const WantedValue& asked : wanted_) {
    WantedValue value{asked.section, service::text::to_lower(asked.key),
                      service::stored_form(asked.value)};
    if (value.section == first_agent_alias) {
      const auto first = first_agent_section(document);
      if (!first) {
        refusals.add("'" + std::string(first_agent_alias) +
                     "' stands for the first agent section, and there is none (a section whose "
                     "name begins with \"db\")");
        continue;
      }
      value.section = *first;
    }
    const auto earlier = std::find_if(wanted.begin(), wanted.end(), [&](const WantedValue& other) {
      return other.section == value.section && other.key == value.key;
    });
    if (earlier == wanted.end()) {
      wanted.push_back(std::move(value));
    } else if (earlier->value != value.value) {
      refusals.add(service::quoted_name(value.key) + " in section " +
                   service::quoted_name(value.section) +
                   " is asked for twice, with different values");
    }
  }
  refusals.throw_if_any();
  return wanted;
}

SettingChange SettingsEdit::store(IniDocument& document, const WantedValue& value) const {
  SettingChange change{value.section, value.key, std::nullopt, value.value};
  if (!document.has_section(value.section) && value.section != IniDocument::default_section) {
    if (!create_sections_) throw service::MissingSectionError(value.section);
    document.add_section(value.section);
    change.new_section = true;
  }
  if (const auto* stored = document.own_keys(value.section)->find(value.key)) {
    change.before = std::string(*stored);
  }
  document.set(value.section, value.key, value.value);
  return change;
}

EditResult SettingsEdit::apply(IniDocument& document) const {
  EditResult result;
  std::vector<const WantedValue*> to_store;
  const std::vector<WantedValue> wanted = resolved(document);
  for (const WantedValue& value : wanted) {
    const IniDocument::Section* keys = document.own_keys(value.section);
    const auto* stored = keys != nullptr ? keys->find(value.key) : nullptr;
    if (stored != nullptr && *stored == value.value) {
      result.unchanged.push_back(value);
    } else {
      to_store.push_back(&value);
    }
  }
  if (to_store.empty()) return result;

  Refusals refusals;
  const std::vector<ValueProblem> problems_before = service::find_value_problems(document);
  std::set<std::pair<std::string, std::string>> secret_before;
  {
    const service::SecretValues secrets(document);
    for (const WantedValue* value : to_store) {
      if (secrets.is_secret(value->section, value->key)) {
        secret_before.emplace(value->section, value->key);
      }
    }
  }
  std::set<std::pair<std::string, std::string>> changed;
  for (const WantedValue* value : to_store) {
    try {
      result.changes.push_back(store(document, *value));
      changed.emplace(value->section, value->key);
    } catch (const service::SettingsError& error) {
      refusals.add(error.what());
    }
  }
  refusals.throw_if_any();

  // A value is shown nowhere when it was a secret or is one now.
  const service::SecretValues secrets(document);
  for (SettingChange& change : result.changes) {
    change.secret = secret_before.contains({change.section, change.key}) ||
                    secrets.is_secret(change.section, change.key);
  }

  // What the edit breaks, and whatever is wrong with the values it stores.
  for (const ValueProblem& problem : service::find_value_problems(document)) {
    const bool at_change = changed.contains({problem.section, problem.key});
    const bool is_new =
        std::find(problems_before.begin(), problems_before.end(), problem) == problems_before.end();
    if (at_change || is_new) refusals.add(refusal(problem, secrets));
  }
  refusals.throw_if_any();
  return result;
}

EditOutcome edit_settings_file(service::Config& config, const SettingsEdit& edit, bool check_only) {
  EditOutcome outcome;
  if (!check_only) {
    const auto update = service::update_settings_file(config, [&](IniDocument& document) {
      outcome.result = edit.apply(document);
      if (outcome.result.changes.empty()) throw service::NothingToChange();
    });
    outcome.written = update.written;
    return outcome;
  }
  const std::string& path = config.get_settings_file();
  try {
    // A file that exists but cannot be read is refused, as a write would refuse it.
    platform::read_file_if_present(path);
  } catch (const platform::FileError& error) {
    throw service::SettingsError(std::string(error.what()) + "; nothing is checked");
  }
  IniDocument document;
  {
    const std::lock_guard lock(config.document_lock());
    document = config.get_config_parser();
  }
  outcome.result = edit.apply(document);
  if (!outcome.result.changes.empty()) service::settings_file_content(document, path);
  return outcome;
}

}  // namespace vyn::tools
