/*
 * Checks that detect_encoding reads a log's first block into three things: an encoding, the length
 * of its byte-order mark and whether the encoding was guessed. It also checks that encoding_name
 * words that result for display. Each DetectCase runs once under its own name.
 */
#include "logs/encoding.h"

#include <gtest/gtest.h>

#include "platform/text_codec.h"
#include "support/case_name.h"

namespace vyn::logs {
namespace {

using namespace std::string_literals;

struct DetectCase {
  const char* name;
  std::string head;
  Encoding encoding;  // where the system's code page is not UTF-8
  // bom is the number of mark bytes expected, 0 when the head has none. Among the cases, guessed
  // is expected only for UTF-8 found without a mark.
  std::size_t bom;
  bool guessed;
};

class DetectsEncoding : public testing::TestWithParam<DetectCase> {};

TEST_P(DetectsEncoding, FromTheFirstBlock) {
  const DetectCase& c = GetParam();
  const DetectedEncoding found = detect_encoding(c.head);
  EXPECT_EQ(found.bom, c.bom);
  // A head with a mark must give the same result on any system. Without a mark, when
  // system_code_page() returns 65001, the case's encoding and guess flag are not checked and only
  // utf8 is expected.
  if (c.bom > 0 || platform::system_code_page() != 65001) {
    EXPECT_EQ(found.encoding, c.encoding);
    EXPECT_EQ(found.guessed, c.guessed);
  } else {
    EXPECT_EQ(found.encoding, Encoding::utf8);
  }
}

// The s suffix keeps the NUL bytes of the UTF-16 heads inside the std::string, where a plain
// literal would end at the first one.
INSTANTIATE_TEST_SUITE_P(
    Heads, DetectsEncoding,
    testing::Values(DetectCase{"Utf8Bom", "\xEF\xBB\xBFx", Encoding::utf8, 3, false},
                    DetectCase{"Utf16Le", "\xFF\xFEx\0"s, Encoding::utf16le, 2, false},
                    DetectCase{"Utf16Be", "\xFE\xFF\0x"s, Encoding::utf16be, 2, false},
                    DetectCase{"Ascii", "plain text\r\n", Encoding::code_page, 0, false},
                    DetectCase{"Utf8WithoutBom", "caf\xC3\xA9\n", Encoding::utf8, 0, true},
                    // A block may end inside a character.
                    DetectCase{"Utf8CutAtTheEnd", "caf\xC3\xA9 \xE6\x97", Encoding::utf8, 0, true},
                    DetectCase{"Latin1", "caf\xE9\n", Encoding::code_page, 0, false}),
    vyn::test::CaseName());

TEST(EncodingTest, NamesTellWhatIsShown) {
  EXPECT_EQ(encoding_name({Encoding::utf8, 3, false}), "UTF-8 (byte-order mark)");
  EXPECT_EQ(encoding_name({Encoding::utf16le, 2, false}), "UTF-16 LE");
  EXPECT_EQ(encoding_name({Encoding::code_page, 0, false}),
            "code page " + std::to_string(platform::system_code_page()));
}

}  // namespace
}  // namespace vyn::logs
