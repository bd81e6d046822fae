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
  void build(std::vector<std::string> needles);
  // The state after `byte` in `state`: its child, else its failure's, ..., else the root's.
  std::uint32_t step(std::uint32_t state, std::uint8_t byte) const;
  // The child of `state` for `byte`, or 0 (the root, which is nobody's child).
  std::uint32_t child_of(std::uint32_t state, std::uint8_t byte) const;

  std::size_t needle_count_ = 0;
  std::size_t longest_needle_ = 0;
  // The automaton: a trie of the needles, state 0 its root, with failure links. Children are
  // kept side by side in the order of their bytes (few but near the root, where a table of all
  // 256 bytes finds them), so that it stays small for any number of secrets.
  std::uint32_t from_root_[256] = {};
  std::vector<std::uint32_t> first_child_;  // per state, where its children start; one more
  std::vector<std::uint8_t> child_byte_;
  std::vector<std::uint32_t> child_;
  std::vector<std::uint32_t> failure_;
  // Per state: the length of the longest needle that ends there (0: none).
  std::vector<std::uint32_t> longest_;
};

// `text` scrubbed of `secrets` (SecretScrubber).
std::string scrub_secrets(std::string_view text, const std::vector<std::string>& secrets);

}  // namespace vyn::tools
