#include "logs/line_geometry.h"

#include <gtest/gtest.h>

namespace vyn::logs {
namespace {

// A fixed-pitch font of 7.25 pixels, whose wide characters (CJK) take two cells.
double advance(char32_t code) { return code >= 0x3000 ? 14.5 : 7.25; }

class LineGeometryTest : public testing::Test {
 protected:
  explicit LineGeometryTest() = default;
  CharDecoder decoder_;
  Advances advances_{advance};
};

TEST_F(LineGeometryTest, TabsWideCharactersAndPlainLines) {
  const LogText text(std::string("abc\ta\n\xE6\x97\xA5x\nplain"));
  const LineGeometry geometry(text, advances_, decoder_);
  EXPECT_DOUBLE_EQ(advances_.uniform(), 7.25);
  // "abc" then a tab to the first stop (8 cells), then "a".
  EXPECT_DOUBLE_EQ(geometry.x_of(0, 3), 3 * 7.25);
  EXPECT_DOUBLE_EQ(geometry.x_of(0, 4), 8 * 7.25);
  EXPECT_DOUBLE_EQ(geometry.width(0), 9 * 7.25);
  EXPECT_DOUBLE_EQ(geometry.width(1), 3 * 7.25);  // one wide character, then "x"
  EXPECT_EQ(geometry.offset_at(1, 14.0, true), 3U);
  EXPECT_EQ(geometry.offset_at(1, 14.0, false), 0U);
  EXPECT_EQ(geometry.offset_at(1, 1000, true), 4U);
  EXPECT_DOUBLE_EQ(geometry.width(2), 5 * 7.25);
  EXPECT_DOUBLE_EQ(geometry.widest(), 9 * 7.25);
}

TEST_F(LineGeometryTest, LongLineIsWalkedFromCheckpointsAndAgreesWithAFullWalk) {
  // A non-plain line of 100,000 characters with a wide one every 1000.
  std::string line;
  for (int i = 0; i < 100; ++i) line += std::string(997, 'x') + "\xE6\x97\xA5";
  const LogText text(line + "\nshort");
  const LineGeometry geometry(text, advances_, decoder_);
  ASSERT_FALSE(text.is_plain(0));
  const double full = 100 * (997 * 7.25 + 14.5);
  EXPECT_DOUBLE_EQ(geometry.width(0), full);
  EXPECT_DOUBLE_EQ(geometry.widest(), full);
  for (const std::size_t offset : {std::size_t{0}, std::size_t{4095}, std::size_t{4096},
                                   std::size_t{50'000}, line.size()}) {
    const std::size_t start = decoder_.char_start(line, std::min(offset, line.size() - 1));
    const std::size_t at = offset == line.size() ? offset : start;
    const double x = geometry.x_of(0, at);
    EXPECT_EQ(geometry.offset_at(0, x, true), at) << offset;
  }
}

}  // namespace
}  // namespace vyn::logs
