#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/errors.h"
#include "service/ordered_map.h"

namespace vyn::service {

// The parsed settings file: ordered sections of lower-case keys and text values, plus DEFAULT,
// whose keys every section inherits. Values are held as written and expanded when read.
class IniDocument {
 public:
  using Section = OrderedMap<std::string>;
  using Sections = OrderedMap<Section>;
  static constexpr std::string_view default_section = "DEFAULT";
  // A chain of references deeper than this fails to expand (it is how loops are caught, too).
  static constexpr int max_expansion_depth = 10;
  // An expansion that would grow past this many bytes, or follow more references than this,
  // fails: a few kilobytes of nested references could otherwise ask for gigabytes and hours.
  static constexpr std::size_t max_expanded_bytes = std::size_t{1} << 20;
  static constexpr std::size_t max_expanded_references = std::size_t{1} << 16;

  // Reads settings text (UTF-8) into this document. A section met again is reopened and the
  // text's keys replace the document's; what the text lacks stays. `source` names the text in
  // errors. A format error throws IniFormatError and leaves the document as it was.
  void read(std::string_view text, const std::string& source);
  // Reads `text` into an empty document, going on past format errors as far as the reader can
  // (a duplicate section or key is read over the first, a key line outside any section is left
  // out); returns every format error, in line order.
  std::vector<IniFormatError> read_past_errors(std::string_view text, const std::string& source);

  // The document in the write format: DEFAULT first when it holds keys, "key = value", values
  // continued over tab-indented lines, an empty line after each section, CR LF line ends.
  std::string write() const;

  // Section names in document order, without DEFAULT.
  std::vector<std::string> sections() const;
  // The same sections with their keys, to go through without copying them.
  const Sections& sections_with_keys() const { return sections_; }
  bool has_section(std::string_view name) const;
  // Adds an empty section at the end; refuses DEFAULT, a name that exists, or one that the
  // file could not hold.
  void add_section(std::string_view name);
  bool remove_section(std::string_view name);
  // Removes a key (lower case) that the section (or DEFAULT) holds itself; false when it holds
  // none, or there is no such section.
  bool remove_key(std::string_view section, std::string_view key);

  // The keys a section holds itself (DEFAULT included), or nullptr when it does not exist.
  const Section* own_keys(std::string_view section) const;

  // The value as stored, looked up in the section and then in DEFAULT; nothing when the key is
  // absent from both. Throws MissingSectionError for an unknown section (other than DEFAULT).
  std::optional<std::string> find_raw(std::string_view section, std::string_view key) const;
  // Like find_raw, but an absent key throws MissingKeyError.
  std::string get_raw(std::string_view section, std::string_view key) const;
  // The value expanded: "%%" is "%", "%(name)s" the value of that key; else ExpansionError.
  std::string get(std::string_view section, std::string_view key) const;
  // `raw`, the value of `key` (lower case) in `section`, expanded as get() expands it: `raw`
  // itself when it holds no reference, else the expansion, made in `scratch` (whose memory is
  // reused when it is passed again). The result lives as long as `raw` and `scratch` do.
  std::string_view expand(std::string_view section, std::string_view key, std::string_view raw,
                          std::string& scratch) const;

  // Stores a value in an existing section (or DEFAULT). The key goes to lower case; a value
  // with a '%' outside "%%" and "%(name)s" is refused and the document stays unchanged.
  void set(std::string_view section, std::string_view key, std::string_view value);

  // What the document was last read from (for messages); empty when it was never read.
  const std::string& source() const noexcept { return source_; }

  friend bool operator==(const IniDocument& a, const IniDocument& b) {
    return a.defaults_ == b.defaults_ && a.sections_ == b.sections_;
  }

 private:
  friend class IniParser;
  Section* section_or_defaults(std::string_view name);
  const Section* section_or_defaults(std::string_view name) const;
  struct Expansion;
  void expand_into(Expansion& expansion, std::string_view rest, int depth) const;

  Section defaults_;
  Sections sections_;
  // What the document was last read from, for messages.
  std::string source_;
};

}  // namespace vyn::service
