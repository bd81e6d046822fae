#include "tools/settings_edit.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <set>
#include <utility>

#include "platform/file_copy.h"
#include "platform/files.h"
#include "service/config.h"
#include "service/errors.h"
#include "service/secrets.h"
#include "service/settings.h"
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

// The section that `section` stands for: the first agent section for the alias, else itself;
// nothing (and a refusal) for the alias when there is no agent section.
std::optional<std::string> section_asked_for(const IniDocument& document,
                                             const std::string& section) {
  if (section != first_agent_alias) return section;
  return first_agent_section(document);
}

constexpr std::string_view no_agent_section =
    "' stands for the first agent section, and there is none (a section whose name begins "
    "with \"db\")";

// The existing section whose name differs from `section` only in letter case, if any.
std::optional<std::string> same_but_for_case(const IniDocument& document,
                                             const std::string& section) {
  const std::string lower = service::text::to_lower(section);
  if (lower == service::text::to_lower(IniDocument::default_section)) {
    return std::string(IniDocument::default_section);
  }
  for (const std::string& name : document.sections()) {
    if (service::text::to_lower(name) == lower) return name;
  }
  return std::nullopt;
}

// The keys an agent section needs that `section` of `document` lacks (its own and DEFAULT's).
std::vector<std::string> missing_agent_keys(const IniDocument& document,
                                            const std::string& section) {
  std::vector<std::string> missing;
  for (const std::string_view key : service::settings::required_agent_keys) {
    if (!document.find_raw(section, key)) missing.emplace_back(key);
  }
  return missing;
}

std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : ", ") + word;
  return text;
}

// Collects every refusal, so that one run names them all, each on its line naming the file
// (`path`, when the edit is one of a file).
class Refusals {
 public:
  explicit Refusals(std::string path = {}) : path_(std::move(path)) {}
  // A refusal that names no file.
  void add(const std::string& message) { add_naming_the_file(prefix() + message); }
  void add(const service::SettingsError& error) {
    add_naming_the_file(error.path().empty() ? prefix() + error.what() : error.what());
  }
  void add_naming_the_file(std::string message) { lines_.push_back(std::move(message)); }
  void throw_if_any() const {
    if (lines_.empty()) return;
    std::string text;
    for (const std::string& line : lines_) text += (text.empty() ? "" : "\n") + line;
    if (path_.empty()) throw service::RefusedChangeError(text);
    throw service::RefusedChangeError(text, service::SettingsError::Naming{path_});
  }

 private:
  std::string prefix() const { return path_.empty() ? std::string() : path_ + ": "; }
  std::string path_;
  std::vector<std::string> lines_;
};

}  // namespace

std::string resolve_section(const IniDocument& document, const std::string& name) {
  const auto section = section_asked_for(document, name);
  if (!section) {
    throw service::SettingsError("'" + std::string(first_agent_alias) +
                                 std::string(no_agent_section));
  }
  return *section;
}

SettingsEdit::SettingsEdit(std::vector<WantedValue> wanted, bool create_sections,
                           std::vector<UnwantedKey> unwanted)
    : wanted_(std::move(wanted)),
      create_sections_(create_sections),
      unwanted_(std::move(unwanted)) {}

std::vector<WantedValue> SettingsEdit::resolved(const IniDocument& document,
                                                const std::string& path) const {
  Refusals refusals(path);
  std::vector<WantedValue> wanted;
  for (const WantedValue& asked : wanted_) {
    WantedValue value{asked.section, service::text::to_lower(asked.key),
                      service::stored_form(asked.value)};
    const auto section = section_asked_for(document, value.section);
    if (!section) {
      refusals.add("'" + std::string(first_agent_alias) + std::string(no_agent_section));
      continue;
    }
    value.section = *section;
    if (!document.has_section(value.section) && value.section != IniDocument::default_section) {
      if (const auto existing = same_but_for_case(document, value.section)) {
        refusals.add("section " + service::quoted_name(value.section) +
                     " differs from the existing section " + service::quoted_name(*existing) +
                     " only in letter case; section names are told apart by case, so this "
                     "would make a second section: give the existing name");
        continue;
      }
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

std::vector<UnwantedKey> SettingsEdit::resolved_removals(const IniDocument& document,
                                                         const std::string& path) const {
  Refusals refusals(path);
  std::vector<UnwantedKey> unwanted;
  for (const UnwantedKey& asked : unwanted_) {
    const auto section = section_asked_for(document, asked.section);
    if (!section) {
      refusals.add("'" + std::string(first_agent_alias) + std::string(no_agent_section));
      continue;
    }
    if (!document.has_section(*section) && *section != IniDocument::default_section) {
      if (const auto existing = same_but_for_case(document, *section)) {
        refusals.add("section " + service::quoted_name(*section) +
                     " differs from the existing section " + service::quoted_name(*existing) +
                     " only in letter case: give the existing name");
        continue;
      }
    }
    UnwantedKey key{*section, service::text::to_lower(asked.key)};
    if (std::find(unwanted.begin(), unwanted.end(), key) == unwanted.end()) {
      unwanted.push_back(std::move(key));
    }
  }
  for (const UnwantedKey& key : unwanted) {
    const bool also_stored = std::any_of(wanted_.begin(), wanted_.end(), [&](const auto& value) {
      const auto section = section_asked_for(document, value.section);
      return section == key.section && service::text::to_lower(value.key) == key.key;
    });
    if (also_stored) {
      refusals.add(service::quoted_name(key.key) + " in section " +
                   service::quoted_name(key.section) + " is asked to be both stored and removed");
    }
  }
  refusals.throw_if_any();
  return unwanted;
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

EditResult SettingsEdit::apply(IniDocument& document, const std::string& path) const {
  EditResult result;
  std::vector<const WantedValue*> to_store;
  const std::vector<WantedValue> wanted = resolved(document, path);
  const std::vector<UnwantedKey> unwanted = resolved_removals(document, path);
  for (const WantedValue& value : wanted) {
    const IniDocument::Section* keys = document.own_keys(value.section);
    const auto* stored = keys != nullptr ? keys->find(value.key) : nullptr;
    if (stored != nullptr && *stored == value.value) {
      result.unchanged.push_back(value);
    } else {
      to_store.push_back(&value);
    }
  }
  std::vector<SettingChange> removals;
  for (const UnwantedKey& key : unwanted) {
    const IniDocument::Section* keys = document.own_keys(key.section);
    const std::string* stored = keys != nullptr ? keys->find(key.key) : nullptr;
    if (stored != nullptr) {
      removals.push_back({key.section, key.key, *stored, {}});
      removals.back().removed = true;
    } else {
      result.unchanged.push_back({key.section, key.key, {}});
    }
  }
  if (to_store.empty() && removals.empty()) return result;

  Refusals refusals(path);
  const IniDocument before = document;
  const service::SecretValues secrets_before(before);
  std::vector<service::ValuePlace> changed;
  for (const WantedValue* value : to_store) {
    try {
      result.changes.push_back(store(document, *value));
      changed.emplace_back(value->section, value->key);
    } catch (const service::SettingsError& error) {
      refusals.add(error.what());
    }
  }
  const bool removes = !removals.empty();
  for (SettingChange& removal : removals) {
    document.remove_key(removal.section, removal.key);
    changed.emplace_back(removal.section, removal.key);
    result.changes.push_back(std::move(removal));
  }
  refusals.throw_if_any();

  // A value is shown nowhere when it was a secret or is one now.
  const service::SecretValues secrets(document);
  for (SettingChange& change : result.changes) {
    change.secret = secrets_before.is_secret(change.section, change.key) ||
                    secrets.is_secret(change.section, change.key);
  }

  // An agent section the edit makes, or takes a key from, must keep every key the agent needs.
  std::set<std::string> agent_sections;
  for (const SettingChange& change : result.changes) {
    if (change.new_section || change.removed) agent_sections.insert(change.section);
  }
  if (removes) {
    for (const std::string& name : document.sections()) agent_sections.insert(name);
  }
  for (const std::string& section : agent_sections) {
    if (!service::Config::is_agent_section(section) || !document.has_section(section)) continue;
    std::vector<std::string> missing = missing_agent_keys(document, section);
    if (before.has_section(section)) {
      // A section that was incomplete already is refused only for what the edit takes away.
      const std::vector<std::string> missing_before = missing_agent_keys(before, section);
      std::erase_if(missing, [&](const std::string& key) {
        return std::find(missing_before.begin(), missing_before.end(), key) != missing_before.end();
      });
    }
    if (missing.empty()) continue;
    refusals.add((before.has_section(section) ? "agent section " : "the new agent section ") +
                 service::quoted_name(section) + " would lack " +
                 (missing.size() == 1 ? "the key " : "the keys ") + joined(missing) +
                 ", which the agent requires");
  }

  // What the edit breaks, and whatever is wrong with the values it stores.
  for (const ValueProblem& problem : service::find_change_problems(before, document, changed)) {
    // An expansion's problem names the file the document was read from.
    if (problem.fault == ValueProblem::Fault::expansion && !document.source().empty()) {
      refusals.add_naming_the_file(refusal(problem, secrets));
    } else {
      refusals.add(refusal(problem, secrets));
    }
  }
  refusals.throw_if_any();
  return result;
}

std::string backup_name(const std::string& path, const std::tm& time) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", time.tm_year + 1900,
                time.tm_mon + 1, time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec);
  return path + "." + stamp + ".bak";
}

namespace {

std::tm local_time_now() {
  const std::time_t now = std::time(nullptr);
  std::tm time{};
#ifdef _WIN32
  localtime_s(&time, &now);
#else
  localtime_r(&now, &time);
#endif
  return time;
}

// Keeps `bytes`, the file at `path` as it is before a write, under a name of its own beside it;
// a second backup within the same second gets "-2", "-3", ... before ".bak".
std::string keep_backup(const std::string& path, const std::string& bytes, const std::tm& time) {
  const std::string name = backup_name(path, time);
  constexpr int attempts = 100;
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    const std::string copy =
        attempt == 1 ? name
                     : name.substr(0, name.size() - 4) + "-" + std::to_string(attempt) + ".bak";
    try {
      if (platform::create_file_copy(path, copy, bytes)) return copy;
    } catch (const platform::FileError& error) {
      throw service::SettingsError(std::string(error.what()) + "; nothing is saved");
    }
  }
  throw service::SettingsError(name + ": the name is taken, and so are the next " +
                               std::to_string(attempts - 1) + "; nothing is saved");
}

}  // namespace

EditOutcome edit_settings_file(service::Config& config, const SettingsEdit& edit,
                               const EditOptions& options, const std::function<std::tm()>& now) {
  const std::string& path = config.get_settings_file();
  if (!options.refused.empty()) {
    Refusals refusals(path);
    for (const std::string& line : options.refused) refusals.add_naming_the_file(line);
    try {
      EditOptions check = options;
      check.check_only = true;
      check.refused.clear();
      edit_settings_file(config, edit, check);
    } catch (const service::RefusedChangeError& error) {
      refusals.add(error);
    }
    refusals.throw_if_any();
  }
  EditOutcome outcome;
  bool missing = false;
  try {
    missing = !service::read_settings_bytes(path);
  } catch (const platform::FileError& error) {
    // A file that exists but cannot be read is refused, as a write would refuse it.
    if (options.check_only) {
      throw service::SettingsError(std::string(error.what()) + "; nothing is checked",
                                   service::SettingsError::Naming{path});
    }
  }
  if (missing && !options.create) throw service::SettingsError(path, "the file does not exist");
  if (options.check_only || missing) {
    IniDocument document;
    {
      const std::lock_guard lock(config.document_lock());
      document = config.get_config_parser();
    }
    outcome.result = edit.apply(document, path);
    if (!outcome.result.changes.empty()) service::settings_file_content(document, path);
    // A file to make is made only once the edit is known to be sound, and only when it stores
    // something; from its first byte it is its owner's alone.
    if (options.check_only || outcome.result.changes.empty()) return outcome;
    std::string reason;
    if (!platform::create_owner_only(path, &reason)) {
      throw service::SettingsError(reason);
    }
  }
  const auto update = service::update_settings_file(config, [&](IniDocument& document) {
    outcome.result = edit.apply(document, path);
    if (outcome.result.changes.empty()) throw service::NothingToChange();
    if (options.backup && !missing) {
      // Only a write that will go ahead is backed up: what it refuses (a value the code page
      // cannot hold, one that would not read back) is refused first.
      service::settings_file_content(document, path);
      // Under the writers' lock: the bytes are those this write replaces.
      const auto bytes = service::read_settings_bytes(path);
      if (bytes) outcome.backup_file = keep_backup(path, *bytes, now ? now() : local_time_now());
    }
  });
  outcome.written = update.written;
  return outcome;
}

}  // namespace vyn::tools
