#pragma once

#include <cstdint>
#include <string>

#include "platform/agent_codec.h"

namespace vyn::test {

// The ANSI code pages the agent may run under.
inline constexpr unsigned agent_code_pages[] = {874,  932,  936,  949,  950,  1250, 1251,
                                                1252, 1253, 1254, 1255, 1256, 1257, 1258};

// Calls visit(bytes) for every one- and two-byte sequence that the agent codec's table accepts,
// in byte order: the order in which its digest folds them.
template <typename Visit>
void for_each_accepted_sequence(unsigned code_page, Visit visit) {
  for (int lead = 0; lead < 256; ++lead) {
    std::string bytes(1, static_cast<char>(lead));
    if (!platform::agent_codec::first_unreadable_byte(bytes, code_page)) {
      visit(bytes);
      continue;
    }
    bytes.push_back('\0');
    for (int trail = 0; trail < 256; ++trail) {
      bytes[1] = static_cast<char>(trail);
      if (!platform::agent_codec::first_unreadable_byte(bytes, code_page)) visit(bytes);
    }
  }
}

// The agent codec's digest: FNV-1a over each code point as four little-endian bytes.
class CodePointDigest {
 public:
  void fold(char32_t code_point) {
    for (int shift = 0; shift < 32; shift += 8) {
      value_ ^= (code_point >> shift) & 0xFFU;
      value_ *= 0x100000001B3ULL;
    }
  }
  std::uint64_t value() const { return value_; }

 private:
  std::uint64_t value_ = 0xCBF29CE484222325ULL;
};

}  // namespace vyn::test
