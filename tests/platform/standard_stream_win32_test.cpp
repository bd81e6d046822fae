/*
 * Runs encode_for_stream over a table of UTF-8 texts and Windows code pages, checking both the
 * exact bytes written and whether the substituted flag was set. Each newline becomes CR LF, while
 * an existing CR LF stays a single pair. Anything the code page cannot show, and any byte that is
 * not valid UTF-8, becomes '?' and sets the flag.
 */
#include "platform/standard_stream_win32.h"

#include <gtest/gtest.h>

#include "support/case_name.h"

namespace vyn::platform::detail {
namespace {

struct StreamCase {
  const char* name;
  unsigned code_page;
  std::string_view text;
  std::string_view bytes;
  // Set to true only for rows where at least one '?' replaced something; the neighbouring
  // characters that fit are still written as usual.
  bool substituted;
};

class EncodeForStream : public testing::TestWithParam<StreamCase> {};

TEST_P(EncodeForStream, WritesTheCodePageWithCrLfAndMarksWhatItCannotShow) {
  // The flag starts false, so a true result can only come from the call.
  bool substituted = false;
  EXPECT_EQ(encode_for_stream(GetParam().text, GetParam().code_page, substituted),
            GetParam().bytes);
  EXPECT_EQ(substituted, GetParam().substituted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EncodeForStream,
    testing::Values(
        StreamCase{"Ansi1252", 1252, "jos\xC3\xA9\n", "jos\xE9\r\n", false},
        StreamCase{"Oem437", 437, "jos\xC3\xA9\n", "jos\x82\r\n", false},
        StreamCase{"Ansi1251", 1251, "\xD0\x9F\xD1\x80\xD0\xB8\n", "\xCF\xF0\xE8\r\n", false},
        StreamCase{"Oem866", 866, "\xD0\x9F\xD1\x80\xD0\xB8\n", "\x8F\xE0\xA8\r\n", false},
        StreamCase{"ShiftJis932", 932, "\xE6\x97\xA5\xE6\x9C\xAC", "\x93\xFA\x96\x7B", false},
        StreamCase{"Utf8", 65001, "\xE2\x82\xAC\n", "\xE2\x82\xAC\r\n", false},
        StreamCase{"KeepsWhatFitsAroundWhatDoesNot", 1252,
                   "a\xD0\x96"
                   "b\xC3\xA9\n",
                   "a?b\xE9\r\n", true},
        StreamCase{"NoBestFit", 1252, "za\xC4\x85", "za?", true},
        StreamCase{"BrokenUtf8", 1252,
                   "a\xFF"
                   "b",
                   "a?b", true},
        StreamCase{"CrLfKept", 1252, "a\r\nb\n", "a\r\nb\r\n", false}),
    test::CaseName());

}  // namespace
}  // namespace vyn::platform::detail
