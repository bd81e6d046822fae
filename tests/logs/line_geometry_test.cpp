#include "logs/line_geometry.h"

#include <gtest/gtest.h>

namespace vyn::logs {
namespace {

// A fixed-pitch font of 7.25 pixels, whose wide characters (CJK) take two cells.
double advance(char32_t code) { return code >= 0x3000 ? 14.5 : 7.25; }

Line line_of(std::string bytes, bool plain) {
  Line line;
  line.bytes = std::move(bytes);
  line.plain = plain;
  return line;
}

class LineGeometryTest : public testing::Test {
 protected:
  CharDecoder decoder_{Encoding::utf8};
  Advances advances_{advance};
  LineGeometry geometry_{advances_, decoder_};
};

TEST_F(LineGeometryTest, TabsWideCharactersAndPlainLines) {
  const Line tabs = line_of("abc\ta", false);
  const Line wide = line_of("\xE6\x97\xA5x", false);
  const Line plain = line_of("plain", true);
  EXPECT_DOUBLE_EQ(advances_.uniform(), 7.25);
  // "abc" then a tab to the first stop (8 cells), then "a".
  EXPECT_DOUBLE_EQ(geometry_.x_of(tabs, 3), 3 * 7.25);
  EXPECT_DOUBLE_EQ(geometry_.x_of(tabs, 4), 8 * 7.25);
  EXPECT_DOUBLE_EQ(geometry_.width(tabs), 9 * 7.25);
  EXPECT_DOUBLE_EQ(geometry_.width(wide), 3 * 7.25);  // one wide character, then "x"
  EXPECT_EQ(geometry_.offset_at(wide, 14.0, true), 3U);
  EXPECT_EQ(geometry_.offset_at(wide, 14.0, false), 0U);
  EXPECT_EQ(geometry_.offset_at(wide, 1000, true), 4U);
  EXPECT_DOUBLE_EQ(geometry_.width(plain), 5 * 7.25);
}

TEST_F(LineGeometryTest, LongLineIsWalkedFromCheckpointsAndAgreesWithAFullWalk) {
  // A non-plain line of 100,000 characters with a wide one every 1000.
  std::string bytes;
  for (int i = 0; i < 100; ++i) bytes += std::string(997, 'x') + "\xE6\x97\xA5";
  const Line line = line_of(bytes, false);
  const double full = 100 * (997 * 7.25 + 14.5);
  EXPECT_DOUBLE_EQ(geometry_.width(line), full);
  for (const std::size_t offset :
       {std::size_t{0}, std::size_t{4095}, std::size_t{4096}, std::size_t{50'000}, bytes.size()}) {
    const std::size_t start = decoder_.char_start(bytes, std::min(offset, bytes.size() - 1));
    const std::size_t at = offset == bytes.size() ? offset : start;
    const double x = geometry_.x_of(line, at);
    EXPECT_EQ(geometry_.offset_at(line, x, true), at) << offset;
  }
}

}  // namespace
}  // namespace vyn::logs
