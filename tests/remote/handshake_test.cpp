#include "remote/handshake.h"

#include <gtest/gtest.h>

#include "hex.h"
#include "remote/digest.h"
#include "remote/errors.h"
#include "support/case_name.h"

namespace vyn::remote {
namespace {

using test::from_hex;
using test::to_hex;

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
  EXPECT_EQ(to_hex(sha256(std::string(64, 'a'))),
            "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb");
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

// Answers captured from CPython servers and clients, key b'secret'.
struct VectorCase {
  const char* name;
  const char* payload;
  const char* answer;
};

class AnswersChallenge : public testing::TestWithParam<VectorCase> {};

TEST_P(AnswersChallenge, AsCPythonDid) {
  EXPECT_EQ(to_hex(handshake::answer_challenge("secret", from_hex(GetParam().payload))),
            GetParam().answer);
  EXPECT_TRUE(handshake::verify_answer("secret", from_hex(GetParam().payload),
                                       from_hex(GetParam().answer)));
}

INSTANTIATE_TEST_SUITE_P(
    KnownAnswers, AnswersChallenge,
    testing::Values(
        VectorCase{"Legacy1", "d2a170ac8d333ede3c350350ac2b6a52719c6765",
                   "af14ae4c3b64d8884857ef36c6a9cf33"},
        VectorCase{"Legacy2", "211736f3a16c3857c23c5666598e3f6710802193",
                   "ca86798da9c7b661c122748e6429af98"},
        VectorCase{
            "Sha256",
            "7b7368613235367d15122693c4a9a8a6c8c23a23ba97a8d79cd51c047419d26d4626e9b936a319ddcba0f9"
            "7fc899424b",
            "7b7368613235367d3ce62b508a16b2a89cd0711c5f07f3e7f3f8985e73ce444c1a19ab670310c718"}),
    test::CaseName());

TEST(VerifyAnswer, AcceptsALegacyMd5AnswerToAPrefixedChallenge) {
  EXPECT_TRUE(handshake::verify_answer("secret",
                                       from_hex("7b7368613235367d769f91c442430caab80c685523fd22ade9"
                                                "2f43aae0ea2b458d3b70c7e91eadd148c0fb8d52ad774a"),
                                       from_hex("e90fe468a870045022cd1b4cc16fe58c")));
}

// Answers that must not pass, to a challenge of our own.
struct WrongAnswerCase {
  const char* name;
  std::string answer;
};

class RejectsAnswer : public testing::TestWithParam<WrongAnswerCase> {};

TEST_P(RejectsAnswer, ThatDoesNotProveTheKey) {
  const std::string payload = from_hex(
      "7b7368613235367d15122693c4a9a8a6c8c23a23ba97a8d79cd51c047419d26d4626e9b936a319ddcba0f97fc899"
      "424b");
  EXPECT_FALSE(handshake::verify_answer("secret", payload, GetParam().answer));
}

const std::string sha256_prefix = "{sha256}";
const std::string good_mac =
    from_hex("3ce62b508a16b2a89cd0711c5f07f3e7f3f8985e73ce444c1a19ab670310c718");

INSTANTIATE_TEST_SUITE_P(
    Cases, RejectsAnswer,
    testing::Values(WrongAnswerCase{"WrongKey",
                                    sha256_prefix + hmac(DigestKind::sha256, "wrong", "x")},
                    WrongAnswerCase{"RawSha256WithoutPrefix", good_mac},
                    WrongAnswerCase{"ShortMac", sha256_prefix + good_mac.substr(0, 31)},
                    WrongAnswerCase{"UnknownDigest", "{sha512}" + good_mac},
                    WrongAnswerCase{"Empty", ""}, WrongAnswerCase{"Welcome", "#WELCOME#"}),
    test::CaseName());

TEST(AnswerChallenge, RefusesAPayloadWithoutADigestName) {
  EXPECT_THROW(handshake::answer_challenge("secret", std::string(32, 'x')), ProtocolError);
  EXPECT_THROW(handshake::answer_challenge("secret", "{sha3_512}" + std::string(40, 'x')),
               ProtocolError);
}

TEST(MakeChallenge, IsAPrefixedFortyRandomBytes) {
  const std::string first = handshake::make_challenge();
  EXPECT_EQ(first.size(), 48u);
  EXPECT_TRUE(first.starts_with("{sha256}"));
  EXPECT_NE(first, handshake::make_challenge());
}

TEST(EqualInConstantTime, ComparesContentAndLength) {
  EXPECT_TRUE(equal_in_constant_time("abc", "abc"));
  EXPECT_TRUE(equal_in_constant_time("", ""));
  EXPECT_FALSE(equal_in_constant_time("abc", "abd"));
  EXPECT_FALSE(equal_in_constant_time("xbc", "abc"));
  EXPECT_FALSE(equal_in_constant_time("abc", "ab"));
}

TEST(RandomBytes, AreAsManyAsAskedAndNeverTheSame) {
  EXPECT_EQ(random_bytes(0), "");
  const std::string first = random_bytes(32);
  EXPECT_EQ(first.size(), 32u);
  EXPECT_NE(first, random_bytes(32));
}

}  // namespace
}  // namespace vyn::remote
