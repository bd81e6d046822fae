/*
 * Checks the pickle decoder on server replies and on input built to break it. parse_reply turns a
 * reply into a Reply with a kind string and value(), and raises an exception for error replies.
 * decode_pickle returns a pickle whose root() is read through find, item, size, kind, as_int,
 * as_number, text and is_instance_of. Captured replies must decode to the values Python sent,
 * error replies must raise the matching exception with its text, and malformed input must end in a
 * PickleError naming the problem. The last tests pin down shared memo references, large and
 * invalid values, and the required reply shape.
 */
#include "remote/pickle_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "remote/connection.h"
#include "remote/errors.h"
#include "support/case_name.h"
#include "support/hex.h"

namespace vyn::remote {
namespace {

using test::from_hex;

// Captured server replies (frame header stripped) and what they must decode to.
struct ReplyCase {
  // Each case holds a label for the test name, the reply as hex for from_hex (spaced or not), and
  // the checks to run on the decoded Reply.
  const char* name;
  const char* hex;
  std::function<void(const Reply&)> check;
};

class DecodesCapturedReply : public testing::TestWithParam<ReplyCase> {};

// A decode error escapes as an exception and fails the test, so only a successful decode reaches
// the row's check.
TEST_P(DecodesCapturedReply, ToTheValuesPythonSent) {
  const Reply reply = parse_reply(from_hex(GetParam().hex));
  GetParam().check(reply);
}

// Shared by the plain dict capture and both OrderedDict captures, so the same record must come out
// of each encoding.
void expect_record(const Reply& reply) {
  EXPECT_EQ(reply.kind, "#RETURN");
  const auto record = reply.value();
  EXPECT_EQ(record.find("connected_time")->as_number(), 12.5);
  EXPECT_EQ(record.find("run_time")->as_number(), 125.0);
  EXPECT_EQ(record.find("qty_reconnects")->as_int(), 3);
  const auto network = *record.find("network");
  EXPECT_EQ(network.find("bytes_sent")->as_int(), 1536);
  EXPECT_EQ(network.find("bytes_recd")->as_int(), 0);
  // find gives an empty result for a key the dict lacks, rather than throwing.
  EXPECT_FALSE(record.find("absent"));
}

// Covers integer widths, None, both bools, bytes, memo recall, list, set and frozenset, all within
// one dict.
void expect_wide_values(const Reply& reply) {
  const auto record = reply.value();
  EXPECT_EQ(record.find("a")->as_int(), -1);
  // 5000000001 needs more than 32 bits, so as_int must hold a full 64-bit value.
  EXPECT_EQ(record.find("b")->as_int(), 5000000001);
  EXPECT_EQ(record.find("c")->kind(), PickleKind::big_integer);
  // A big integer keeps its own kind, and as_number gives nullopt rather than a rounded value.
  EXPECT_EQ(record.find("c")->as_number(), std::nullopt);
  EXPECT_EQ(record.find("h")->kind(), PickleKind::big_integer);
  EXPECT_TRUE(record.find("d")->is(PickleKind::none));
  EXPECT_TRUE(record.find("e")->as_bool());
  EXPECT_FALSE(record.find("i")->as_bool());
  EXPECT_EQ(record.find("f")->text(), "connected");
  EXPECT_EQ(record.find("g")->text(), "connected");  // BINGET of the memoized str
  EXPECT_EQ(record.find("j")->text(), "xy");
  EXPECT_EQ(record.find("k")->size(), 2u);
  EXPECT_EQ(record.find("k")->item(1).as_int(), 2);
  // set and frozenset stay distinct kinds, and a set's size counts its elements.
  EXPECT_TRUE(record.find("l")->is(PickleKind::set));
  EXPECT_EQ(record.find("l")->size(), 2u);
  EXPECT_TRUE(record.find("m")->is(PickleKind::frozenset));
  // 256 would read as 1 with its two bytes swapped, so this row pins the byte order; 65535 checks
  // that both bytes are read as unsigned.
  EXPECT_EQ(record.find("n")->as_int(), 65535);
  EXPECT_EQ(record.find("o")->as_int(), 256);
}

// The rows span protocols 2 to 5 and the reply kinds #RETURN and #PROXY. The OrderedDict rows
// reuse expect_record, so a dict sent as a class instance must read like a plain dict.
INSTANTIATE_TEST_SUITE_P(
    Captures, DecodesCapturedReply,
    testing::Values(
        ReplyCase{
            "Create",
            "80 04 95 47 00 00 00 00 00 00 00 8c 07 23 52 45 54 55 52 4e 94 8c 0c 37 66 38 63 34"
            "33 31 36 61 35 31 30 94 28 8c 05 63 6c 65 61 72 94 8c 05 69 73 53 65 74 94 8c 06 69 "
            "73 5f 73 65"
            "74 94 8c 03 73 65 74 94 8c 04 77 61 69 74 94 74 94 86 94 86 94 2e",
            [](const Reply& reply) {
              EXPECT_EQ(reply.kind, "#RETURN");
              // The first item of the returned pair is a str. The second is a sequence of five
              // names, kept in the order they were sent.
              EXPECT_EQ(reply.value().item(0).text(), "7f8c4316a510");
              const auto exposed = reply.value().item(1);
              ASSERT_EQ(exposed.size(), 5u);
              EXPECT_EQ(exposed.item(0).text(), "clear");
              EXPECT_EQ(exposed.item(4).text(), "wait");
            }},
        ReplyCase{"ReturnNone",
                  "80 04 95 0e 00 00 00 00 00 00 00 8c 07 23 52 45 54 55 52 4e 94 4e 86 94 2e",
                  [](const Reply& reply) { EXPECT_TRUE(reply.value().is(PickleKind::none)); }},
        ReplyCase{
            "Record",
            "80 04 95 7f 00 00 00 00 00 00 00 8c 07 23 52 45 54 55 52 4e 94 7d 94 28 8c 0e 63 6f"
            "6e 6e 65 63 74 65 64 5f 74 69 6d 65 94 47 40 29 00 00 00 00 00 00 8c 08 72 75 6e 5f "
            "74 69 6d 65"
            "94 47 40 5f 40 00 00 00 00 00 8c 0e 71 74 79 5f 72 65 63 6f 6e 6e 65 63 74 73 94 4b "
            "03 8c 07 6e"
            "65 74 77 6f 72 6b 94 7d 94 28 8c 0a 62 79 74 65 73 5f 73 65 6e 74 94 4d 00 06 8c 0a "
            "62 79 74 65"
            "73 5f 72 65 63 64 94 4b 00 75 75 86 94 2e",
            expect_record},
        ReplyCase{"RecordProtocol5LongAndSmallFloat",
                  "8005957c000000000000008c072352455455524e947d94288c0e636f6e6e65637465645f74696d65"
                  "944b008c0872756e"
                  "5f74696d6594473fd999999999999a8c0e7174795f7265636f6e6e65637473944b0c8c076e657477"
                  "6f726b947d94288c"
                  "0a62797465735f73656e74948a0500f2052a018c0a62797465735f72656364944b01757586942e",
                  [](const Reply& reply) {
                    // Exact equality with 0.4 holds only when the decoded double has the same bits
                    // Python sent. 5000000000 also needs more than 32 bits.
                    EXPECT_EQ(reply.value().find("run_time")->as_number(), 0.4);
                    EXPECT_EQ(reply.value().find("network")->find("bytes_sent")->as_int(),
                              5000000000);
                  }},
        ReplyCase{"WideValues",
                  "800495a0000000000000008c072352455455524e947d94288c0161944affffffff8c0162948a0501"
                  "f2052a018c016394"
                  "8a090000000000000000408c0164944e8c016594888c0166948c09636f6e6e6563746564948c0167"
                  "9468088c0168948a"
                  "090000000000000000c08c016994898c016a9443027879948c016b945d94284b014b02658c016c94"
                  "8f94284b014b0290"
                  "8c016d94284b0391948c016e944dffff8c016f944d00017586942e",
                  expect_wide_values},
        // The agent's record as a collections.OrderedDict, network included, and a defaultdict.
        ReplyCase{
            "OrderedDictProtocol2",
            "800258070000002352455455524e710063636f6c6c656374696f6e730a4f72646572656444696374"
            "0a71012952710228580e000000636f6e6e65637465645f74696d657103474029000000000000580800"
            "000072756e5f74696d65710447405f400000000000580e0000007174795f7265636f6e6e6563747371"
            "054b0358070000006e6574776f726b710668012952710728580a00000062797465735f73656e747108"
            "4d0006580a00000062797465735f7265636471094b00757586710a2e",
            expect_record},
        ReplyCase{"OrderedDictProtocol4",
                  "800495a1000000000000008c072352455455524e948c0b636f6c6c656374696f6e73948c0b4f7264"
                  "6572656444696374949394295294288c0e636f6e6e65637465645f74696d65944740290000000000"
                  "008c0872756e5f74696d659447405f4000000000008c0e7174795f7265636f6e6e65637473944b03"
                  "8c076e6574776f726b946803295294288c0a62797465735f73656e74944d00068c0a62797465735f"
                  "72656364944b00757586942e",
                  [](const Reply& reply) {
                    expect_record(reply);
                    // The dict keeps its class, so a caller can still tell an OrderedDict from a
                    // plain dict.
                    EXPECT_TRUE(reply.value().is_instance_of("collections", "OrderedDict"));
                  }},
        ReplyCase{"DefaultDict",
                  "80049583000000000000008c072352455455524e948c0b636f6c6c656374696f6e73948c0b646566"
                  "61756c74646963749493948c086275696c74696e73948c03696e7494939485945294288c0e636f6e"
                  "6e65637465645f74696d65944b018c076e6574776f726b947d94288c0a62797465735f73656e7494"
                  "4b028c0a62797465735f72656364944b03757586942e",
                  [](const Reply& reply) {
                    // A defaultdict also answers find, and the dicts nested inside it stay
                    // readable.
                    EXPECT_EQ(reply.value().find("connected_time")->as_int(), 1);
                    EXPECT_EQ(reply.value().find("network")->find("bytes_recd")->as_int(), 3);
                  }},
        ReplyCase{
            "Proxy",
            // ('#PROXY', (('get',), Token('status_ref', ('127.0.0.1', 50111), '7f9d200f6f10')))
            "80 04 8c 06 23 50 52 4f 58 59 94 28 8c 03 67 65 74 94 74 94 8c 18 6d 75 6c 74 69 70 "
            "72 6f 63 65"
            "73 73 69 6e 67 2e 6d 61 6e 61 67 65 72 73 94 8c 05 54 6f 6b 65 6e 94 93 94 29 81 94 "
            "8c 0a 73 74"
            "61 74 75 73 5f 72 65 66 94 8c 09 31 32 37 2e 30 2e 30 2e 31 94 4d bf c3 86 94 8c 0c "
            "37 66 39 64"
            "32 30 30 66 36 66 31 30 94 87 94 62 86 94 86 94 2e",
            [](const Reply& reply) {
              EXPECT_EQ(reply.kind, "#PROXY");
              // item(1) of the reply value is the Token. On the Token, item(1) reaches the state
              // tuple shown in the comment above, so its item(2) is the id string and
              // item(1).item(1) is the port.
              const auto token = reply.value().item(1);
              EXPECT_TRUE(token.is_instance_of("multiprocessing.managers", "Token"));
              EXPECT_EQ(token.item(1).item(2).text(), "7f9d200f6f10");
              EXPECT_EQ(token.item(1).item(1).item(1).as_int(), 50111);
            }}),
    test::CaseName());

// Replies that carry an error; each becomes the matching exception.
struct ErrorCase {
  const char* name;
  const char* hex;
  // Chooses which exception must come out. message is the full what() text that a ReplyError must
  // carry, and it is never read for empty-queue rows.
  bool empty_queue;
  const char* message;
};

class RaisesCarriedError : public testing::TestWithParam<ErrorCase> {};

// Handlers are tried in order, so EmptyQueueError is matched before the general ReplyError
// handler. Any other exception fails the test.
TEST_P(RaisesCarriedError, WithItsText) {
  try {
    parse_reply(from_hex(GetParam().hex));
    FAIL() << "no error raised";
  } catch (const EmptyQueueError&) {
    EXPECT_TRUE(GetParam().empty_queue);
  } catch (const ReplyError& error) {
    EXPECT_FALSE(GetParam().empty_queue);
    EXPECT_STREQ(error.what(), GetParam().message);
  }
}

// The TypeError row's text joins the reply kind, the exception's module and class, and its
// argument. The Traceback row keeps only the traceback's last line after the kind. Both
// empty-queue rows, one per protocol, must give EmptyQueueError.
INSTANTIATE_TEST_SUITE_P(
    Captures, RaisesCarriedError,
    testing::Values(
        ErrorCase{
            "EmptyProtocol4",
            "80 04 95 22 00 00 00 00 00 00 00 8c 06 23 45 52 52 4f 52 94 8c 06 5f 71 75 65 75 65"
            "94 8c 05 45 6d 70 74 79 94 93 94 29 52 94 86 94 2e",
            true, ""},
        ErrorCase{"EmptyProtocol3Global",
                  "80035806000000234552524f527100635f71756575650a456d7074790a7101295271028671032e",
                  true, ""},
        ErrorCase{"TypeError",
                  "80049535000000000000008c06234552524f52948c086275696c74696e73948c0954797065457272"
                  "6f72949394"
                  "8c09626164206b77617267948594529486942e",
                  false, "#ERROR: builtins.TypeError: bad kwarg"},
        ErrorCase{"Traceback",
                  // ('#TRACEBACK', 'Traceback (most recent call last):\n ...\nKeyError: x\n')
                  "80 04 8c 0a 23 54 52 41 43 45 42 41 43 4b 94 58 2c 00 00 00"
                  "54 72 61 63 65 62 61 63 6b 3a 0a 20 20 66 69 6c 65 2e 70 79 0a 4b 65 79 45 72 "
                  "72 6f 72 3a 20 27"
                  "64 65 61 64 62 65 65 66 27 0a 0a 0a 94 86 94 2e",
                  false, "#TRACEBACK: KeyError: 'deadbeef'"}),
    test::CaseName());

// Inputs a hostile or broken peer could send; each must end in a PickleError naming the problem.
struct MalformedCase {
  const char* name;
  std::string bytes;
  // A fragment that must appear somewhere in what(). It is matched with find, so the surrounding
  // wording is free.
  const char* problem;
};

class RefusesMalformedPickle : public testing::TestWithParam<MalformedCase> {};

TEST_P(RefusesMalformedPickle, WithACleanError) {
  try {
    // Calls the decoder directly, without the reply-shape checks of parse_reply, so each row
    // reaches the decoder's own refusal.
    decode_pickle(GetParam().bytes);
    FAIL() << "decoded";
  } catch (const PickleError& error) {
    EXPECT_NE(std::string(error.what()).find(GetParam().problem), std::string::npos)
        << error.what();
  }
}

// Builds depth nested lists. Each ']' pushes an empty list, each of the depth - 1 'a' appends the
// top list into the one below it, and '.' stops. So 500 gives 500 lists and 499 appends.
std::string deep_nesting(int depth) {
  std::string bytes("\x80\x04", 2);
  for (int i = 0; i < depth; ++i) bytes += ']';
  for (int i = 0; i < depth - 1; ++i) bytes += 'a';
  return bytes + ".";
}

// Each row fixes which rule fired, not just that decoding failed. For example, empty input is
// reported as having no STOP, and an unset memo index is named in the message. The last three rows
// reach limits by repetition alone: nested lists, 5000 '(' and 20000 'N'.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusesMalformedPickle,
    testing::Values(
        MalformedCase{"Empty", "", "no STOP"},
        MalformedCase{"TruncatedString", from_hex("80 04 8c 07 23 52 45"), "beyond the data"},
        MalformedCase{"TruncatedInt", from_hex("80 04 4a ff ff"), "truncated"},
        MalformedCase{"NoStop", from_hex("80 04 4e"), "no STOP"},
        MalformedCase{"UnknownOpcode", from_hex("80 04 ff"), "unsupported opcode 0xff"},
        MalformedCase{"PersistentId", from_hex("80 04 4e 51"), "unsupported opcode 0x51"},
        MalformedCase{"OutOfBandBuffer", from_hex("80 05 97"), "unsupported opcode 0x97"},
        MalformedCase{"Protocol6", from_hex("80 06 4e 2e"), "unsupported protocol 6"},
        MalformedCase{"MemoUnset", from_hex("80 04 68 05 2e"), "memo index 5 not defined"},
        MalformedCase{"MemoHuge", from_hex("80 04 4e 72 ff ff ff 7f 2e"), "too large"},
        MalformedCase{"HugeStringLength", from_hex("80 04 58 ff ff ff 7f 61"), "beyond the data"},
        MalformedCase{"HugeLong4", from_hex("80 04 8b ff ff ff 7f 00"), "beyond the data"},
        MalformedCase{"NegativeLong4", from_hex("80 04 8b 00 00 00 80"), "negative LONG4"},
        MalformedCase{"HugeBytes8", from_hex("80 04 8e ff ff ff ff ff ff ff ff"),
                      "beyond the data"},
        MalformedCase{"StackUnderflow", from_hex("80 04 86 2e"), "stack underflow"},
        MalformedCase{"TupleWithoutMark", from_hex("80 04 4e 74 2e"), "no MARK"},
        MalformedCase{"AppendToTuple", from_hex("80 04 29 4e 61 2e"),
                      "cannot add items to a tuple"},
        MalformedCase{"OddSetItems", from_hex("80 04 7d 28 4e 75 2e"), "odd number"},
        MalformedCase{"ReduceOnNonGlobal", from_hex("80 04 4e 29 52 2e"), "REDUCE on a None"},
        MalformedCase{"StackGlobalOfInts", from_hex("80 04 4b 01 4b 02 93 2e"), "two str"},
        MalformedCase{"BuildOnList", from_hex("80 04 5d 4e 62 2e"), "BUILD on a list"},
        MalformedCase{"BuildOnDict", from_hex("80 04 7d 4e 62 2e"), "BUILD on a dict"},
        // Only the known dict classes take items; any other class stays an inert object.
        MalformedCase{"SetItemsOnAnObject",
                      from_hex("80 04 8c 01 6d 8c 01 43 93 29 52 28 8c 01 61 4b 01 75 2e"),
                      "cannot add items to a object"},
        MalformedCase{"DataAfterStop", from_hex("80 04 4e 2e 4e"), "data after STOP"},
        MalformedCase{"DeepNesting", deep_nesting(500), "nesting deeper"},
        MalformedCase{"ManyMarks", std::string(5000, '('), "too many MARKs"},
        MalformedCase{"StackFlood", std::string(20000, 'N'), "stack overflow"}),
    test::CaseName());

TEST(PickleDecoder, SharesAMemoizedContainerFilledAfterwards) {
  // d = {}; (d, d) with d filled after both references exist
  const auto pickle =
      decode_pickle(from_hex("80 04 7d 94 68 00 86 94 68 00 8c 01 6b 4b 07 73 30 2e"));
  // The dict is memoized before it is filled, and both tuple items must see the key added later.
  // So a recall shares the memoized dict rather than copying it.
  EXPECT_EQ(pickle.root().item(0).find("k")->as_int(), 7);
  EXPECT_EQ(pickle.root().item(1).find("k")->as_int(), 7);
}

TEST(PickleDecoder, KeepsTheItemsOfAnOrderedDictWithAttributes) {
  // o = OrderedDict(a=1); o.note = "x": the attributes come as BUILD state, which is no item.
  const auto pickle = decode_pickle(
      from_hex("80049538000000000000008c0b636f6c6c656374696f6e73948c0b4f726465726564446963749493"
               "942952948c0161944b01737d948c046e6f7465948c01789473622e"));
  // The decoded value keeps kind dict and still finds its item a, whatever BUILD carried.
  EXPECT_TRUE(pickle.root().is(PickleKind::dict));
  EXPECT_EQ(pickle.root().size(), 2u);
  EXPECT_EQ(pickle.root().find("a")->as_int(), 1);
}

TEST(PickleDecoder, ToleratesASelfReferencingList) {
  // l = []; l.append(l)
  const auto pickle = decode_pickle(from_hex("80 04 5d 94 68 00 61 2e"));
  // item(0) is the list itself, so two steps down still find a list of one item.
  EXPECT_EQ(pickle.root().item(0).item(0).size(), 1u);
}

TEST(PickleDecoder, ReadsAStringBetweenTwoFrames) {
  // The 70000-byte string lies between two frames rather than inside one. The reply must still
  // decode with it whole, followed by the short "tail" string from the second frame.
  const std::string big(70000, 'x');
  std::string bytes = from_hex("80 04 95 0d 00 00 00 00 00 00 00 8c 07") + "#RETURN" +
                      from_hex("94 5d 94 28 58 70 11 01 00");
  bytes +=
      big + from_hex("94 95 0b 00 00 00 00 00 00 00 8c 04") + "tail" + from_hex("94 65 86 94 2e");
  const Reply reply = parse_reply(bytes);
  EXPECT_EQ(reply.value().item(0).text(), big);
  EXPECT_EQ(reply.value().item(1).text(), "tail");
}

// LONG1 bytes that only repeat the sign of the eighth leave a 64-bit int; 2^63 does not fit.
TEST(PickleDecoder, ReadsALongIntoSixtyFourBitsWhereItFits) {
  struct Long {
    const char* hex;
    std::optional<std::int64_t> value;
  };
  // Each row gives LONG1 bytes and the int64 they must become; nullopt marks a value that must
  // come out as a big integer.
  for (const Long& row : {Long{"8a 09 01 00 00 00 00 00 00 00 00", 1},
                          Long{"8a 0a fe ff ff ff ff ff ff ff ff ff", -2},
                          Long{"8a 09 ff ff ff ff ff ff ff 7f 00", INT64_MAX},
                          Long{"8a 09 00 00 00 00 00 00 00 80 00", std::nullopt},
                          Long{"8a 09 ff ff ff ff ff ff ff 7f ff", std::nullopt}}) {
    // Each row is wrapped in the protocol header and STOP, so the long is the pickle's root.
    const auto pickle = decode_pickle(from_hex(std::string("80 04 ") + row.hex + " 2e"));
    if (row.value) {
      EXPECT_EQ(pickle.root().as_int(), *row.value) << row.hex;
    } else {
      EXPECT_EQ(pickle.root().kind(), PickleKind::big_integer) << row.hex;
    }
  }
}

TEST(PickleDecoder, KeepsInvalidUtf8AndRepairsItOnlyForDisplay) {
  const auto pickle = decode_pickle(from_hex("80 04 8c 03 61 ed a0 2e"));
  // text() keeps the bytes exactly as sent, even though they are not valid UTF-8.
  EXPECT_EQ(pickle.root().text(), std::string("a\xed\xa0"));
  // describe() repairs the text for display. Only its first character, the valid a, is pinned.
  EXPECT_EQ(pickle.root().describe().substr(0, 1), "a");
}

TEST(ParseReply, RefusesAnUnknownKindAndAWrongShape) {
  // Both inputs decode as pickles but are refused as replies. The first has an unknown kind, and
  // the second is a bare None with no pair at all.
  EXPECT_THROW(parse_reply(from_hex("80 04 8c 04 23 4e 45 57 4e 86 2e")), ProtocolError);
  EXPECT_THROW(parse_reply(from_hex("80 04 4e 2e")), ProtocolError);
}

}  // namespace
}  // namespace vyn::remote
