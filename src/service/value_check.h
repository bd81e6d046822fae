#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "service/ini_document.h"

namespace vyn::service {

// How the agent converts a setting's (expanded) value.
enum class ValueKind { whole_number, boolean, tcp_port };

// True when the agent converts `value` to `kind` without failing; a port must also be one that
// a TCP connection can use.
bool is_of_kind(ValueKind kind, std::string_view value);
// What `kind` accepts, in words for a message: "a whole number (...)".
std::string_view accepted_values(ValueKind kind);

// The kind of the setting that the agent reads as `key` of `section`, when the agent converts
// it: the whole numbers, booleans and ports of DEFAULT and of the server section, and the id of
// an agent section. Nothing for text, and for a key the agent does not read there.
std::optional<ValueKind> kind_of_setting(std::string_view section, std::string_view key);

// A value the agent could not use.
struct ValueProblem {
  // A value that does not expand, one not of its setting's kind, the mask given to a secret.
  enum class Fault { expansion, kind, mask };

  Fault fault;
  std::string section;
  std::string key;
  // Names the section and key and what is wrong, without quoting anything of the value.
  std::string summary;
  // Tells more (the value itself, or why it does not expand); may be empty.
  std::string detail;
  // The kind the value is not of (Fault::kind).
  std::optional<ValueKind> kind;

  std::string message() const { return detail.empty() ? summary : summary + ": " + detail; }
  friend bool operator==(const ValueProblem&, const ValueProblem&) = default;
};

// Every value of `document` that the agent could not use, in document order (DEFAULT first): a
// value that does not expand in its own section (a lone '%', a reference to a missing key, a
// loop), and a setting of known kind whose value, as the agent looks it up, is not of its kind.
std::vector<ValueProblem> find_value_problems(const IniDocument& document);

// A value an edit stores: its section and its key (lower case).
using ValuePlace = std::pair<std::string, std::string>;

// What an edit that turned `before` into `after`, storing (or removing) the values at `changed`,
// brings that the agent could not use: a secret (before or after) given the mask as its value
// (Fault::mask), every problem of `after` at a changed value, and every other problem that
// `before` did not have. Problems the file had before and that the edit does not touch stay its
// own. In the order of find_value_problems, the masks first.
std::vector<ValueProblem> find_change_problems(const IniDocument& before, const IniDocument& after,
                                               const std::vector<ValuePlace>& changed);

}  // namespace vyn::service
