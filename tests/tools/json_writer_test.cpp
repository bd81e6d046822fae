#include "tools/json_writer.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

namespace vyn::tools {
namespace {

std::string written(const std::string& text) {
  std::ostringstream out;
  {
    JsonWriter json(out);
    json.begin_array();
    json.string(text);
    json.end_array();
  }
  return out.str();
}

std::string expected(const std::string& text) { return nlohmann::json::array({text}).dump(2); }

// Every character that needs an escape, at every place of strings of every length up to 40.
TEST(JsonWriterTest, EscapesAnyCharacterWhereverItFallsInAString) {
  for (const char special : {'"', '\\', '\x00', '\x01', '\b', '\t', '\n', '\f', '\r', '\x1f'}) {
    for (std::size_t length = 1; length <= 40; ++length) {
      for (std::size_t at = 0; at < length; ++at) {
        std::string text(length, 'a');
        text[at] = special;
        ASSERT_EQ(written(text), expected(text))
            << "character " << int(special) << " at " << at << " of " << length;
      }
    }
  }
}

// Bytes at or above 0x20 pass as they are, those of UTF-8 (taken as signed, they are negative)
// and DEL included.
TEST(JsonWriterTest, PassesPrintableAndUtf8BytesThrough) {
  const std::string text = "caf\xC3\xA9 \xE2\x82\xAC \x7f ~ plain text that fills a block or two";
  EXPECT_EQ(written(text), expected(text));
  EXPECT_EQ(written(""), expected(""));
}

// A value larger than the writer's buffer, escapes included, comes out whole and in order.
TEST(JsonWriterTest, WritesValuesLargerThanItsBuffer) {
  std::string text;
  for (int i = 0; text.size() < 300'000; ++i) text += "line " + std::to_string(i) + "\t\"q\"\n";
  EXPECT_EQ(written(text), expected(text));
}

}  // namespace
}  // namespace vyn::tools
