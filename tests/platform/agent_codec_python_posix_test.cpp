// The table against the python3 of this machine: every sequence it accepts, Python reads as the
// one character its digest says.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <utility>

#include "agent_codec_sequences.h"
#include "platform/agent_codec.h"
#include "support/hex.h"
#include "support/python_output_posix.h"

namespace vyn::platform::agent_codec {
namespace {

// Every one- and two-byte sequence that Python reads as one character: "cp hex code-point" lines.
constexpr const char* python_script = R"(
import sys
out = [sys.version.split()[0]]
for cp in (874, 932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258):
    for lead in range(256):
        for seq in [bytes([lead])] + [bytes([lead, t]) for t in range(256)]:
            try:
                text = seq.decode("cp%d" % cp)
            except UnicodeDecodeError:
                continue
            if len(text) == 1:
                out.append("%d %s %d" % (cp, seq.hex(), ord(text)))
                if len(seq) == 1:
                    break
print("\n".join(out))
)";

TEST(AgentCodecAgainstPython, PythonReadsEveryAcceptedSequenceAsTheDigestSays) {
  // The first line is Python's version. Each further line is a code page, a sequence in hex and
  // the code point Python reads.
  std::istringstream lines(test::python_output(python_script));
  std::string python_version;
  ASSERT_TRUE(std::getline(lines, python_version)) << "python3 did not run";
  std::map<std::pair<unsigned, std::string>, char32_t> python_reads;
  unsigned code_page = 0;
  std::string sequence;
  std::uint32_t code_point = 0;
  // Reads triples until the stream fails, at the end or on a malformed line.
  while (lines >> code_page >> sequence >> code_point) {
    python_reads[{code_page, sequence}] = code_point;
  }
  for (const unsigned page : test::agent_code_pages) {
    SCOPED_TRACE("code page " + std::to_string(page));
    test::CodePointDigest python_digest;
    int refused_by_python = 0;
    // Each sequence the table accepts must be one Python reads as one character. Python's code
    // points are folded into a digest that must equal the table's.
    test::for_each_accepted_sequence(page, [&](const std::string& bytes) {
      const auto read = python_reads.find({page, test::to_hex(bytes)});
      if (read == python_reads.end()) {
        // Only the first ten refusals of each code page are reported.
        if (++refused_by_python <= 10) ADD_FAILURE() << "Python refuses " << test::to_hex(bytes);
        return;
      }
      python_digest.fold(read->second);
    });
    // The failure names the Python version, since another Python may decode a code page otherwise.
    EXPECT_EQ(python_digest.value(), digest(page))
        << "python3 " << python_version
        << " reads the code page otherwise (scripts/agent-codec-table regenerates the table)";
  }
}

}  // namespace
}  // namespace vyn::platform::agent_codec
