#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "logs/byte_scan.h"
#include "logs/encoding.h"

namespace vyn::logs {

// Text to look for in a log, as the log's bytes: each character of it as every byte sequence
// that may stand for it. Without `match_case` a character stands for every character of the
// same lower case in Unicode ("Ü" finds "ü", the Kelvin sign finds "k"; final and other sigma
// alike). A character the log's encoding cannot hold matches nothing.
class Pattern {
 public:
  Pattern() = default;
  Pattern(std::string_view utf8, bool match_case, DetectedEncoding encoding);

  // Nothing to find: no text, or text the log cannot hold.
  bool empty() const { return chars_.empty(); }
  const std::string& text() const { return text_; }
  bool match_case() const { return match_case_; }
  // The most bytes a match can take.
  std::size_t longest() const { return longest_; }

  // The length of the match that starts at `pos` of `data` (the bytes from file offset `base`),
  // or 0.
  std::size_t match_at(std::string_view data, std::uint64_t base, std::size_t pos) const;
  // Calls on_match(offset, length) for every match that starts in [from, to), in order, until
  // it returns false; a match may run past `to` into the bytes that `data` holds after it.
  template <typename OnMatch>
  bool each(std::string_view data, std::uint64_t base, std::uint64_t from, std::uint64_t to,
            OnMatch&& on_match) const;

 private:
  std::string text_;
  bool match_case_ = false;
  std::size_t unit_ = 1;
  // The byte sequences of each character.
  std::vector<std::vector<std::string>> chars_;
  std::size_t longest_ = 0;
  std::size_t fixed_ = 0;  // the one length of every match, or 0 when lengths differ
  ByteSet first_;          // first bytes of a match
  ByteSet last_;           // last bytes of a match (with a fixed length)
  bool filtered_ = false;  // false: too many first bytes to look for, every place is tried
};

template <typename OnMatch>
bool Pattern::each(std::string_view data, std::uint64_t base, std::uint64_t from, std::uint64_t to,
                   OnMatch&& on_match) const {
  if (empty() || to <= from) return true;
  const std::uint64_t data_end = base + data.size();
  const std::size_t shortest = fixed_ > 0 ? fixed_ : 1;
  if (data_end < from + shortest) return true;
  to = std::min(to, data_end - shortest + 1);
  const auto try_at = [&](const char* at) {
    const auto pos = static_cast<std::size_t>(at - data.data());
    const std::size_t length = match_at(data, base, pos);
    return length == 0 || on_match(base + pos, length);
  };
  const char* begin = data.data() + (from - base);
  const char* stop = data.data() + (to - base);
  if (!filtered_) {
    for (const char* at = begin; at < stop; ++at) {
      if (!try_at(at)) return false;
    }
    return true;
  }
  if (fixed_ > 1) return scan16(begin, stop, first_, &last_, fixed_ - 1, try_at);
  return scan16(begin, stop, first_, nullptr, 0, try_at);
}

}  // namespace vyn::logs
