/*
 * Tests RegexMatcher: make builds a matcher from a pattern, a case flag and an encoding, and find
 * runs it over a line's raw bytes from a byte offset. Each found match is checked by its byte
 * offset and byte length, whatever the encoding. A pattern that does not compile gives no matcher
 * and an error text instead.
 */
#include "config_app/regex_matcher.h"

#include <gtest/gtest.h>

namespace vyn::app {
namespace {

// Matches are found in the decoded line and given back as byte offsets of the line, whatever
// the encoding; case is ignored for every letter unless asked otherwise.
TEST(RegexMatcherTest, FindsInDecodedLinesAndAnswersInBytes) {
  // One scenario: line holds the raw bytes in encoding, from is the byte offset where find starts,
  // and match is the expected byte offset then byte length, or nullopt when nothing should be
  // found.
  struct Case {
    const char* name;
    logs::Encoding encoding;
    std::string line;
    QString pattern;
    bool match_case;
    std::size_t from;
    std::optional<std::pair<std::size_t, std::size_t>> match;
  } cases[] = {
      {"utf-8 after two-byte letters", logs::Encoding::utf8,
       "Gr\xC3\xBC\xC3\x9F"
       "e W\xC3\xB6rld",
       QStringLiteral("w.rld"), false, 0, std::pair{8, 6}},
      {"case kept", logs::Encoding::utf8,
       "Gr\xC3\xBC\xC3\x9F"
       "e W\xC3\xB6rld",
       QStringLiteral("w.rld"), true, 0, std::nullopt},
      {"a letter of another case", logs::Encoding::utf8,
       "\xC3\x9C"
       "BER",
       QStringLiteral("über"), false, 0, std::pair{0, 5}},
      {"from a later byte", logs::Encoding::utf8, "ab ab", QStringLiteral("ab"), false, 1,
       std::pair{3, 2}},
      {"a character beyond 16 bits", logs::Encoding::utf8, "x\xF0\x9F\x98\x80y",
       QStringLiteral("\\x{1F600}y"), false, 0, std::pair{1, 5}},
      {"utf-16", logs::Encoding::utf16le, std::string("a\0b\0c\0", 6), QStringLiteral("b"), false,
       0, std::pair{2, 2}},
  };
  // An ASSERT inside the loop ends the whole test at the first failing case, because the later
  // lines dereference found and match.
  for (const Case& c : cases) {
    const RegexMatcher::Made made = RegexMatcher::make(c.pattern, c.match_case, c.encoding);
    ASSERT_TRUE(made.matcher) << c.name;
    const auto found = made.matcher->find(c.line, c.from);
    ASSERT_EQ(found.has_value(), c.match.has_value()) << c.name;
    // With no match expected and none found, there is no offset or length to compare.
    if (!found) continue;
    EXPECT_EQ(found->offset, c.match->first) << c.name;
    EXPECT_EQ(found->length, c.match->second) << c.name;
    // A copy (for another thread) finds the same.
    EXPECT_EQ(made.matcher->copy()->find(c.line, c.from)->offset, found->offset) << c.name;
  }
}

// Here the place reported is character 5 of the four-character pattern, just past the unclosed
// bracket.
TEST(RegexMatcherTest, AWrongExpressionIsNamedWithItsPlace) {
  const RegexMatcher::Made made =
      RegexMatcher::make(QStringLiteral("ab[c"), false, logs::Encoding::utf8);
  // An empty matcher is how make refuses a pattern; error then holds the text to show.
  EXPECT_FALSE(made.matcher);
  EXPECT_EQ(made.error,
            QStringLiteral("Not a regular expression: missing terminating ] for character class "
                           "(at character 5)."));
}

}  // namespace
}  // namespace vyn::app
