/*
 * Decides which stored settings values are secret and answers questions about them.
 * find_secret_values groups values by section and searches DEFAULT alone. It then searches each
 * other section's view (its own values, then DEFAULT's) with SecretSearch, which marks values
 * secret by name, values a secret refers to, and values that refer to a secret. SecretValues runs
 * this once over an IniDocument and keeps the marked section and key pairs; is_secret_value
 * searches only one section's view when the asked key is that section's own.
 */
#include "service/secrets.h"

#include <algorithm>
#include <unordered_map>

#include "service/errors.h"
#include "service/ini_document.h"
#include "service/text.h"

namespace vyn::service {
namespace {

constexpr std::string_view defaults_name = IniDocument::default_section;

// Expects a lower-cased key: callers lower it first or pass stored keys, which are lower case.
bool holds_secret_word(std::string_view lower) {
  return lower.find("password") != std::string_view::npos ||
         lower.find("secret") != std::string_view::npos ||
         lower.find("authkey") != std::string_view::npos;
}

// The values one section reads: its own, then DEFAULT's. A section of many keys is indexed; a
// few are searched in order.
class SectionView {
 public:
  using Index = std::unordered_map<std::string_view, std::vector<std::size_t>>;

  // Keeps references to `values` and `own`, so both must outlive the view. Above `few` own values
  // a key-to-positions map is built once; at or below it, lookups scan `own`.
  SectionView(const std::vector<StoredValue>& values, const std::vector<std::size_t>& own,
              const Index* defaults)
      : values_(values), own_(own), defaults_(defaults) {
    if (own_.size() > few) {
      for (const std::size_t i : own_) own_index_[values_[i].key].push_back(i);
    }
  }

  // The values a lookup of `key` reads (more than one only where a broken file repeats a key).
  std::vector<std::size_t> lookup(std::string_view key) const {
    std::vector<std::size_t> found;
    if (own_.size() > few) {
      if (const auto it = own_index_.find(key); it != own_index_.end()) found = it->second;
    } else {
      for (const std::size_t i : own_) {
        if (values_[i].key == key) found.push_back(i);
      }
    }
    // DEFAULT is consulted only when the section holds no value of its own for the key; with a
    // null `defaults_` the view is the given values alone.
    if (found.empty() && defaults_ != nullptr) {
      if (const auto it = defaults_->find(key); it != defaults_->end()) found = it->second;
    }
    return found;
  }
  // Whether the section itself holds `key`, ignoring DEFAULT; used to drop DEFAULT candidates that
  // the section hides.
  bool owns(std::string_view key) const {
    if (own_.size() > few) return own_index_.contains(key);
    return std::any_of(own_.begin(), own_.end(),
                       [&](std::size_t i) { return values_[i].key == key; });
  }

 private:
  static constexpr std::size_t few = 16;
  const std::vector<StoredValue>& values_;
  const std::vector<std::size_t>& own_;
  const Index* defaults_;
  Index own_index_;
};

// Finds the secrets of one section's view and marks the stored values they are read from.
class SecretSearch {
 public:
  // One search is run for every view, so marks from earlier sections accumulate in the caller's
  // `secret` vector.
  SecretSearch(const std::vector<StoredValue>& values,
               const std::vector<std::vector<std::string>>& references, std::vector<bool>& secret)
      : values_(values), references_(references), secret_(secret) {}

  // `candidates`: the values the view reads that are secret by name or refer to a key.
  void run(const SectionView& view, const std::vector<std::size_t>& candidates) {
    std::unordered_set<std::string> names;  // the secret keys of this view
    std::vector<std::string> parts;         // secret keys whose references are still to follow
    for (const std::size_t i : candidates) {
      // Each secret-named key enters `names` once, even when both the section and DEFAULT hold it.
      if (holds_secret_word(values_[i].key) && names.emplace(values_[i].key).second) {
        parts.emplace_back(values_[i].key);
      }
    }
    // With no secret-named key in view neither phase can mark anything, since both grow from
    // `names`.
    if (names.empty()) return;
    // What a secret value refers to is part of it.
    while (!parts.empty()) {
      const std::string key = std::move(parts.back());
      parts.pop_back();
      for (const std::size_t i : view.lookup(key)) {
        secret_[i] = true;
        for (const std::string& name : references_[i]) {
          if (!names.contains(name) && !view.lookup(name).empty()) {
            names.insert(name);
            parts.push_back(name);
          }
        }
      }
    }
    // What refers to a secret holds it once expanded.
    for (bool grew = true; grew;) {
      grew = false;
      for (const std::size_t i : candidates) {
        const std::string key(values_[i].key);
        if (names.contains(key)) continue;
        const auto& refers = references_[i];
        if (std::none_of(refers.begin(), refers.end(),
                         [&](const std::string& name) { return names.contains(name); })) {
          continue;
        }
        names.insert(key);
        for (const std::size_t j : view.lookup(key)) secret_[j] = true;
        grew = true;
      }
    }
  }

 private:
  const std::vector<StoredValue>& values_;
  const std::vector<std::vector<std::string>>& references_;
  std::vector<bool>& secret_;
};

// Joins section and key with a line break, which neither name holds, so distinct pairs never
// collide.
std::string stored_name(std::string_view section, std::string_view key) {
  std::string name(section);
  name += '\n';
  name += key;
  return name;
}

}  // namespace

std::string stored_mask_refusal(std::string_view section, std::string_view key) {
  return quoted_name(key) + " in section " + quoted_name(section) + " is secret, and " +
         std::string(secret_mask) +
         " is the mask shown in its place, not its value: give the real value (vynconfig get "
         "and dump print it with --show-secrets)";
}

bool is_secret_key(std::string_view key) { return holds_secret_word(text::to_lower(key)); }

std::vector<std::string> referenced_keys(std::string_view raw) {
  std::vector<std::string> names;
  // Each '%(' yields the lower-cased text up to the next ')', and the scan resumes after it; any
  // other '%' skips two characters. For %(a)s%%(b)s the result is [a]: a is read, the "%%" is
  // skipped, and no '%' follows. An unclosed '%(' ends the scan.
  for (std::size_t at = raw.find('%'); at != std::string_view::npos; at = raw.find('%', at)) {
    if (at + 1 < raw.size() && raw[at + 1] == '(') {
      const std::size_t close = raw.find(')', at + 2);
      if (close == std::string_view::npos) break;
      names.push_back(text::to_lower(raw.substr(at + 2, close - at - 2)));
      at = close + 1;
    } else {
      at += 2;  // "%%", or a lone '%' that the expansion refuses
    }
  }
  return names;
}

std::vector<bool> find_secret_values(const std::vector<StoredValue>& values) {
  std::vector<std::vector<std::string>> references(values.size());
  std::unordered_map<std::string_view, std::vector<std::size_t>> sections;
  std::vector<std::string_view> order;  // sections in the order first met
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (values[i].raw.find('%') != std::string_view::npos) {
      references[i] = referenced_keys(values[i].raw);
    }
    auto [it, added] = sections.try_emplace(values[i].section);
    if (added) order.push_back(values[i].section);
    it->second.push_back(i);
  }
  // Only a value that refers to a key or is secret by name can start or spread a secret; the
  // others are read through lookups but never become candidates.
  const auto notable = [&](std::size_t i) {
    return !references[i].empty() || holds_secret_word(values[i].key);
  };

  // Static so that `defaults` can bind to it when no value belongs to DEFAULT.
  static const std::vector<std::size_t> none;
  const auto found_defaults = sections.find(defaults_name);
  const std::vector<std::size_t>& defaults =
      found_defaults == sections.end() ? none : found_defaults->second;
  SectionView::Index default_index;
  for (const std::size_t i : defaults) default_index[values[i].key].push_back(i);

  std::vector<std::size_t> default_candidates;
  for (const std::size_t i : defaults) {
    if (notable(i)) default_candidates.push_back(i);
  }
  std::vector<bool> secret(values.size(), false);
  SecretSearch search(values, references, secret);
  // DEFAULT is searched as its own view with no fallback.
  search.run(SectionView(values, defaults, nullptr), default_candidates);

  // A secret-named DEFAULT key is readable from every section, so every section must then be
  // searched; otherwise a section with no secret-named key of its own is skipped.
  const bool defaults_hold_secret_names =
      std::any_of(defaults.begin(), defaults.end(),
                  [&](std::size_t i) { return holds_secret_word(values[i].key); });
  for (const std::string_view name : order) {
    if (name == defaults_name) continue;
    const std::vector<std::size_t>& own = sections.at(name);
    std::vector<std::size_t> candidates;
    bool named_secret = defaults_hold_secret_names;
    for (const std::size_t i : own) {
      if (!notable(i)) continue;
      candidates.push_back(i);
      named_secret = named_secret || holds_secret_word(values[i].key);
    }
    if (!named_secret) continue;  // nothing secret to find in this view
    const SectionView view(values, own, &default_index);
    // DEFAULT's candidates join the section's unless the section holds the same key, which hides
    // DEFAULT's.
    for (const std::size_t i : default_candidates) {
      if (!view.owns(values[i].key)) candidates.push_back(i);
    }
    search.run(view, candidates);
  }
  return secret;
}

// Collects DEFAULT's values first, then those of every section with keys, runs the search once and
// keeps the marked pairs by their joined names.
SecretValues::SecretValues(const IniDocument& document) : document_(document) {
  std::vector<StoredValue> values;
  const auto add = [&](std::string_view section, const IniDocument::Section& keys) {
    for (const auto& [key, raw] : keys) values.push_back({section, key, raw});
  };
  add(defaults_name, *document.own_keys(defaults_name));
  for (const auto& [name, keys] : document.sections_with_keys()) add(name, keys);
  const std::vector<bool> secret = find_secret_values(values);
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (secret[i]) stored_.insert(stored_name(values[i].section, values[i].key));
  }
}

bool SecretValues::is_stored_secret(std::string_view section, std::string_view key) const {
  return !stored_.empty() && stored_.contains(stored_name(section, key));
}

// The stored value is judged where get reads it: the section's own key when present, else
// DEFAULT's.
bool SecretValues::is_secret(std::string_view section, std::string_view key) const {
  const std::string lower = text::to_lower(key);
  if (holds_secret_word(lower)) return true;
  const IniDocument::Section* own = document_.own_keys(section);
  if (own != nullptr && own->contains(lower)) return is_stored_secret(section, lower);
  return is_stored_secret(defaults_name, lower);
}

// Every key the section or DEFAULT holds goes through is_secret, so a DEFAULT key hidden by the
// section is judged by the section's value; the set drops keys met twice.
std::set<std::string> SecretValues::keys(std::string_view section) const {
  std::set<std::string> secret;
  for (const std::string_view name : {std::string_view(section), defaults_name}) {
    if (const IniDocument::Section* own = document_.own_keys(name)) {
      for (const auto& [key, raw] : *own) {
        if (is_secret(section, key)) secret.emplace(key);
      }
    }
  }
  return secret;
}

std::vector<std::string> SecretValues::texts() const {
  std::vector<std::string> texts;
  std::vector<std::string_view> sections{defaults_name};
  for (const auto& [name, keys] : document_.sections_with_keys()) sections.push_back(name);
  for (const std::string_view section : sections) {
    for (const std::string& key : keys(section)) {
      // Each secret adds its stored text and, when it differs, its expansion in that section, so
      // text holding either can be found.
      const std::optional<std::string> raw = document_.find_raw(section, key);
      if (!raw) continue;
      texts.push_back(*raw);
      try {
        std::string expanded = document_.get(section, key);
        if (expanded != *raw) texts.push_back(std::move(expanded));
      } catch (const std::exception&) {
        // A value that does not expand is found as stored.
      }
    }
  }
  // Sorted and deduplicated, since DEFAULT's values recur under every section.
  std::sort(texts.begin(), texts.end());
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
  return texts;
}

std::set<std::string> secret_keys(const IniDocument& document, std::string_view section) {
  return SecretValues(document).keys(section);
}

bool is_secret_value(const IniDocument& document, std::string_view section, std::string_view key) {
  const std::string lower = text::to_lower(key);
  if (holds_secret_word(lower)) return true;
  const IniDocument::Section* own = document.own_keys(section);
  if (section == defaults_name || own == nullptr || !own->contains(lower)) {
    return SecretValues(document).is_secret(section, lower);  // any section may read DEFAULT's
  }
  // A section's own value is read by that section alone: its view is all there is to search.
  std::vector<StoredValue> values;
  for (const auto& [name, raw] : *document.own_keys(defaults_name)) {
    values.push_back({defaults_name, name, raw});
  }
  std::size_t asked = 0;
  for (const auto& [name, raw] : *own) {
    // Records where the asked key lands among `values`; if the section repeats it, the last
    // occurrence counts.
    if (name == lower) asked = values.size();
    values.push_back({section, name, raw});
  }
  return find_secret_values(values)[asked];
}

}  // namespace vyn::service
