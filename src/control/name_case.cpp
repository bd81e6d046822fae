#include "control/name_case.h"

#include <algorithm>

#include "platform/utf8.h"

namespace vyn::control {
namespace {

char32_t to_lower(char32_t c) {
  const auto in = [c](char32_t first, char32_t last) { return c >= first && c <= last; };
  if (in('A', 'Z') || (in(0xC0, 0xDE) && c != 0xD7)) return c + 0x20;
  // Latin Extended-A pairs its capitals with the next code point, from an even or an odd start.
  if (in(0x100, 0x137) || in(0x14A, 0x177)) return c % 2 == 0 ? c + 1 : c;
  if (in(0x139, 0x148) || in(0x179, 0x17E)) return c % 2 == 1 ? c + 1 : c;
  if (c == 0x178) return 0xFF;
  if (in(0x391, 0x3AB) && c != 0x3A2) return c + 0x20;  // Greek
  if (c == 0x386) return 0x3AC;
  if (in(0x388, 0x38A)) return c + 0x25;
  if (c == 0x38C) return 0x3CC;
  if (in(0x38E, 0x38F)) return c + 0x3F;
  if (in(0x400, 0x40F)) return c + 0x50;  // Cyrillic
  if (in(0x410, 0x42F)) return c + 0x20;
  return c;
}

}  // namespace

bool same_name_ignoring_case(std::string_view a, std::string_view b) {
  if (platform::utf8::find_invalid(a) || platform::utf8::find_invalid(b)) {
    const auto lower = [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c;
    };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [&](char x, char y) { return lower(x) == lower(y); });
  }
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (to_lower(platform::utf8::next_code_point(a, i)) !=
        to_lower(platform::utf8::next_code_point(b, j))) {
      return false;
    }
  }
  return i == a.size() && j == b.size();
}

}  // namespace vyn::control
