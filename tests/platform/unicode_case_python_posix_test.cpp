// Every code point, alone and around a capital sigma, against the python3 of this machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/unicode_case.h"
#include "platform/utf8.h"
#include "support/python_output_posix.h"

namespace vyn::platform::unicode {
namespace {

// Each case of the loop below, lower-cased by Python, separated by NUL.
constexpr const char* python_script = R"(
import sys, unicodedata
out = [unicodedata.unidata_version]
for cp in range(1, 0x110000):
    if 0xD800 <= cp <= 0xDFFF:
        continue
    c = chr(cp)
    out += [c.lower(), ("A\u03a3" + c + "B").lower(), ("A\u03a3" + c).lower(), (c + "\u03a3").lower()]
sys.stdout.buffer.write("\0".join(out).encode())
)";

// Builds the UTF-8 bytes of one code point with utf8::append, matching the text that chr(cp) gives
// the script.
std::string encoded(char32_t c) {
  std::string out;
  utf8::append(out, c);
  return out;
}

TEST(LowerAgainstPython, EveryCodePointAndEverySigmaContext) {
  const std::string output = test::python_output(python_script);
  ASSERT_FALSE(output.empty()) << "python3 did not run";
  std::size_t pos = 0;
  // Returns the next NUL-separated field. When no NUL remains, find gives npos, min clamps it to
  // the end, and pos lands at output.size() + 1.
  const auto next = [&] {
    const std::size_t end = std::min(output.find('\0', pos), output.size());
    std::string field = output.substr(pos, end - pos);
    pos = end + 1;
    return field;
  };
  const std::string python_version = next();
  // The first field is the Unicode version of Python's tables. A mismatch skips the test, since
  // case mappings differ between versions.
  if (python_version != version()) {
    GTEST_SKIP() << "python3 follows Unicode " << python_version << ", the tables " << version()
                 << " (scripts/unicode-lower-table regenerates them)";
  }
  const std::string sigma = "\xCE\xA3";
  int failures = 0;
  // Code points run in the same order as in the script, with surrogates skipped on both sides. The
  // loop stops after 20 failures to keep the report short.
  for (char32_t cp = 1; cp < 0x110000 && failures < 20; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const std::string c = encoded(cp);
    // These four texts must stay in the script's order, because fields are matched by position
    // only.
    for (const std::string& text : {c, "A" + sigma + c + "B", "A" + sigma + c, c + sigma}) {
      const std::string expected = next();
      if (lower(text) != expected) {
        ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(cp) << " in '" << text << "'";
        ++failures;
      }
    }
  }
  // Holds only when the last field read ended at the end of the output, so no field was left over.
  EXPECT_EQ(pos, output.size() + 1);
}

}  // namespace
}  // namespace vyn::platform::unicode
