/*
 * Checks that encode_request produces exactly the bytes of recorded wire captures, one Request per
 * case. For argument forms the captures lack, it encodes a request, decodes it again with
 * decode_pickle and checks each argument. Comparisons are made as hex text, so a failure prints
 * both byte strings in the same form.
 */
#include "remote/pickle_encoder.h"

#include <gtest/gtest.h>

#include "remote/pickle_decoder.h"
#include "support/case_name.h"
#include "support/hex.h"

namespace vyn::remote {
namespace {

// One capture: a test name, the Request to encode, and the expected bytes written as hex pairs.
struct EncoderCase {
  const char* name;
  Request request;
  const char* hex;  // the bytes every server version accepted
};

class EncodesRequest : public testing::TestWithParam<EncoderCase> {};

TEST_P(EncodesRequest, AsTheServersAcceptedIt) {
  // The expected literal goes through from_hex and then to_hex so that both sides are compared as
  // strings in the same hex form.
  EXPECT_EQ(test::to_hex(encode_request(GetParam().request)),
            test::to_hex(test::from_hex(GetParam().hex)));
}

// Each Request is written in field order: an optional leading string, the method name, positional
// arguments and keyword arguments. The Set and GetWithTimeout cases fill the leading string where
// the others leave nullopt.
INSTANTIATE_TEST_SUITE_P(
    WireCaptures, EncodesRequest,
    testing::Values(
        EncoderCase{
            "CreateEvent",
            {std::nullopt, "create", {std::string("get_event")}, {}},
            "80 04 28 4e 8c 06 63 72 65 61 74 65 8c 09 67 65 74 5f 65 76 65 6e 74 85 7d 74 2e"},
        EncoderCase{
            "CreateStatus",
            {std::nullopt, "create", {std::string("get_status")}, {}},
            "80 04 28 4e 8c 06 63 72 65 61 74 65 8c 0a 67 65 74 5f 73 74 61 74 75 73 85 7d 74 2e"},
        EncoderCase{"AcceptConnection",
                    {std::nullopt, "accept_connection", {std::string("cpp")}, {}},
                    "80 04 28 4e 8c 11 61 63 63 65 70 74 5f 63 6f 6e 6e 65 63 74 69 6f 6e 8c 03 63 "
                    "70 70 85 7d 74 2e"},
        EncoderCase{
            "Set",
            {std::string("7f8c4316a510"), "set", {}, {}},
            "80 04 28 8c 0c 37 66 38 63 34 33 31 36 61 35 31 30 8c 03 73 65 74 29 7d 74 2e"},
        EncoderCase{"GetWithTimeout",
                    {std::string("7f8c42e4e950"), "get", {}, {{"timeout", std::int64_t{2}}}},
                    "80 04 28 8c 0c 37 66 38 63 34 32 65 34 65 39 35 30 8c 03 67 65 74 29 7d 8c 07 "
                    "74 69 6d 65 6f 75 74"
                    "4b 02 73 74 2e"},
        EncoderCase{"Decref",
                    {std::nullopt, "decref", {std::string("7f8c4316a510")}, {}},
                    "80 04 28 4e 8c 06 64 65 63 72 65 66 8c 0c 37 66 38 63 34 33 31 36 61 35 31 30 "
                    "85 7d 74 2e"}),
    test::CaseName());

// The forms the captures do not show, checked by decoding them again.
TEST(EncodeRequest, WritesWideValuesAndManyArgumentsThatDecodeBack) {
  // 300 characters is more than a single length byte can count (at most 255), so this argument
  // needs a wider length form than the captured strings use.
  const std::string long_text(300, 'y');
  // 70000 is above 65535, -5 is negative and 2^40 is beyond 32 bits, so each needs a different
  // integer width or sign than the small captured values. monostate stands for a none argument.
  const Request request{
      std::nullopt,
      "m",
      {std::int64_t{70000}, std::int64_t{-5}, std::int64_t{1} << 40, long_text, std::monostate{}},
      {}};
  const auto pickle = decode_pickle(encode_request(request));
  // Item 2 of the decoded root is the positional-argument tuple, the third field of Request.
  const auto args = pickle.root().item(2);
  ASSERT_EQ(args.size(), 5u);
  EXPECT_EQ(args.item(0).as_int(), 70000);
  EXPECT_EQ(args.item(1).as_int(), -5);
  EXPECT_EQ(args.item(2).as_int(), std::int64_t{1} << 40);
  EXPECT_EQ(args.item(3).text(), long_text);
  EXPECT_TRUE(args.item(4).is(PickleKind::none));
}

}  // namespace
}  // namespace vyn::remote
