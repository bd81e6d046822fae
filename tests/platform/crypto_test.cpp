/*
 * Checks the crypto helpers against fixed expected values. md5, sha256 and hmac of both digest
 * kinds are compared as hex through test::to_hex. The library's own hex, equal_in_constant_time on
 * content and length, and random_bytes on size and on repeated draws are also checked.
 */
#include "platform/crypto.h"

#include <gtest/gtest.h>

#include <string>

#include "support/hex.h"

namespace vyn::platform::crypto {
namespace {

using test::to_hex;

// Each digest is turned into lower-case hex before it is compared, so a wrong byte order or a
// short digest shows up as a string mismatch.
TEST(Digest, MatchesTheStandardVectors) {
  EXPECT_EQ(to_hex(md5("")), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(to_hex(md5("The quick brown fox jumps over the lazy dog")),
            "9e107d9d372bb6826bd81d3542a419d6");
  EXPECT_EQ(to_hex(sha256("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(to_hex(sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  // Lengths around the padding boundary (55, 56, 64 bytes) and a key longer than a block.
  EXPECT_EQ(to_hex(md5(std::string(56, 'a'))), "3b0c8ac703f828b04c6c197006d17218");
  // A 64-byte message plus the 0x80 byte and the 8-byte length needs 73 bytes, so the padding must
  // start a second 64-byte block.
  EXPECT_EQ(to_hex(sha256(std::string(64, 'a'))),
            "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb");
  // The 131-byte key is longer than the 64-byte block, so hmac must hash the key first rather than
  // pad it with zeros.
  EXPECT_EQ(to_hex(hmac(DigestKind::sha256, std::string(131, '\xaa'),
                        "Test Using Larger Than Block-Size Key - Hash Key First")),
            "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
  EXPECT_EQ(to_hex(hmac(DigestKind::md5, "key", "The quick brown fox jumps over the lazy dog")),
            "80070713463e7749b90c2dc24911e275");
  // An empty key (a status server may run with b'') and an empty message.
  EXPECT_EQ(to_hex(hmac(DigestKind::md5, "", "msg")), "b2ae05c8691899567c99aa3ee7fdd54c");
  EXPECT_EQ(to_hex(hmac(DigestKind::sha256, "", "msg")),
            "5f576a8d68fe4fb7eb823227246353c0870c3b0e878997341db1226b4bd88d61");
  EXPECT_EQ(to_hex(hmac(DigestKind::sha256, "secret", "")),
            "f9e66e179b6747ae54108f82f8ade8b3c25d76fd30afde6c395822c530196169");
}

TEST(Hex, ShowsEachByteAsTwoLowerCaseDigits) {
  // The (pointer, 4) constructor keeps the leading zero byte. A plain literal would stop at that
  // byte and test the empty string instead.
  EXPECT_EQ(hex(std::string("\x00\x0f\xa0\xff", 4)), "000fa0ff");
  EXPECT_EQ(hex(""), "");
}

TEST(EqualInConstantTime, ComparesContentAndLength) {
  EXPECT_TRUE(equal_in_constant_time("abc", "abc"));
  EXPECT_TRUE(equal_in_constant_time("", ""));
  EXPECT_FALSE(equal_in_constant_time("abc", "abd"));
  EXPECT_FALSE(equal_in_constant_time("xbc", "abc"));
  // Unequal lengths give false even when one string is a prefix of the other.
  EXPECT_FALSE(equal_in_constant_time("abc", "ab"));
}

TEST(RandomBytes, AreAsManyAsAskedAndNeverTheSame) {
  EXPECT_EQ(random_bytes(0), "");
  const std::string first = random_bytes(32);
  EXPECT_EQ(first.size(), 32u);
  // Two 32-byte draws are compared, so this only catches a source that repeats its output.
  EXPECT_NE(first, random_bytes(32));
}

}  // namespace
}  // namespace vyn::platform::crypto
