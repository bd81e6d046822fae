/*
 * Feeds FrameReader from an in-memory stream that hands out a few bytes per call, checking that
 * frames split across reads still decode. As the cases show, a frame is a 4-byte big-endian length
 * followed by its payload, or, after ff ff ff ff, an 8-byte length. read(limit) returns the
 * payload, returns nullopt at a clean end, and throws when a length passes the limit, is negative,
 * or the stream ends mid-frame.
 */
#include "remote/frame_reader.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "remote/errors.h"
#include "support/hex.h"

namespace vyn::remote {
namespace {

using test::from_hex;

// A stream that hands out at most `chunk` bytes per read, as TCP may.
FrameReader reader_over(const std::string& bytes, std::size_t chunk = 1) {
  // The lambda is not mutable, so the read position lives behind a shared_ptr that the lambda can
  // advance. Once every byte is handed out, the lambda returns 0.
  auto pos = std::make_shared<std::size_t>(0);
  return FrameReader([bytes, pos, chunk](char* buffer, std::size_t size) {
    const std::size_t count = std::min({size, chunk, bytes.size() - *pos});
    std::copy_n(bytes.data() + *pos, count, buffer);
    *pos += count;
    return count;
  });
}

TEST(FrameReader, ReadsFramesSplitAnywhereThenACleanEnd) {
  auto reader = reader_over(from_hex("00 00 00 09") + "#WELCOME#" + from_hex("00 00 00 00") +
                            from_hex("ff ff ff ff 00 00 00 00 00 00 00 02") + "ok");
  EXPECT_EQ(reader.read(256), "#WELCOME#");
  EXPECT_EQ(reader.read(256), "");
  EXPECT_EQ(reader.read(256), "ok");  // the large form, any size
  EXPECT_EQ(reader.read(256), std::nullopt);
}

TEST(FrameReader, RefusesLengthsBeyondTheLimitBeforeReading) {
  // 0x101 is 257, one past the limit of 256.
  auto reader = reader_over(from_hex("00 00 01 01"));
  EXPECT_THROW(reader.read(256), ProtocolError);
  auto large = reader_over(from_hex("ff ff ff ff ff ff ff ff ff ff ff ff"));
  EXPECT_THROW(large.read(1 << 20), ProtocolError);
}

TEST(FrameReader, RefusesANegativeLength) {
  auto reader = reader_over(from_hex("80 00 00 00"));
  EXPECT_THROW(reader.read(256), ProtocolError);
}

TEST(FrameReader, TakesAnEndInsideAFrameAsAnError) {
  for (const std::string& bytes :
       {from_hex("00 00"), from_hex("00 00 00 05") + "abc", from_hex("ff ff ff ff 00 00")}) {
    auto reader = reader_over(bytes, 3);
    EXPECT_THROW(reader.read(256), ConnectionError) << test::to_hex(bytes);
  }
}

TEST(EncodeFrame, PrefixesTheBigEndianLength) {
  EXPECT_EQ(encode_frame("#WELCOME#"), from_hex("00 00 00 09") + "#WELCOME#");
  // 0x1234 bytes of payload give exactly those two low bytes of the header.
  EXPECT_EQ(encode_frame(std::string(0x1234, 'x')).substr(0, 4), from_hex("00 00 12 34"));
}

}  // namespace
}  // namespace vyn::remote
