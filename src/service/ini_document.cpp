/*
 * Parses, edits, expands and writes the settings document. read_ini_lines drives IniParser over a
 * text, which fills a fresh IniDocument; read() merges that into this one, while
 * read_past_errors() takes it whole. Lookups try the named section, then DEFAULT. get() expands
 * "%%" and "%(name)s" through expand_into, which recurses into referenced values within limits on
 * depth, bytes and reference count. set() refuses keys and values outside the forms the file and
 * the expansion can hold.
 */
#include "service/ini_document.h"

#include <algorithm>

#include "service/errors.h"
#include "service/ini_line_reader.h"
#include "service/text.h"

namespace vyn::service {
namespace {

std::string quoted(std::string_view text) { return quoted_name(text); }

// Whether a '%' remains once every "%%" and "%(name)s" is taken out of a value.
bool has_stray_percent(std::string_view value) {
  // Example: for "50%% off %(x)s" the loop skips "%%" and "%(x)s" and gives false; "%()s" or a
  // trailing "%(x)" with no 's' gives true.
  for (std::size_t pos = 0; pos < value.size(); ++pos) {
    if (value[pos] != '%') continue;
    // Skipping the second '%' keeps it from being taken as the start of another escape.
    if (pos + 1 < value.size() && value[pos + 1] == '%') {
      ++pos;
      continue;
    }
    if (pos + 1 < value.size() && value[pos + 1] == '(') {
      const std::size_t close = value.find(')', pos + 2);
      if (close != std::string_view::npos && close > pos + 2 && close + 1 < value.size() &&
          value[close + 1] == 's') {
        // pos lands on the 's'; the loop's ++pos steps past it.
        pos = close + 1;
        continue;
      }
    }
    return true;
  }
  return false;
}

}  // namespace

// Builds a fresh document from the lines of one text. Given `errors`, it records each format
// error there and reads on: a duplicate section or key is read over the first, a key line
// outside any section is left out.
class IniParser final : public IniLineVisitor {
 public:
  // `source` is held by reference, so the parser must not outlive that string.
  IniParser(IniDocument& document, const std::string& source,
            std::vector<IniFormatError>* errors = nullptr)
      : document_(document), source_(source), errors_(errors) {}

  void run(std::string_view text) { read_ini_lines(text, *this); }

 private:
  void error(const std::string& problem, std::size_t line) override {
    // Without an error list the first format error ends the parse; `line` counts from zero, the
    // message from one.
    if (errors_ == nullptr) throw IniFormatError(source_, line + 1, problem);
    errors_->emplace_back(source_, line + 1, problem);
  }

  void section(std::string_view name, std::size_t line) override {
    section_name_ = name;
    // A repeated DEFAULT header just reopens defaults_, with no duplicate error.
    if (name == IniDocument::default_section) {
      section_ = &document_.defaults_;
      return;
    }
    // Parsing always fills a fresh document, so what it holds was met in this text.
    section_ = document_.sections_.insert_new(name);
    // insert_new gives nullptr for a name already present; in tolerant mode the section then comes
    // from insert() and later keys are assigned into it.
    if (section_ == nullptr) {
      error("duplicate section " + quoted(name), line);
      section_ = &document_.sections_.insert(name);
    }
  }

  void key(std::string_view key, std::string_view value, std::size_t line) override {
    // Cleared first, so continuation lines after a key outside any section are dropped instead of
    // joining the previous value.
    value_ = nullptr;
    if (section_ == nullptr) return;
    // Keys are stored lower-cased, so "Host" and "host" in one section count as a duplicate.
    const std::string lower = text::to_lower(key);
    value_ = section_->insert_new(lower, std::string(value));
    if (value_ == nullptr) {
      error("duplicate key " + quoted(lower) + " in section " + quoted(section_name_), line);
      // The later value wins, and value_ points at it so its own continuation lines follow it.
      section_->assign(lower, std::string(value));
      value_ = section_->find(lower);
    }
  }

  // Appends a continuation line to the value, a '\n' before it for each line break.
  void continuation(std::string_view content, std::size_t blank_lines, std::size_t) override {
    if (value_ == nullptr) return;
    // Example: one blank line between value "a" and continuation "b" gives "a\n\nb".
    value_->append(blank_lines + 1, '\n');
    value_->append(content);
  }

  IniDocument& document_;
  const std::string& source_;
  // Null to throw on the first format error; otherwise the list that collects them.
  std::vector<IniFormatError>* errors_;
  // Null before the first header; key lines are then skipped.
  IniDocument::Section* section_ = nullptr;
  std::string section_name_;
  // The value last stored by a key line, target of continuation lines; null when there is none.
  std::string* value_ = nullptr;
};

std::vector<IniFormatError> IniDocument::read_past_errors(std::string_view text,
                                                          const std::string& source) {
  // The fresh document replaces this one entirely, so earlier contents are lost even when errors
  // were found.
  IniDocument parsed;
  std::vector<IniFormatError> errors;
  IniParser(parsed, source, &errors).run(text);
  parsed.source_ = source;
  *this = std::move(parsed);
  return errors;
}

void IniDocument::read(std::string_view text, const std::string& source) {
  // Parsed aside, so that a format error leaves the document as it was.
  IniDocument parsed;
  IniParser(parsed, source).run(text);
  // An empty document takes the parse whole; otherwise keys are assigned one by one, so keys the
  // text lacks stay in place.
  if (defaults_.empty() && sections_.empty()) {
    *this = std::move(parsed);
  } else {
    for (const auto& [key, value] : parsed.defaults_) defaults_.assign(key, value);
    for (const auto& [name, keys] : parsed.sections_) {
      Section& target = sections_.insert(name);
      for (const auto& [key, value] : keys) target.assign(key, value);
    }
  }
  // source_ names the latest text even when it was merged into earlier ones.
  source_ = source;
}

std::string IniDocument::write() const {
  std::string out;
  const auto write_section = [&out](std::string_view name, const Section& keys) {
    out += '[';
    out += name;
    out += "]\r\n";
    for (const auto& [key, value] : keys) {
      out += key;
      out += " = ";
      // Each line of the value; those after the first are continued with a tab.
      for (std::size_t start = 0;;) {
        // find gives npos when no break is left; min turns that into the value's end.
        const std::size_t end = std::min(value.find('\n', start), value.size());
        out.append(value, start, end - start);
        if (end == value.size()) break;
        // Example: the value "a\nb" is written as "key = a\r\n\tb\r\n".
        out += "\r\n\t";
        start = end + 1;
      }
      out += "\r\n";
    }
    out += "\r\n";
  };
  // DEFAULT is written only when it holds keys, and then before every section.
  if (!defaults_.empty()) write_section(default_section, defaults_);
  for (const auto& [name, keys] : sections_) write_section(name, keys);
  return out;
}

// DEFAULT never appears: it lives in defaults_, not sections_.
std::vector<std::string> IniDocument::sections() const {
  std::vector<std::string> names;
  names.reserve(sections_.size());
  for (const auto& entry : sections_) names.emplace_back(entry.first);
  return names;
}

bool IniDocument::has_section(std::string_view name) const { return sections_.contains(name); }

void IniDocument::add_section(std::string_view name) {
  if (name == default_section) throw RefusedChangeError("a section cannot be named DEFAULT");
  // A header's name runs to the last ']' of its line, so any other name reads back as written.
  if (name.empty() || name.find_first_of("\r\n") != std::string_view::npos) {
    throw RefusedChangeError("a section name cannot be empty or hold a line break: " +
                             quoted(name));
  }
  if (sections_.contains(name))
    throw RefusedChangeError("section " + quoted(name) + " exists already");
  sections_.insert_new(name);
}

// sections_ never holds DEFAULT, so removing or asking for it gives false.
bool IniDocument::remove_section(std::string_view name) { return sections_.erase(name); }

bool IniDocument::remove_key(std::string_view section, std::string_view key) {
  // The key is not lower-cased here, so callers pass it in lower case; an inherited DEFAULT key is
  // left and still shows through find_raw.
  Section* keys = section_or_defaults(section);
  return keys != nullptr && keys->erase(key);
}

// DEFAULT maps to defaults_, any other name to sections_, null when absent.
IniDocument::Section* IniDocument::section_or_defaults(std::string_view name) {
  return name == default_section ? &defaults_ : sections_.find(name);
}

const IniDocument::Section* IniDocument::section_or_defaults(std::string_view name) const {
  return name == default_section ? &defaults_ : sections_.find(name);
}

const IniDocument::Section* IniDocument::own_keys(std::string_view section) const {
  return section_or_defaults(section);
}

std::optional<std::string> IniDocument::find_raw(std::string_view section,
                                                 std::string_view key) const {
  const Section* own = section_or_defaults(section);
  if (own == nullptr) throw MissingSectionError(std::string(section));
  // Keys are lower-cased, so any case finds them; the section name is matched exactly.
  const std::string lower = text::to_lower(key);
  if (const std::string* value = own->find(lower)) return *value;
  // Reached only when the section lacks the key: its own value hides DEFAULT's.
  if (const std::string* value = defaults_.find(lower)) return *value;
  return std::nullopt;
}

std::string IniDocument::get_raw(std::string_view section, std::string_view key) const {
  std::optional<std::string> value = find_raw(section, key);
  if (!value) throw MissingKeyError(std::string(section), text::to_lower(key));
  return *std::move(value);
}

std::string IniDocument::get(std::string_view section, std::string_view key) const {
  const Section* own = section_or_defaults(section);
  if (own == nullptr) throw MissingSectionError(std::string(section));
  const std::string lower = text::to_lower(key);
  const std::string* raw = own->find(lower);
  if (raw == nullptr) raw = defaults_.find(lower);
  if (raw == nullptr) throw MissingKeyError(std::string(section), lower);
  // The view expand returns points into *raw or scratch, so it is copied before scratch goes out
  // of scope.
  std::string scratch;
  return std::string(expand(section, lower, *raw, scratch));
}

// One value being expanded: where the text goes, what it is (for messages) and what it cost.
struct IniDocument::Expansion {
  // One buffer for every depth of an expansion, so the byte limit covers the whole result.
  std::string& out;
  std::string_view section;
  std::string_view key;
  // The section's own keys, tried first for every reference at any depth; null for an unknown
  // section.
  const Section* own;
  // Counted across all depths of one expansion.
  std::size_t references = 0;

  // Every failure names the value being expanded, not the referenced one where it was found.
  [[noreturn]] void fail(const std::string& source, const std::string& problem,
                         std::optional<std::string> missing_reference = {}) const {
    throw ExpansionError(std::string(section), std::string(key), source, problem,
                         std::move(missing_reference));
  }
};

std::string_view IniDocument::expand(std::string_view section, std::string_view key,
                                     std::string_view raw, std::string& scratch) const {
  // No '%' means no escape or reference, so the raw text is returned without copying.
  if (raw.find('%') == std::string_view::npos) return raw;
  scratch.clear();
  // Depth 1 is the value itself; each reference followed that holds a '%' adds one.
  Expansion expansion{scratch, section, key, section_or_defaults(section)};
  expand_into(expansion, raw, 1);
  return scratch;
}

// Expands `rest`, a value met `depth` references deep.
void IniDocument::expand_into(Expansion& expansion, std::string_view rest, int depth) const {
  const auto fail = [&](const std::string& problem) { expansion.fail(source_, problem); };
  // Example: a = %(b)s and b = %(a)s recurse until depth 11 exceeds the limit of 10.
  if (depth > max_expansion_depth) {
    fail("more than " + std::to_string(max_expansion_depth) +
         " nested references (or a reference loop)");
  }
  std::string& out = expansion.out;
  const auto append = [&](std::string_view text) {
    // Written as a subtraction so it cannot overflow; out.size() never passes the limit, so no
    // underflow either. max_expanded_bytes >> 20 is 1, the MiB figure in the message.
    if (text.size() > max_expanded_bytes - out.size()) {
      fail("its references expand to more than " + std::to_string(max_expanded_bytes >> 20) +
           " MiB");
    }
    out.append(text);
  };
  while (!rest.empty()) {
    const std::size_t percent = rest.find('%');
    if (percent == std::string_view::npos) {
      append(rest);
      return;
    }
    append(rest.substr(0, percent));
    rest.remove_prefix(percent);
    if (rest.size() >= 2 && rest[1] == '%') {
      append("%");
      rest.remove_prefix(2);
    } else if (rest.size() >= 2 && rest[1] == '(') {
      const std::size_t close = rest.find(')', 2);
      // Example: "%(host)s" has close at 6 and passes; "%()s" (close == 2) and "%(host)" without
      // 's' fail.
      if (close == std::string_view::npos || close == 2 || close + 1 >= rest.size() ||
          rest[close + 1] != 's') {
        fail("a reference is not of the form \"%(name)s\"");
      }
      // Reference names are lower-cased like stored keys, so %(HOST)s finds host.
      const std::string name = text::to_lower(rest.substr(2, close - 2));
      // Skips the ')' and the 's'.
      rest.remove_prefix(close + 2);
      // Counted apart from the bytes: references to empty values cost time but no memory.
      if (++expansion.references > max_expanded_references) {
        fail("it follows more than " + std::to_string(max_expanded_references) + " references");
      }
      const std::string* value = expansion.own != nullptr ? expansion.own->find(name) : nullptr;
      if (value == nullptr) value = defaults_.find(name);
      if (value == nullptr) {
        // The name is part of the value, which may be a secret: it is told apart, not in the
        // message.
        expansion.fail(source_, "it refers to a key that neither the section nor DEFAULT holds",
                       name);
      }
      // Only values with a '%' recurse and cost depth; their references still resolve against the
      // original section.
      if (value->find('%') != std::string_view::npos) {
        expand_into(expansion, *value, depth + 1);
      } else {
        append(*value);
      }
    } else {
      // Reached for a '%' at the very end too.
      fail("a '%' is followed by neither '%' nor '('");
    }
  }
}

void IniDocument::set(std::string_view section, std::string_view key, std::string_view value) {
  Section* target = section_or_defaults(section);
  if (target == nullptr) throw MissingSectionError(std::string(section));
  const std::string lower = text::to_lower(key);
  // Refuses an empty key, edge whitespace, '=', ':' or line breaks, and a first character of '#',
  // ';' or '[': forms the file cannot hold as a key.
  if (lower.empty() || text::strip(lower) != lower ||
      lower.find_first_of("=:\r\n") != std::string::npos || lower.front() == '#' ||
      lower.front() == ';' || lower.front() == '[') {
    throw RefusedChangeError("the file cannot hold the key " + quoted(key));
  }
  // Checked before anything is stored; a value set here never fails on form when expanded, though
  // a reference to a missing key still can.
  if (has_stray_percent(value)) {
    throw RefusedChangeError("the value of " + quoted(lower) + " in section " + quoted(section) +
                             " holds a '%' that is neither part of \"%%\" nor of \"%(name)s\"");
  }
  // A value's line breaks are its continuation lines; any form of break counts as one.
  std::string normalised;
  normalised.reserve(value.size());
  // Example: "a\r\nb\rc" becomes "a\nb\nc", which write() puts on three continued lines.
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\r') {
      normalised += '\n';
      if (i + 1 < value.size() && value[i + 1] == '\n') ++i;
    } else {
      normalised += value[i];
    }
  }
  target->assign(lower, std::move(normalised));
}

}  // namespace vyn::service
