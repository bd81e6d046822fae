/*
 * Tests LineStreamBuffer through a std::ostream whose output lands in a RecordingSink. The buffer
 * hands each run of complete lines to the sink in one write, holds back a trailing partial line
 * until a flush, and never ends a write inside a UTF-8 sequence. Each write carries the encoding
 * in force, and text pending at a change of encoding goes out first. Whatever is left goes out
 * when the buffer is destroyed. complete_prefix_length gives the byte length that ends before an
 * unfinished multi-byte sequence.
 */
#include "platform/line_stream_buffer.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace vyn::platform::detail {
namespace {

// Records each write with the encoding it was asked for.
struct Recorded {
  std::vector<std::string> writes;
  std::vector<StreamEncoding> encodings;
  bool fail = false;
};

class RecordingSink : public TextSink {
 public:
  explicit RecordingSink(Recorded& recorded) : recorded_(recorded) {}
  bool write(std::string_view text, StreamEncoding encoding) override {
    // Refusing the write lets a test see how the buffer reports a failed sink.
    if (recorded_.fail) return false;
    recorded_.writes.emplace_back(text);
    recorded_.encodings.push_back(encoding);
    return true;
  }
  bool substituted() const override { return false; }
  unsigned code_page() const override { return 65001; }

 private:
  Recorded& recorded_;
};

class LineStreamBufferTest : public testing::Test {
 protected:
  Recorded recorded;
  // recorded is declared first so it outlives the buffer, whose destructor may still write to it.
  LineStreamBuffer buffer{std::make_unique<RecordingSink>(recorded)};
  std::ostream out{&buffer};
};

TEST_F(LineStreamBufferTest, HandsOnEachCompleteLineAtOnce) {
  out << "first";
  EXPECT_TRUE(recorded.writes.empty());
  out << " line\nsecond line\npart";
  // Both lines arrive in a single write; "part" waits for a line end or flush.
  ASSERT_EQ(recorded.writes, std::vector<std::string>{"first line\nsecond line\n"});
  out.flush();
  EXPECT_EQ(recorded.writes.back(), "part");
}

TEST_F(LineStreamBufferTest, NeverSplitsACharacterOnFlush) {
  out << "jos\xC3";  // é cut after its lead byte
  out.flush();
  // The flush holds back the lone lead byte and writes it with its continuation byte later.
  EXPECT_EQ(recorded.writes, std::vector<std::string>{"jos"});
  out << "\xA9\n";
  EXPECT_EQ(recorded.writes.back(), "\xC3\xA9\n");
}

TEST_F(LineStreamBufferTest, WritesTheEncodingInForceAndPendingTextBeforeAChange) {
  out << "text";
  // The change first writes the pending "text" under the encoding in force before it.
  buffer.set_encoding(StreamEncoding::utf8);
  out << "{}\n";
  ASSERT_EQ(recorded.writes, (std::vector<std::string>{"text", "{}\n"}));
  EXPECT_EQ(recorded.encodings,
            (std::vector<StreamEncoding>{StreamEncoding::system_text, StreamEncoding::utf8}));
}

TEST_F(LineStreamBufferTest, HandsOnALongLineInWholeCharacters) {
  const std::string euro = "\xE2\x82\xAC";
  std::string line;
  while (line.size() < 70000) line += euro;
  out << line;
  ASSERT_EQ(recorded.writes.size(), 1u);
  // The whole line arrives as one write, unsplit.
  EXPECT_EQ(recorded.writes[0], line);
}

TEST_F(LineStreamBufferTest, AFailedWriteMarksTheStreamBad) {
  recorded.fail = true;
  out << "lost\n";
  // A false from the sink sets badbit on the stream.
  EXPECT_TRUE(out.bad());
}

TEST(LineStreamBuffer, HandsOnTheRestWhenItGoes) {
  Recorded recorded;
  {
    LineStreamBuffer buffer(std::make_unique<RecordingSink>(recorded));
    std::ostream out(&buffer);
    out << "no line end \xE2\x82";
  }
  // On destruction even the unfinished sequence is handed on.
  EXPECT_EQ(recorded.writes, std::vector<std::string>{"no line end \xE2\x82"});
}

TEST(CompletePrefixLength, StopsBeforeAnOpenSequence) {
  const struct {
    std::string_view text;
    std::size_t length;
  } cases[] = {
      {"", 0},          {"abc", 3},           {"a\xC3\xA9", 3},     {"a\xC3", 1},
      {"a\xE2\x82", 1}, {"a\xE2\x82\xAC", 4}, {"a\xF0\x9F\x98", 1}, {"a\xF0\x9F\x98\x80", 5},
      {"a\x80", 2},  // a stray continuation byte is no open sequence
  };
  for (const auto& c : cases) {
    EXPECT_EQ(complete_prefix_length(c.text), c.length) << testing::PrintToString(c.text);
  }
}

}  // namespace
}  // namespace vyn::platform::detail
