/*
 * Checks encode_system_text and decode_system_text against the shared case tables, using only the
 * rows for the code page this process runs under. A row with expected bytes must encode to exactly
 * those bytes and decode back to its text. A row without bytes must be refused with a
 * TextCodecError carrying its offset. Each decode row must fail strictly at its offset, yet decode
 * lossily to its given text.
 */
#include "platform/text_codec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "codec_cases.h"

// The system code page is the process's own (its locale under Wine), so each run checks the
// cases of the code page it finds; ctest runs this under several locales.
namespace vyn::platform {
namespace {

TEST(SystemTextCodec, IsTheCodePageTheRunAskedFor) {
  const char* expected = std::getenv("VYN_EXPECT_CODE_PAGE");
  // Without VYN_EXPECT_CODE_PAGE the test skips. With it set, a value that is not a number makes
  // std::stoul throw, which fails the test.
  if (expected == nullptr) GTEST_SKIP() << "no code page asked for";
  EXPECT_EQ(system_code_page(), static_cast<unsigned>(std::stoul(expected)));
}

TEST(SystemTextCodec, EncodesExactlyOrRefuses) {
  int checked = 0;
  for (const test::EncodeCase& c : test::encode_cases()) {
    if (c.code_page != system_code_page()) continue;
    SCOPED_TRACE(c.name);
    ++checked;
    // c.bytes is optional: an empty value marks text that this code page must refuse to encode.
    if (c.bytes) {
      EXPECT_EQ(encode_system_text(c.text), *c.bytes);
      EXPECT_EQ(decode_system_text(*c.bytes), c.text);
    } else {
      try {
        const std::string bytes = encode_system_text(c.text);
        ADD_FAILURE() << "encoded as " << testing::PrintToString(bytes);
      } catch (const TextCodecError& error) {
        EXPECT_EQ(error.offset(), c.offset) << error.what();
      }
    }
  }
  // Skipping, rather than passing, when no row matched keeps a run under an uncovered code page
  // from looking checked.
  if (checked == 0) GTEST_SKIP() << "no cases for code page " << system_code_page();
}

TEST(SystemTextCodec, NamesTheFirstUndecodableByte) {
  int checked = 0;
  for (const test::DecodeCase& c : test::decode_cases()) {
    if (c.code_page != system_code_page()) continue;
    SCOPED_TRACE(c.name);
    ++checked;
    try {
      const std::string text = decode_system_text(c.bytes);
      ADD_FAILURE() << "decoded as " << testing::PrintToString(text);
    } catch (const TextCodecError& error) {
      EXPECT_EQ(error.offset(), c.offset) << error.what();
      // Besides carrying the offset, the message must name it in the form "byte N", so a reader
      // sees where decoding stopped.
      EXPECT_NE(std::string(error.what()).find("byte " + std::to_string(c.offset)),
                std::string::npos)
          << error.what();
    }
    EXPECT_EQ(decode_system_text_lossy(c.bytes), c.lossy);
  }
  if (checked == 0) GTEST_SKIP() << "no cases for code page " << system_code_page();
}

}  // namespace
}  // namespace vyn::platform
