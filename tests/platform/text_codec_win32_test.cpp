/*
 * Runs every row of the shared encode and decode tables through detail::encode_text, decode_text
 * and decode_text_lossy, passing each row's own code page, so all code pages are covered in one
 * run. The checks match those of the system-code-page tests: for encoding, an exact round trip or
 * a refusal at the given offset; for decoding, a strict failure at the offset plus the expected
 * lossy text.
 */
#include "platform/text_codec_win32.h"

#include <gtest/gtest.h>

#include "codec_cases.h"
#include "platform/text_codec.h"
#include "support/case_name.h"

// Every code page of the table, named explicitly: the system code page does not matter here.
namespace vyn::platform {
namespace {

class ExplicitCodePageEncode : public testing::TestWithParam<test::EncodeCase> {};

TEST_P(ExplicitCodePageEncode, EncodesExactlyOrRefuses) {
  const test::EncodeCase& c = GetParam();
  if (c.bytes) {
    EXPECT_EQ(detail::encode_text(c.text, c.code_page), *c.bytes);
    EXPECT_EQ(detail::decode_text(*c.bytes, c.code_page), c.text);
  } else {
    try {
      const std::string bytes = detail::encode_text(c.text, c.code_page);
      ADD_FAILURE() << "encoded as " << testing::PrintToString(bytes);
    } catch (const TextCodecError& error) {
      EXPECT_EQ(error.offset(), c.offset) << error.what();
    }
  }
}

// ValuesIn turns each row of the table into a test of its own.
INSTANTIATE_TEST_SUITE_P(Table, ExplicitCodePageEncode, testing::ValuesIn(test::encode_cases()),
                         test::CaseName());

class ExplicitCodePageDecode : public testing::TestWithParam<test::DecodeCase> {};

TEST_P(ExplicitCodePageDecode, NamesTheFirstUndecodableByte) {
  const test::DecodeCase& c = GetParam();
  try {
    const std::string text = detail::decode_text(c.bytes, c.code_page);
    ADD_FAILURE() << "decoded as " << testing::PrintToString(text);
  } catch (const TextCodecError& error) {
    EXPECT_EQ(error.offset(), c.offset) << error.what();
  }
  // The lossy decode runs even after the strict decode fails, so every decode row checks both
  // paths.
  EXPECT_EQ(detail::decode_text_lossy(c.bytes, c.code_page), c.lossy);
}

INSTANTIATE_TEST_SUITE_P(Table, ExplicitCodePageDecode, testing::ValuesIn(test::decode_cases()),
                         test::CaseName());

TEST(ExplicitCodePage, AnUnknownCodePageIsAnError) {
  // For the unknown code page, both directions throw instead of returning text.
  EXPECT_THROW(detail::encode_text("x", 12345), TextCodecError);
  EXPECT_THROW(detail::decode_text("x", 12345), TextCodecError);
}

}  // namespace
}  // namespace vyn::platform
