#pragma once

#include <array>
#include <bit>
#include <cstddef>

// Every x86-64 processor has SSE2; GCC and clang say x86-64 with __x86_64__, MSVC with _M_X64.
#if defined(__x86_64__) || defined(_M_X64)
#include <emmintrin.h>
#define VYN_LOGS_SCAN16 1
#endif

namespace vyn::logs {

// The bytes a scan stops at: up to four values, and (with `special`) every byte below a blank
// or above 0x7F, that is every control character and every byte of a non-ASCII character.
struct ByteSet {
  std::array<char, 4> values{};
  int count = 0;
  bool special = false;

  bool holds(char byte) const {
    if (special && static_cast<signed char>(byte) < 0x20) return true;
    for (int i = 0; i < count; ++i) {
      if (values[static_cast<std::size_t>(i)] == byte) return true;
    }
    return false;
  }
};

#if VYN_LOGS_SCAN16
namespace detail {
inline unsigned mask_of(__m128i block, const ByteSet& set) {
  __m128i hits = _mm_setzero_si128();
  if (set.special) hits = _mm_cmplt_epi8(block, _mm_set1_epi8(0x20));
  for (int i = 0; i < set.count; ++i) {
    hits = _mm_or_si128(
        hits, _mm_cmpeq_epi8(block, _mm_set1_epi8(set.values[static_cast<std::size_t>(i)])));
  }
  return static_cast<unsigned>(_mm_movemask_epi8(hits));
}
}  // namespace detail
#endif

// Calls on_hit(p) for every p in [begin, stop) whose byte `head` holds and, when `tail` is
// given, whose byte at p + tail_offset `tail` holds too, in order, until on_hit returns false;
// answers false when on_hit stopped it. The bytes up to stop - 1 + tail_offset must be readable.
// Sixteen positions are looked at at a time: hits are rare in a log, so this is the speed of
// every scan in it (line breaks, plain lines, matches).
template <typename OnHit>
bool scan16(const char* begin, const char* stop, const ByteSet& head, const ByteSet* tail,
            std::size_t tail_offset, OnHit&& on_hit) {
  const char* at = begin;
#if VYN_LOGS_SCAN16
  for (; stop - at >= 16; at += 16) {
    unsigned mask = detail::mask_of(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), head);
    if (mask != 0 && tail != nullptr) {
      mask &= detail::mask_of(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + tail_offset)),
                              *tail);
    }
    while (mask != 0) {
      const char* hit = at + std::countr_zero(mask);
      mask &= mask - 1;
      if (!on_hit(hit)) return false;
    }
  }
#endif
  for (; at < stop; ++at) {
    if (head.holds(*at) && (tail == nullptr || tail->holds(at[tail_offset])) && !on_hit(at)) {
      return false;
    }
  }
  return true;
}

}  // namespace vyn::logs
