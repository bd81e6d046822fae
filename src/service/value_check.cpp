/*
 * Finds the values of an IniDocument that the agent could not use. kinded_keys gives, for each
 * section, the keys whose value has a known ValueKind. find_value_problems runs a ValueChecker
 * over DEFAULT and then over each section, and the checker appends to one shared vector, so
 * problems keep that order. The checker expands each raw value through the document and then tests
 * it with is_of_kind. find_change_problems checks two documents: first secrets given the mask,
 * then the problems of `after` that are new or that sit at a changed place.
 */
#include "service/value_check.h"

#include <algorithm>
#include <array>
#include <span>

#include "service/config.h"
#include "service/conversion.h"
#include "service/errors.h"
#include "service/secrets.h"
#include "service/settings.h"

namespace vyn::service {
namespace {

struct KindedKey {
  std::string_view key;
  ValueKind kind;
};

constexpr std::array default_keys{
    KindedKey{settings::debug.key, ValueKind::boolean},
    KindedKey{settings::retry_timeout.key, ValueKind::whole_number},
    KindedKey{settings::update_interval.key, ValueKind::whole_number},
    KindedKey{settings::update_wait.key, ValueKind::boolean},
    KindedKey{settings::status_port.key, ValueKind::tcp_port},
};
constexpr std::array server_keys{
    KindedKey{settings::server_port.key, ValueKind::tcp_port},
    KindedKey{settings::verify_peer.key, ValueKind::boolean},
};
constexpr std::array agent_keys{KindedKey{settings::agent_id, ValueKind::whole_number}};

// kinded_keys picks server_keys by server_port's section alone, so both keys it lists must live in
// that section.
static_assert(settings::server_port.section == settings::verify_peer.section);

// The keys of known kind that the agent reads in `section`.
std::span<const KindedKey> kinded_keys(std::string_view section) {
  // A section outside these three tests gets an empty span, so kind_of_setting returns no kind and
  // only expansion is checked.
  if (section == IniDocument::default_section) return default_keys;
  if (section == settings::server_port.section) return server_keys;
  if (Config::is_agent_section(section)) return agent_keys;
  return {};
}

// Checks one value the agent reads: it must expand, and be of `kind` when it has one.
class ValueChecker {
 public:
  ValueChecker(const IniDocument& document, std::vector<ValueProblem>& problems)
      : document_(document), problems_(problems) {}

  void check(std::string_view section, std::string_view key, std::string_view raw,
             std::optional<ValueKind> kind, bool inherited) {
    std::string_view value;
    try {
      // The result may point into scratch_, which the next check overwrites, so value is used only
      // within this call.
      value = document_.expand(section, key, raw, scratch_);
    } catch (const ExpansionError& error) {
      // The detail is shown only where the value may be (never for a secret).
      const std::string what = error.with_reference();
      // detail is what with_reference says after the summary and a two-character separator. This
      // needs with_reference to begin with the summary: for "S: why", detail is "why".
      add(ValueProblem::Fault::expansion, section, key, error.summary(),
          what.substr(error.summary().size() + 2));
      return;
    }
    // With no kind, a value that expands is enough. A value of its kind adds no problem either.
    if (!kind || is_of_kind(*kind, value)) return;
    const std::string place = quoted_name(key) + " in section " + quoted_name(section) +
                              (inherited ? " (inherited from DEFAULT)" : "");
    // The expansion of a reference may come from anywhere, a secret included: not quoted.
    if (raw.find("%(") != std::string_view::npos) {
      add(ValueProblem::Fault::kind, section, key,
          place + " expands to a value that is not " + std::string(accepted_values(*kind)), {},
          kind);
    } else {
      add(ValueProblem::Fault::kind, section, key,
          place + " is not " + std::string(accepted_values(*kind)), quoted_name(value), kind);
    }
  }

 private:
  void add(ValueProblem::Fault fault, std::string_view section, std::string_view key,
           std::string summary, std::string detail, std::optional<ValueKind> kind = {}) {
    problems_.push_back({fault, std::string(section), std::string(key), std::move(summary),
                         std::move(detail), kind});
  }

  const IniDocument& document_;
  std::vector<ValueProblem>& problems_;
  std::string scratch_;  // one buffer for every expansion
};

}  // namespace

bool is_of_kind(ValueKind kind, std::string_view value) {
  switch (kind) {
    case ValueKind::boolean:
      return parse_boolean(value).has_value();
    case ValueKind::whole_number:
      return parse_whole_number(value).has_value();
    case ValueKind::tcp_port: {
      const auto port = parse_whole_number(value);
      // "0" and "65536" parse as whole numbers but fail the range test.
      return port && *port >= 1 && *port <= 65535;
    }
  }
  // Reached only for a ValueKind outside the listed enumerators.
  return false;
}

std::string_view accepted_values(ValueKind kind) {
  switch (kind) {
    case ValueKind::boolean:
      return "a boolean (1, yes, true, on or 0, no, false, off, in any letter case)";
    case ValueKind::whole_number:
      return "a whole number (an optional sign and decimal digits, from -9223372036854775808 to "
             "9223372036854775807)";
    case ValueKind::tcp_port:
      return "a TCP port (a whole number from 1 to 65535)";
  }
  return {};
}

std::optional<ValueKind> kind_of_setting(std::string_view section, std::string_view key) {
  for (const KindedKey& kinded : kinded_keys(section)) {
    // Keys compare exactly, with no case folding here, so the caller passes a key already in the
    // case the document stores.
    if (kinded.key == key) return kinded.kind;
  }
  return std::nullopt;
}

std::vector<ValueProblem> find_value_problems(const IniDocument& document) {
  std::vector<ValueProblem> problems;
  ValueChecker checker(document, problems);
  // Dereferenced without a check: own_keys must return a section for DEFAULT.
  const IniDocument::Section& defaults = *document.own_keys(IniDocument::default_section);
  const auto check_section = [&](std::string_view section, const IniDocument::Section& keys) {
    for (const auto& [key, raw] : keys) {
      checker.check(section, key, raw, kind_of_setting(section, key), false);
    }
    // DEFAULT inherits from nothing, so only its own keys are checked.
    if (section == IniDocument::default_section) return;
    // A setting the section leaves to DEFAULT is read, and expanded, in the section.
    for (const KindedKey& kinded : kinded_keys(section)) {
      // A key the section sets itself was already checked above with its own value.
      if (keys.find(kinded.key) != nullptr) continue;
      if (const auto* raw = defaults.find(kinded.key)) {
        // The DEFAULT value is expanded in this section, where a reference can resolve
        // differently, and any problem is filed under this section, marked as inherited.
        checker.check(section, kinded.key, *raw, kinded.kind, true);
      }
    }
  };
  check_section(IniDocument::default_section, defaults);
  for (const auto& [name, keys] : document.sections_with_keys()) check_section(name, keys);
  return problems;
}

std::vector<ValueProblem> find_change_problems(const IniDocument& before, const IniDocument& after,
                                               const std::vector<ValuePlace>& changed) {
  // Each call scans all of changed, so the cost grows with the number of changes times the number
  // of problems.
  const auto is_changed = [&](std::string_view section, std::string_view key) {
    return std::any_of(changed.begin(), changed.end(), [&](const ValuePlace& place) {
      return place.first == section && place.second == key;
    });
  };
  std::vector<ValueProblem> problems;
  const SecretValues secrets_before(before);
  const SecretValues secrets_after(after);
  for (const auto& [section, key] : changed) {
    const IniDocument::Section* keys = after.own_keys(section);
    const std::string* stored = keys != nullptr ? keys->find(key) : nullptr;
    // A removed key (no stored value) or any value other than the mask needs no mask check.
    if (stored == nullptr || *stored != secret_mask) continue;
    // A key is refused if it is a secret in either document, so a key that is no longer secret
    // after the edit still counts.
    if (secrets_before.is_secret(section, key) || secrets_after.is_secret(section, key)) {
      problems.push_back({ValueProblem::Fault::mask,
                          section,
                          key,
                          stored_mask_refusal(section, key),
                          {},
                          std::nullopt});
    }
  }
  const std::vector<ValueProblem> problems_before = find_value_problems(before);
  for (ValueProblem& problem : find_value_problems(after)) {
    // The defaulted operator== compares every field. A problem at the same key whose summary or
    // detail text differs, for instance after the value changed, therefore counts as new.
    const bool is_new =
        std::find(problems_before.begin(), problems_before.end(), problem) == problems_before.end();
    // A problem that was there before is kept only when its section and key were changed by the
    // edit.
    if (is_new || is_changed(problem.section, problem.key)) problems.push_back(std::move(problem));
  }
  return problems;
}

}  // namespace vyn::service
