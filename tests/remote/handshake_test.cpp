/*
 * Checks the challenge-answer handshake against answers recorded from CPython with the key
 * "secret". answer_challenge must reproduce each known answer, and verify_answer must accept it.
 * Further tests build wrong answers to one 48-byte challenge and expect each to be rejected.
 * Others check that payloads without a known digest name are refused and that make_challenge gives
 * a fresh prefixed challenge on each call.
 */
#include "remote/handshake.h"

#include <gtest/gtest.h>

#include "platform/crypto.h"
#include "remote/errors.h"
#include "support/case_name.h"
#include "support/hex.h"

namespace vyn::remote {
namespace {

using test::from_hex;
using test::to_hex;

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

// The legacy rows pair 20-byte payloads with 16-byte answers. The Sha256 row's 48-byte payload and
// 40-byte answer begin with the same 8 bytes, and the rest of its answer equals good_mac below.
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
  // A 16-byte answer is accepted here even though the challenge carries a digest prefix.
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
  // This is the same challenge as in the Sha256 known answer, so good_mac is its correct MAC.
  const std::string payload = from_hex(
      "7b7368613235367d15122693c4a9a8a6c8c23a23ba97a8d79cd51c047419d26d4626e9b936a319ddcba0f97fc899"
      "424b");
  EXPECT_FALSE(handshake::verify_answer("secret", payload, GetParam().answer));
}

const std::string sha256_prefix = "{sha256}";
// A real SHA-256 MAC of the right length, made with key "wrong" over "x"; with the prefix added,
// only its value is wrong.
const std::string wrong_key_mac =
    platform::crypto::hmac(platform::crypto::DigestKind::sha256, "wrong", "x");
const std::string good_mac =
    from_hex("3ce62b508a16b2a89cd0711c5f07f3e7f3f8985e73ce444c1a19ab670310c718");

// ShortMac drops the last of good_mac's 32 bytes. RawSha256WithoutPrefix is the correct MAC with
// no "{sha256}" before it. UnknownDigest puts the correct MAC behind another digest name.
INSTANTIATE_TEST_SUITE_P(
    Cases, RejectsAnswer,
    testing::Values(WrongAnswerCase{"WrongKey", sha256_prefix + wrong_key_mac},
                    WrongAnswerCase{"RawSha256WithoutPrefix", good_mac},
                    WrongAnswerCase{"ShortMac", sha256_prefix + good_mac.substr(0, 31)},
                    WrongAnswerCase{"UnknownDigest", "{sha512}" + good_mac},
                    WrongAnswerCase{"Empty", ""}, WrongAnswerCase{"Welcome", "#WELCOME#"}),
    test::CaseName());

TEST(AnswerChallenge, RefusesAPayloadWithoutADigestName) {
  // A payload with no braces at all, and one naming an unsupported digest, both get a
  // ProtocolError instead of an answer.
  EXPECT_THROW(handshake::answer_challenge("secret", std::string(32, 'x')), ProtocolError);
  EXPECT_THROW(handshake::answer_challenge("secret", "{sha3_512}" + std::string(40, 'x')),
               ProtocolError);
}

TEST(MakeChallenge, IsAPrefixedFortyRandomBytes) {
  const std::string first = handshake::make_challenge();
  // 48 bytes: the 8-character "{sha256}" prefix followed by 40 random bytes. Comparing two calls
  // catches a fixed challenge.
  EXPECT_EQ(first.size(), 48u);
  EXPECT_TRUE(first.starts_with("{sha256}"));
  EXPECT_NE(first, handshake::make_challenge());
}

}  // namespace
}  // namespace vyn::remote
