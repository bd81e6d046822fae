/*
 * Checks the agent codec in two ways. A parameterized table gives byte strings per code page, each
 * with the expected offset of the first byte the agent cannot read, or none. A coverage test
 * checks that each code page the agent may run under is covered and has a digest, while code page
 * 65001 has neither. The table rows hold cases where Windows and the agent's reader disagree.
 */
#include "platform/agent_codec.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "support/case_name.h"

namespace vyn::platform::agent_codec {
namespace {

// One table row: name becomes the test name through CaseName, and first_unreadable is what
// first_unreadable_byte must return, std::nullopt when every byte is readable.
struct ReadableCase {
  const char* name;
  unsigned code_page;
  std::string_view bytes;
  std::optional<std::size_t> first_unreadable;
};

class AgentCodec : public testing::TestWithParam<ReadableCase> {};

TEST_P(AgentCodec, FindsTheFirstByteTheAgentCannotRead) {
  const ReadableCase& c = GetParam();
  // The whole optional is compared, so offset 0 and "all readable" stay distinct. For example,
  // Cp1252Undefined81 gives "ab\x81xy", which must yield 2, the index of the third byte.
  EXPECT_EQ(first_unreadable_byte(c.bytes, c.code_page), c.first_unreadable);
}

// Bytes that Windows' own tables accept but Python's codecs refuse or read otherwise.
INSTANTIATE_TEST_SUITE_P(Table, AgentCodec,
                         testing::ValuesIn(std::initializer_list<ReadableCase>{
                             {"Cp1252Latin", 1252, "caf\xE9 \x80 \xFF", std::nullopt},
                             {"Cp1252Undefined81", 1252, "ab\x81xy", 2},
                             {"Cp1252EveryUndefined", 1252, "\x8D", 0},
                             {"Cp1252Undefined9D", 1252, "x\x9D", 1},
                             {"Cp1251Undefined98", 1251, "\xC6\x98", 1},
                             {"Cp1250Undefined83", 1250, "\x83", 0},
                             {"Cp1253UndefinedAA", 1253, "\xAA", 0},
                             {"Cp1256EveryByte", 1256, "\x81\x8D\x90\xFF", std::nullopt},
                             {"Cp874UndefinedDB", 874, "\xA1\xDB", 1},
                             {"Cp932Kanji", 932,
                              "\x93\xFA\x96\x7B"
                              "a\xB1",
                              std::nullopt},
                             {"Cp932BadTrail", 932, "\x93\xFA\x93\x0A", 2},
                             {"Cp932TruncatedLead", 932, "ab\x93", 2},
                             {"Cp932ReadOtherwiseA0", 932, "\xA0", 0},
                             {"Cp932ReadOtherwiseFD", 932, "a\xFD", 1},
                             {"Cp936Euro80", 936, "\x80", 0},
                             {"Cp936Hanzi", 936, "\xD6\xD0\xCE\xC4", std::nullopt},
                             {"Cp949Hangul", 949, "\xC7\xD1", std::nullopt},
                             {"Cp949Lone80", 949, "\x80", 0},
                             {"Cp950Hanzi", 950, "\xA4\xA4", std::nullopt},
                             {"Cp950EtenExtension", 950, "\xA4\xA4\xC6\xA1", 2},
                             {"Cp950EtenExtensionEnd", 950, "\xC7\xFC", 0},
                             {"Utf8IsNotCovered", 65001, "\x81", std::nullopt},
                             {"UnknownCodePage", 437, "\x81", std::nullopt},
                         }),
                         test::CaseName());

// This literal list must match test::agent_code_pages in agent_codec_sequences.h, because the
// Windows comparison test walks that array instead.
TEST(AgentCodecCoverage, EveryAnsiCodePageTheAgentMayRunUnder) {
  for (const unsigned code_page : {874U, 932U, 936U, 949U, 950U, 1250U, 1251U, 1252U, 1253U, 1254U,
                                   1255U, 1256U, 1257U, 1258U}) {
    EXPECT_TRUE(covers(code_page)) << code_page;
    EXPECT_TRUE(digest(code_page).has_value()) << code_page;
  }
  // Code page 65001 is outside the list, so both checks are false. This agrees with the
  // Utf8IsNotCovered row, where first_unreadable_byte reports nothing.
  EXPECT_FALSE(covers(65001));
  EXPECT_FALSE(digest(65001).has_value());
}

}  // namespace
}  // namespace vyn::platform::agent_codec
