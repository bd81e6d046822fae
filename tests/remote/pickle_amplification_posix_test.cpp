// Replies inside the size cap that recall one large memoized string again and again: decoding
// them must fail cleanly without the memory growing with the number of recalls.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "remote/connection.h"
#include "remote/errors.h"
#include "remote/pickle_decoder.h"
#include "support/case_name.h"

namespace vyn::remote {
namespace {

// The most this process has ever held, in bytes.
std::size_t peak_memory() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<std::size_t>(usage.ru_maxrss) * 1024;
}

std::string le32(std::size_t value) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xff);
  return bytes;
}

struct AmplificationCase {
  const char* name;
  std::string setup;   // after the string, memoized as slot 0
  std::string repeat;  // appends one value to the list at the top of the stack
};

// ('#RETURN', [x, x, ...]) with a 64 KiB str at memo slot 0, filled up to the reply cap.
std::string amplifying_reply(const AmplificationCase& shape, std::size_t string_size) {
  std::string bytes("\x80\x04\x8c\x07#RETURN", 11);
  bytes += 'X' + le32(string_size) + std::string(string_size, 's') + '\x94';
  bytes += shape.setup + ']';
  while (bytes.size() + shape.repeat.size() + 2 <= max_reply_size) bytes += shape.repeat;
  return bytes + "\x86.";
}

const std::string recall_twice("h\x00h\x00", 4);  // BINGET 0, BINGET 0

class AmplifyingReply : public testing::TestWithParam<AmplificationCase> {};

TEST_P(AmplifyingReply, FailsCleanlyInBoundedMemory) {
  const std::string reply = amplifying_reply(GetParam(), 64 * 1024);
  ASSERT_LE(reply.size(), max_reply_size);
  const std::size_t before = peak_memory();
  try {
    parse_reply(reply);
    FAIL() << "decoded";
  } catch (const PickleError& error) {
    const std::string what = error.what();
    EXPECT_TRUE(what.find("decoded values take more than") != std::string::npos ||
                what.find("too many values") != std::string::npos)
        << what;
  }
  // A few times the reply, never a copy of the string per recall (that would be gigabytes).
  EXPECT_LT(peak_memory() - before, std::size_t{64} << 20);
}

INSTANTIATE_TEST_SUITE_P(Opcodes, AmplifyingReply,
                         testing::Values(
                             // module and name both the string
                             AmplificationCase{"StackGlobal", "",
                                               recall_twice + "\x93"
                                                              "a"},
                             // one global of that name, called with no arguments each time
                             AmplificationCase{"Reduce", recall_twice + "\x93\x94",
                                               std::string("h\x01)Ra", 5)},
                             AmplificationCase{"NewObj", recall_twice + "\x93\x94",
                                               std::string("h\x01)\x81"
                                                           "a",
                                                           5)}),
                         test::CaseName());

TEST(DecodedSize, IsCappedAsAWhole) {
  // 1000 globals named by one 1 KiB string: a small reply, each global a value of its own.
  AmplificationCase shape{"", "",
                          recall_twice +
                              "\x93"
                              "a"};
  std::string bytes("\x80\x04", 2);
  bytes += 'X' + le32(1024) + std::string(1024, 's') + "\x94]";
  for (int i = 0; i < 1000; ++i) bytes += shape.repeat;
  bytes += '.';
  EXPECT_NO_THROW(PickleDecoder().decode(bytes));
  PickleLimits limits;
  limits.max_decoded_bytes = 16 * 1024;
  try {
    PickleDecoder(limits).decode(bytes);
    FAIL() << "decoded";
  } catch (const PickleError& error) {
    EXPECT_NE(std::string(error.what()).find("decoded values take more than 16384 bytes"),
              std::string::npos)
        << error.what();
  }
}

}  // namespace
}  // namespace vyn::remote
