#include "logs/log_search.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vyn::logs {
namespace {

// Searched in slices of this size, so that a cancel takes effect within a few milliseconds.
constexpr std::size_t slice = std::size_t{8} << 20;

char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }
char other_case(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - ('a' - 'A'));
  return fold(c);
}

bool equal_at(const char* at, const Needle& needle) {
  const std::string& n = needle.bytes;
  if (needle.match_case) return std::memcmp(at, n.data(), n.size()) == 0;
  for (std::size_t i = 0; i < n.size(); ++i) {
    if (fold(at[i]) != fold(n[i])) return false;
  }
  return true;
}

// Calls `on_match(offset)` for every match that lies wholly in [begin, end), in order, until it
// returns false. Candidates are the places where the needle's first and last bytes (either case)
// both match, 16 at a time.
template <typename OnMatch>
void scan(const char* begin, const char* end, const Needle& needle, OnMatch on_match) {
  const std::size_t m = needle.bytes.size();
  if (m == 0 || static_cast<std::size_t>(end - begin) < m) return;
  const char first = needle.bytes.front();
  const char last = needle.bytes.back();
  const char first_other = needle.match_case ? first : other_case(first);
  const char last_other = needle.match_case ? last : other_case(last);
  const char* const stop = end - m + 1;  // candidates start before this
  const char* at = begin;
#if defined(__SSE2__)
  const __m128i f1 = _mm_set1_epi8(first);
  const __m128i f2 = _mm_set1_epi8(first_other);
  const __m128i l1 = _mm_set1_epi8(last);
  const __m128i l2 = _mm_set1_epi8(last_other);
  for (; at + 16 <= stop; at += 16) {
    const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + m - 1));
    const __m128i heads = _mm_or_si128(_mm_cmpeq_epi8(head, f1), _mm_cmpeq_epi8(head, f2));
    const __m128i tails = _mm_or_si128(_mm_cmpeq_epi8(tail, l1), _mm_cmpeq_epi8(tail, l2));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(heads, tails)));
    while (mask != 0) {
      const char* candidate = at + __builtin_ctz(mask);
      mask &= mask - 1;
      if (equal_at(candidate, needle) && !on_match(candidate)) return;
    }
  }
#endif
  for (; at < stop; ++at) {
    if ((*at == first || *at == first_other) && equal_at(at, needle) && !on_match(at)) return;
  }
}

bool cancelled(const std::atomic<bool>* cancel) {
  return cancel != nullptr && cancel->load(std::memory_order_relaxed);
}

// The first (or the last) match of `needle` that starts in [begin, starts_end) of `text`.
std::optional<std::uint64_t> find_in_slice(std::string_view text, const Needle& needle,
                                           std::uint64_t begin, std::uint64_t starts_end,
                                           bool last) {
  const std::uint64_t end =
      std::min<std::uint64_t>(text.size(), starts_end + needle.bytes.size() - 1);
  std::optional<std::uint64_t> found;
  scan(text.data() + begin, text.data() + end, needle, [&](const char* at) {
    found = static_cast<std::uint64_t>(at - text.data());
    return last;
  });
  return found;
}

}  // namespace

std::optional<std::uint64_t> find_first(std::string_view text, const Needle& needle,
                                        std::uint64_t from, std::uint64_t to,
                                        const std::atomic<bool>* cancel) {
  to = std::min<std::uint64_t>(to, text.size());
  for (std::uint64_t begin = from; begin < to; begin += slice) {
    if (cancelled(cancel)) return std::nullopt;
    const std::uint64_t starts_end = std::min<std::uint64_t>(to, begin + slice);
    if (const auto found = find_in_slice(text, needle, begin, starts_end, false)) return found;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> find_last(std::string_view text, const Needle& needle,
                                       std::uint64_t from, std::uint64_t to,
                                       const std::atomic<bool>* cancel) {
  to = std::min<std::uint64_t>(to, text.size());
  for (std::uint64_t starts_end = to; starts_end > from;) {
    if (cancelled(cancel)) return std::nullopt;
    const std::uint64_t begin = starts_end - std::min<std::uint64_t>(slice, starts_end - from);
    if (const auto found = find_in_slice(text, needle, begin, starts_end, true)) return found;
    starts_end = begin;
  }
  return std::nullopt;
}

std::optional<Found> find_around(std::string_view text, const Needle& needle,
                                 std::uint64_t start, bool backward,
                                 const std::atomic<bool>* cancel) {
  start = std::min<std::uint64_t>(start, text.size());
  if (backward) {
    if (const auto at = find_last(text, needle, 0, start, cancel)) return Found{*at, false};
    if (const auto at = find_last(text, needle, start, text.size(), cancel)) return Found{*at, true};
  } else {
    if (const auto at = find_first(text, needle, start, text.size(), cancel)) {
      return Found{*at, false};
    }
    if (const auto at = find_first(text, needle, 0, start, cancel)) return Found{*at, true};
  }
  return std::nullopt;
}

}  // namespace vyn::logs
