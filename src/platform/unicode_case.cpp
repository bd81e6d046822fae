/*
 * Lower-cases UTF-8 text by Python's str.lower() rules from generated tables. lower_ranges map
 * code points to lower case by a stride and a delta, and the span lists cased and case_ignorable
 * drive the final-sigma rule. lower decodes the text to code points, handles the capital sigma and
 * U+0130 by hand, and sends every other code point through the table. Text that is all ASCII or
 * not valid UTF-8 takes an ASCII-only path. same_lower_case inverts the table to find the code
 * points that share a lower case.
 */
#include "platform/unicode_case.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "platform/utf8.h"

namespace vyn::platform::unicode {
namespace {

// Code points first, first + stride, ... up to last lower-case to themselves plus delta.
struct LowerRange {
  char32_t first;
  char32_t last;
  // Must not be zero: lower_in_table and same_lower_case take the offset modulo it.
  std::uint8_t stride;
  std::int32_t delta;
};

// Inclusive at both ends; binary searches run over these lists, so they must be sorted by first
// and must not overlap.
struct Span {
  char32_t first;
  char32_t last;
};

#include "platform/unicode_lower_table.inc"

constexpr char32_t capital_sigma = 0x3A3;
constexpr char32_t small_sigma = 0x3C3;
constexpr char32_t final_sigma = 0x3C2;
constexpr char32_t capital_i_with_dot = 0x130;
constexpr char32_t combining_dot_above = 0x307;

// upper_bound finds the first span starting after c, and c is inside only if the span before it
// reaches c. With spans {0x41,0x5A},{0x61,0x7A}, c = 0x62 stops past the second span, whose last
// is 0x7A, so c is inside.
template <std::size_t N>
bool in_spans(const Span (&spans)[N], char32_t c) {
  const auto it =
      std::upper_bound(std::begin(spans), std::end(spans), c,
                       [](char32_t value, const Span& span) { return value < span.first; });
  return it != std::begin(spans) && c <= std::prev(it)->last;
}

// The same search over lower_ranges. With a range {0x100, 0x12F, 2, 1}, 0x102 maps to 0x103, while
// 0x101 is off the stride and stays itself.
char32_t lower_in_table(char32_t c) {
  const auto it =
      std::upper_bound(std::begin(lower_ranges), std::end(lower_ranges), c,
                       [](char32_t value, const LowerRange& range) { return value < range.first; });
  if (it == std::begin(lower_ranges)) return c;
  const LowerRange& range = *std::prev(it);
  if (c > range.last || (c - range.first) % range.stride != 0) return c;
  return static_cast<char32_t>(static_cast<std::int32_t>(c) + range.delta);
}

// Python's rule: the sigma is final when, skipping case-ignorable code points, a cased one comes
// before it and none comes after it.
bool is_final_sigma(const std::vector<char32_t>& text, std::size_t at) {
  // The reverse search starts just before the sigma and walks back, and the forward one starts
  // just after it. "ΟΔΟΣ" gets ς, because Ο comes before and nothing follows; "ΣΑ" gets σ.
  const auto cased_next = [&](auto begin, auto end) {
    const auto found =
        std::find_if(begin, end, [](char32_t c) { return !in_spans(case_ignorable, c); });
    return found != end && in_spans(cased, *found);
  };
  return cased_next(text.rbegin() + static_cast<std::ptrdiff_t>(text.size() - at), text.rend()) &&
         !cased_next(text.begin() + static_cast<std::ptrdiff_t>(at) + 1, text.end());
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

std::string_view version() { return unicode_version; }

std::string lower(std::string_view text) {
  const bool ascii = std::all_of(text.begin(), text.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // On both of these paths only A to Z change.
  if (ascii || utf8::find_invalid(text)) return lower_ascii(text);

  std::vector<char32_t> code_points;
  for (std::size_t pos = 0; pos < text.size();)
    code_points.push_back(utf8::next_code_point(text, pos));
  std::string out;
  // The extra byte covers U+0130, which grows from two bytes to three ("i" plus U+0307); the
  // string still grows if more is needed.
  out.reserve(text.size() + 1);
  for (std::size_t i = 0; i < code_points.size(); ++i) {
    const char32_t c = code_points[i];
    // These two cases need their neighbours or become two code points, which the one-to-one table
    // cannot express.
    if (c == capital_sigma) {
      utf8::append(out, is_final_sigma(code_points, i) ? final_sigma : small_sigma);
    } else if (c == capital_i_with_dot) {
      out += 'i';
      utf8::append(out, combining_dot_above);
    } else {
      utf8::append(out, lower_in_table(c));
    }
  }
  return out;
}

// Has no context rules: the capital sigma and U+0130 get only what the table holds.
char32_t lower_one(char32_t c) { return lower_in_table(c); }

std::vector<char32_t> same_lower_case(char32_t c) {
  const char32_t target = lower_in_table(c);
  std::vector<char32_t> found{c};
  if (target != c) found.push_back(target);
  // Each range maps at most one code point onto the target.
  for (const LowerRange& range : lower_ranges) {
    // target minus delta is the only code point this range could map onto target, so each range
    // needs a single candidate, kept if it lies on the range's stride.
    const auto from = static_cast<char32_t>(static_cast<std::int32_t>(target) - range.delta);
    if (from < range.first || from > range.last || (from - range.first) % range.stride != 0)
      continue;
    if (std::find(found.begin(), found.end(), from) == found.end()) found.push_back(from);
  }
  return found;
}

}  // namespace vyn::platform::unicode
