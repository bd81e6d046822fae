#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vyn::tools {

// Replaces secret values in text that came from elsewhere (a log, another command's output) with
// ********, in one pass over the text whatever the number of secrets (an Aho-Corasick automaton
// over bytes).
//
// It looks for every secret of at least four characters, and for each line of one on its own (a
// log may show one line of a multi-line value), blanks around a line left out; each in UTF-8 and
// in every ANSI code page that holds it, since a program may write its log in its code page.
// Shorter values are left: they would match by chance all over a log. Where matches overlap, all
// that they cover goes.
class SecretScrubber {
 public:
  SecretScrubber() = default;
  explicit SecretScrubber(const std::vector<std::string>& secrets);

  std::string scrub(std::string_view text) const;
  // The byte strings it looks for.
  std::size_t needle_count() const { return needle_count_; }

 private:
  static std::vector<std::string> needles_of(const std::vector<std::string>& secrets);
  void build(const std::vector<std::string>& needles);

  std::size_t needle_count_ = 0;
  std::size_t longest_needle_ = 0;
  // The automaton: the bytes any needle holds get a class each (0 for all others); the
  // transitions are a table of states x classes, each row 2^row_shift_ wide.
  std::uint8_t classes_[256] = {};
  std::size_t class_count_ = 1;
  unsigned row_shift_ = 0;
  std::vector<std::uint32_t> next_;
  // Per state: the length of the longest needle that ends there (0: none).
  std::vector<std::uint32_t> longest_;
};

// `text` scrubbed of `secrets` (SecretScrubber).
std::string scrub_secrets(std::string_view text, const std::vector<std::string>& secrets);

}  // namespace vyn::tools
