// Decoding depends on the code page; elsewhere than Windows the text is UTF-8.
#include <gtest/gtest.h>

#include "logs/log_text.h"

namespace vyn::logs {
namespace {

TEST(LogTextUtf8, UndecodableByteShowsAsReplacementAndTheRestStays) {
  const LogText text(std::string("good\nbad \xFF byte\nlast"));
  ASSERT_EQ(text.line_count(), 3U);
  EXPECT_EQ(text.line(1), "bad \xEF\xBF\xBD byte");
  EXPECT_EQ(text.line(2), "last");
}

}  // namespace
}  // namespace vyn::logs
