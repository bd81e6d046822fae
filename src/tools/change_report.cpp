/*
 * Turns an edit's setting changes into reports. These are per-key status lines, a diff-style
 * listing grouped by section, a before/after text pair for an outside diff tool, and a JSON array.
 * The helpers below format "[section] key" names, mask secret values, split multi-line values into
 * tab-continued lines and group changes by section. Masking follows the caller's ReportStyle
 * everywhere except in change_sides, which always masks.
 */
#include "tools/change_report.h"

#include <algorithm>
#include <functional>

#include "tools/command.h"

namespace vyn::tools {
namespace {

// For example, place("dbStore", "db_host") gives "[dbStore] db_host".
std::string place(std::string_view section, std::string_view key) {
  return "[" + std::string(section) + "] " + std::string(key);
}

// A value is masked only when the change is secret and the style hides secrets, and any other
// value passes through as it is.
std::string shown(const SettingChange& change, const std::string& value, const ReportStyle& style) {
  return change.secret && !style.show_secrets ? masked_secret : value;
}

// "key = value" as the write format lays it out, continuation lines indented by a tab, each line
// handed to `line`.
void key_lines(std::string_view key, std::string_view value,
               const std::function<void(const std::string&)>& line) {
  // Tracing value "a\nb" with key k: the first line is "k = a", then the loop starts at 2, finds
  // no further newline and emits "\tb". A value ending in '\n' yields a final line holding only
  // the tab, and an empty value gives "k = ".
  std::size_t end = value.find('\n');
  line(std::string(key) + " = " + std::string(value.substr(0, end)));
  while (end != std::string_view::npos) {
    const std::size_t start = end + 1;
    end = value.find('\n', start);
    // When `end` is npos, npos is used as the length, which takes the rest of the value.
    line("\t" +
         std::string(value.substr(start, end == std::string_view::npos ? end : end - start)));
  }
}

// Calls `each` for every run of changes of one section, in the order of the changes.
void by_section(const std::vector<SettingChange>& changes,
                const std::function<void(const SettingChange& first,
                                         const std::vector<const SettingChange*>&)>& each) {
  // `seen` makes each section's run start at that section's first change, and names are compared
  // exactly. Changes to one section that are not next to each other still land in one run, in
  // their original order. The run always holds `change` itself, so front() is never empty, and
  // with no changes `each` is never called.
  std::vector<std::string> seen;
  for (const SettingChange& change : changes) {
    if (std::find(seen.begin(), seen.end(), change.section) != seen.end()) continue;
    seen.push_back(change.section);
    std::vector<const SettingChange*> run;
    for (const SettingChange& other : changes) {
      if (other.section == change.section) run.push_back(&other);
    }
    each(*run.front(), run);
  }
}

}  // namespace

std::string change_lines(const EditResult& result, const ReportStyle& style) {
  std::string text;
  for (const SettingChange& change : result.changes) {
    // There are four labels: removed or changed, each in a "would" form when only checking.
    const char* done = change.removed ? (style.check_only ? "would remove: " : "removed: ")
                                      : (style.check_only ? "would change: " : "changed: ");
    text += done + place(change.section, change.key) + "\n";
  }
  // Unchanged values come after all the changes.
  for (const WantedValue& value : result.unchanged) {
    text += "unchanged: " + place(value.section, value.key) + "\n";
  }
  return text;
}

std::string change_diff(const std::vector<SettingChange>& changes, const ReportStyle& style) {
  std::string text;
  by_section(changes, [&](const SettingChange& first, const auto& run) {
    // The run's first change decides whether the header gets a "+", which marks a section the edit
    // creates.
    text += (first.new_section ? "+[" : "[") + first.section + "]\n";
    for (const SettingChange* change : run) {
      // A change with no before value is a new key, so it gets only "+" lines.
      if (change->before) {
        key_lines(change->key, shown(*change, *change->before, style),
                  [&](const std::string& line) { text += "-" + line + "\n"; });
      }
      // A removed key gets only its "-" lines.
      if (change->removed) continue;
      key_lines(change->key, shown(*change, change->after, style),
                [&](const std::string& line) { text += "+" + line + "\n"; });
    }
  });
  return text;
}

ChangeSides change_sides(const std::vector<SettingChange>& changes) {
  ChangeSides sides;
  // A default ReportStyle hides secrets, so this output masks them whatever the command line
  // asked.
  const ReportStyle masked;
  by_section(changes, [&](const SettingChange& first, const auto& run) {
    const std::string header = "[" + first.section + "]\n";
    // A new section has no header in the file before the edit, so it appears only on the after
    // side.
    if (!first.new_section) sides.before += header;
    sides.after += header;
    for (const SettingChange* change : run) {
      if (change->before) {
        key_lines(change->key, shown(*change, *change->before, masked),
                  [&](const std::string& line) { sides.before += line + "\n"; });
      }
      if (change->removed) continue;
      // A masked secret reads "******** (changed)" on the after side, so it differs from the
      // masked before value and the change stays visible.
      key_lines(change->key,
                change->secret ? std::string(masked_secret) + " (changed)" : change->after,
                [&](const std::string& line) { sides.after += line + "\n"; });
    }
  });
  return sides;
}

nlohmann::ordered_json changes_json(const std::vector<SettingChange>& changes,
                                    const ReportStyle& style) {
  // Each entry's "before" is null for a new key and its "after" is null for a removed one, and
  // secrets are masked according to `style`.
  auto list = nlohmann::ordered_json::array();
  for (const SettingChange& change : changes) {
    list.push_back(
        {{"section", change.section},
         {"key", change.key},
         {"before", change.before ? nlohmann::ordered_json(shown(change, *change.before, style))
                                  : nlohmann::ordered_json(nullptr)},
         {"after", change.removed ? nlohmann::ordered_json(nullptr)
                                  : nlohmann::ordered_json(shown(change, change.after, style))}});
  }
  return list;
}

}  // namespace vyn::tools
