#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace vyn::test {

// Text and its bytes in one code page; without bytes the text cannot be written there at all
// (no best fit: 'ą' is refused in 1252, not written as 'a'; nor a character the agent's reader
// refuses or reads otherwise, U+0081 in 1252), and `offset` is its first culprit.
struct EncodeCase {
  const char* name;
  unsigned code_page;
  std::string_view text;
  std::optional<std::string_view> bytes;
  std::size_t offset = 0;
};

// Bytes that do not decode in one code page: the first bad byte and the lossy reading.
struct DecodeCase {
  const char* name;
  unsigned code_page;
  std::string_view bytes;
  std::size_t offset;
  std::string_view lossy;
};

// A literal is split ("\x81" "cd") only where a hex escape would swallow the letters after it.
// clang-format off
inline const std::vector<EncodeCase>& encode_cases() {
  static const std::vector<EncodeCase> cases{
      {"Cp1252Latin", 1252, "caf\xC3\xA9 \xE2\x82\xAC" "5", "caf\xE9 \x80" "5"},
      {"Cp1252Empty", 1252, "", ""},
      {"Cp1252NoBestFit", 1252, "za\xC4\x85", std::nullopt, 2},
      {"Cp1252Greek", 1252, "x=\xCE\xA9", std::nullopt, 2},
      {"Cp1252Fullwidth", 1252, "\xEF\xBC\xA1", std::nullopt, 0},
      {"Cp1252Cyrillic", 1252, "\xD0\x96", std::nullopt, 0},
      {"Cp1252Emoji", 1252, "ok \xF0\x9F\x98\x80", std::nullopt, 3},
      {"Cp1252UndefinedC1", 1252, "ab\xC2\x81" "cd", std::nullopt, 2},
      {"Cp1252Undefined9D", 1252, "\xC2\x9D", std::nullopt, 0},
      {"Cp1250Polish", 1250, "\xC5\x81\xC3\xB3" "d\xC5\xBA", "\xA3\xF3" "d\x9F"},
      {"Cp1250NoBestFit", 1250, "ma\xC3\xB1" "ana", std::nullopt, 2},
      {"Cp1251Cyrillic", 1251, "\xD0\x96\xD1\x83\xD0\xBA", "\xC6\xF3\xEA"},
      {"Cp1251Latin", 1251, "\xD0\x96" "caf\xC3\xA9", std::nullopt, 5},
      {"Cp1251Undefined98", 1251, "\xD0\x96\xC2\x98", std::nullopt, 2},
      {"Cp932Kanji", 932, "\xE6\x97\xA5\xE6\x9C\xAC", "\x93\xFA\x96\x7B"},
      {"Cp932HalfwidthKana", 932, "\xEF\xBD\xB1" "a", "\xB1" "a"},
      {"Cp932Latin", 932, "\xE6\x97\xA5" "\xC3\xA9", std::nullopt, 3},
      {"Cp932PrivateUseF8F0", 932, "a\xEF\xA3\xB0", std::nullopt, 1},
      {"Cp950Hanzi", 950, "\xE4\xB8\xAD", "\xA4\xA4"},
      {"Cp950PrivateUseF6B1", 950, "\xE4\xB8\xAD\xEF\x9A\xB1", std::nullopt, 3},
      {"Utf8Everything", 65001, "\xC4\x85\xD0\x96\xE6\x97\xA5\xF0\x9F\x98\x80",
       "\xC4\x85\xD0\x96\xE6\x97\xA5\xF0\x9F\x98\x80"},
      {"Utf8InvalidInput", 65001, "ab\xED\xA0\x80", std::nullopt, 2},
  };
  return cases;
}

inline const std::vector<DecodeCase>& decode_cases() {
  static const std::vector<DecodeCase> cases{
      {"Cp1252Undefined81", 1252, "ab\x81" "cd", 2, "ab\xEF\xBF\xBD" "cd"},
      {"Cp1251Undefined98", 1251, "\xC6\x98", 1, "\xD0\x96\xEF\xBF\xBD"},
      {"Cp936Lone80", 936, "a\x80", 1, "a\xEF\xBF\xBD"},
      {"Cp950EtenExtension", 950, "\xA4\xA4\xC6\xA1", 2,
       "\xE4\xB8\xAD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"Cp932TruncatedLeadByte", 932, "ab\x93", 2, "ab\xEF\xBF\xBD"},
      {"Cp932BadTrailByte", 932, "\x93\xFA\x93\x0A", 2, "\xE6\x97\xA5\xEF\xBF\xBD\n"},
      {"Utf8StrayByte", 65001, "na\xEFve", 2, "na\xEF\xBF\xBDve"},
      {"Utf8Truncated", 65001, "ok\xC3", 2, "ok\xEF\xBF\xBD"},
  };
  return cases;
}

// clang-format on

}  // namespace vyn::test
