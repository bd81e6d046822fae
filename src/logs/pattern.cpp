/*
 * Builds a Pattern by expanding each UTF-8 character of the search text into its case variants and
 * encoding each variant in the log's encoding, which gives one list of byte sequences per
 * character. From these the constructor derives the longest match, whether all matches share one
 * length, and the sets of first and last bytes that the scan in each uses to skip places. match_at
 * then tries each character's forms in turn at a position.
 */
#include "logs/pattern.h"

#include <algorithm>

#include "platform/unicode_case.h"
#include "platform/utf8.h"

namespace vyn::logs {
namespace {

constexpr char32_t small_sigma = 0x3C3;
constexpr char32_t final_sigma = 0x3C2;

std::vector<char32_t> variants(char32_t code, bool match_case) {
  if (match_case) return {code};
  // Final sigma is folded to ordinary small sigma first, and anything that lowers to small sigma
  // gets final sigma added back, so any sigma finds both forms.
  if (code == final_sigma) code = small_sigma;
  std::vector<char32_t> found = platform::unicode::same_lower_case(code);
  if (platform::unicode::lower_one(code) == small_sigma) found.push_back(final_sigma);
  return found;
}

// Adds `byte` to the set; false when the set is full.
bool add(ByteSet& set, char byte) {
  if (set.holds(byte)) return true;
  // When the set is full, the caller stops filtering on these bytes.
  if (set.count == static_cast<int>(set.values.size())) return false;
  set.values[static_cast<std::size_t>(set.count++)] = byte;
  return true;
}

}  // namespace

Pattern::Pattern(std::string_view utf8, bool match_case, DetectedEncoding encoding)
    : text_(utf8), match_case_(match_case), unit_(unit_size(encoding.encoding)) {
  // Empty or invalid UTF-8 leaves chars_ empty, so the pattern matches nothing.
  if (utf8.empty() || platform::utf8::find_invalid(utf8)) return;
  for (std::size_t pos = 0; pos < utf8.size();) {
    std::vector<std::string> encoded;
    std::string one;
    for (const char32_t code : variants(platform::utf8::next_code_point(utf8, pos), match_case)) {
      std::string character;
      platform::utf8::append(character, code);
      // A variant that cannot be encoded, or that encodes to no bytes, is dropped. The character
      // stays as long as one variant remains.
      if (encode(character, encoding.encoding, one) && !one.empty()) encoded.push_back(one);
    }
    if (encoded.empty()) {
      // A character the log cannot hold: nothing matches.
      chars_.clear();
      return;
    }
    chars_.push_back(std::move(encoded));
  }
  bool fixed = true;
  for (const auto& forms : chars_) {
    std::size_t most = 0;
    for (const std::string& form : forms) {
      most = std::max(most, form.size());
      // The length is fixed only when each form has the length of its character's first form. For
      // example, case-blind 'k' in UTF-8 has one-byte and three-byte (Kelvin sign) forms, so
      // fixed_ becomes 0.
      fixed = fixed && form.size() == forms.front().size();
    }
    longest_ += most;
  }
  fixed_ = fixed ? longest_ : 0;
  filtered_ = true;
  // If any first byte does not fit in first_, filtered_ is false and each tries every position.
  for (const std::string& form : chars_.front()) filtered_ = filtered_ && add(first_, form.front());
  // The last-byte filter is used only when every match has one length above one, so the last byte
  // lies at a known distance from the first.
  if (fixed_ > 1) {
    bool tail = true;
    for (const std::string& form : chars_.back()) tail = tail && add(last_, form.back());
    // Too many last bytes: the first alone filters.
    if (!tail) fixed_ = 0;
  }
}

std::size_t Pattern::match_at(std::string_view data, std::uint64_t base, std::size_t pos) const {
  // In an encoding with multi-byte units, a match can start only on a unit boundary of the file
  // offset.
  if (unit_ > 1 && (base + pos) % unit_ != 0) return 0;
  std::size_t at = pos;
  for (const auto& forms : chars_) {
    const auto matches = [&](const std::string& form) {
      return data.size() - at >= form.size() && data.compare(at, form.size(), form) == 0;
    };
    // The first form that fits is taken, with no going back to try another form of the same
    // character.
    const auto found = std::find_if(forms.begin(), forms.end(), matches);
    if (found == forms.end()) return 0;
    at += found->size();
  }
  return at - pos;
}

}  // namespace vyn::logs
