/*
 * Checks settings values before they are saved or used. check_pending_changes applies the form's
 * changes to a copy of the document, first setting aside each value the system code page cannot
 * encode, then collecting what find_change_problems finds in the changed copy, with secret values
 * described only by their summary. unusable_value_text searches the live document under its lock
 * for the first problem among the given keys of a section, then words it with the file line that
 * holds the value and the vynconfig command that sets it.
 */
#include "service/pending_check.h"

#include <algorithm>
#include <mutex>

#include "platform/text_codec.h"
#include "platform/utf8.h"
#include "service/config.h"
#include "service/errors.h"
#include "service/ini_lines.h"
#include "service/secrets.h"
#include "service/value_check.h"

namespace vyn::service {
namespace {

// Words a problem to follow a field's label. For a secret, an expansion fault gets the general
// wording instead of its detail; any fault outside these three cases falls back to the summary.
std::string reason_of(const ValueProblem& problem, bool secret) {
  switch (problem.fault) {
    case ValueProblem::Fault::kind:
      return "must be " + std::string(accepted_values(*problem.kind));
    case ValueProblem::Fault::expansion:
      return "cannot be used: " +
             (secret || problem.detail.empty() ? std::string("it does not expand")
                                               : problem.detail) +
             " (\"%%\" stands for a percent sign, \"%(name)s\" for another key's value)";
    case ValueProblem::Fault::mask:
      return "is " + std::string(secret_mask) +
             ", the mask shown in place of a secret, not a value: type the real one";
  }
  return problem.summary;
}

// The character (counted from 1) of `value` that the system code page cannot hold, if any.
std::optional<std::size_t> unwritable_character(std::string_view value) {
  try {
    platform::encode_system_text(value);
    return std::nullopt;
  } catch (const platform::TextCodecError& error) {
    // The codec gives a byte offset; this counts the UTF-8 sequences that start before it,
    // stepping one byte where sequence_length gives 0. For "aé" followed by a failing character at
    // offset 3, 'a' and 'é' are counted and the result is 3.
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < error.offset() && pos < value.size(); ++count) {
      const std::size_t length = platform::utf8::sequence_length(value, pos);
      pos += length == 0 ? 1 : length;
    }
    return count + 1;
  }
}

// The first line (counted from 1) of the value of `key` in `section` as the file holds it.
std::optional<std::size_t> line_of(const Config& config, const std::string& section,
                                   const std::string& key) {
  try {
    // Reads and decodes the file afresh, so the line is where the file holds the value now; any
    // failure to read or decode gives no line rather than an error.
    const auto bytes = read_settings_bytes(config.get_settings_file());
    if (!bytes) return std::nullopt;
    const std::string text = decode_settings(*bytes, config.get_settings_file());
    std::optional<std::size_t> line;
    for (const ValueLines& value : value_lines(text)) {
      // value_lines numbers lines from 0; adding 1 counts from 1.
      if (value.section == section && value.key == key) line = value.first_line + 1;
    }
    return line;  // the last one: the one the reader keeps
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

std::vector<FieldProblem> check_pending_changes(const IniDocument& document,
                                                const std::string& section,
                                                const PendingChanges& changes) {
  std::vector<FieldProblem> problems;
  // find_change_problems compares this copy, holding every change the document accepted, with the
  // original.
  IniDocument after = document;
  std::vector<ValuePlace> changed;
  for (const auto& [key, value] : changes) {
    if (key == "name") continue;
    // A value the code page cannot hold is reported and never applied, so it takes no part in the
    // later checks.
    if (const auto character = unwritable_character(value)) {
      const std::string where = "character " + std::to_string(*character);
      const std::string code_page = std::to_string(platform::system_code_page());
      problems.push_back({key,
                          "holds a character that code page " + code_page +
                              " cannot hold, as the agent reads the file (its " + where + ")",
                          "the value of " + quoted_name(key) + " in section " +
                              quoted_name(section) + " cannot be written in code page " +
                              code_page + " (its " + where + ")"});
      continue;
    }
    try {
      after.set(section, key, value);
      // Only keys the copy accepted are passed on to find_change_problems.
      changed.emplace_back(section, key);
    } catch (const MissingSectionError&) {
      return problems;  // the section went meanwhile: the save says so itself
    } catch (const RefusedChangeError& error) {
      // A lone '%': the document refuses it, as it refuses it to `set`.
      problems.push_back({key,
                          "cannot be used: a '%' must be followed by '%' or by '(name)s' (\"%%\" "
                          "stands for a percent sign)",
                          error.what()});
    }
  }
  // Secrecy is judged on the copy with the changes applied, not on the original document.
  const SecretValues secrets(after);
  for (const ValueProblem& problem : find_change_problems(document, after, changed)) {
    const bool secret = secrets.is_secret(problem.section, problem.key);
    // A problem in another section, such as a key that a change breaks, has no field in the form,
    // so its key is left empty.
    const bool in_form = problem.section == section;
    problems.push_back({in_form ? problem.key : std::string(), reason_of(problem, secret),
                        secret ? problem.summary : problem.message()});
  }
  return problems;
}

std::optional<std::string> unusable_value_text(const Config& config, const std::string& section,
                                               const std::vector<std::string_view>& keys) {
  std::optional<ValueProblem> found;
  bool secret = false;
  {
    // The lock covers only the search in the live document; line_of reads the file after it is
    // released.
    const std::lock_guard lock(config.document_lock());
    const IniDocument& document = config.get_config_parser();
    for (ValueProblem& problem : find_value_problems(document)) {
      if (problem.section != section ||
          std::find(keys.begin(), keys.end(), problem.key) == keys.end()) {
        continue;
      }
      // The loop stops at the first problem of this section among keys, in the order
      // find_value_problems gives them.
      secret = SecretValues(document).is_secret(problem.section, problem.key);
      found = std::move(problem);
      break;
    }
  }
  if (!found) return std::nullopt;
  const auto& own = *found;
  std::string where = section;
  auto line = line_of(config, section, own.key);
  // With no key line for it in the section itself, the value is looked up in DEFAULT, and the
  // command names that section instead.
  if (!line) {
    where = std::string(IniDocument::default_section);  // inherited
    line = line_of(config, where, own.key);
  }
  // Without a line in either section the text begins with the problem itself.
  std::string text = line ? "line " + std::to_string(*line) + ": " : std::string();
  text += secret ? own.summary : own.message();
  // A problem with a kind names its accepted values; one without a kind gets the reference syntax
  // instead.
  const std::string accepted =
      own.kind ? std::string(accepted_values(*own.kind))
               : std::string("\"%%\" for a percent sign, \"%(name)s\" for another key's value");
  text += "\nMend it with: vynconfig set " + where + " " + own.key + " VALUE\n(VALUE: " + accepted +
          ")";
  return text;
}

}  // namespace vyn::service
