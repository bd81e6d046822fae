// Windows' own decoder against the table: every sequence the table accepts, Windows reads as the
// same character as the agent's Python (the digest is Python's).
#include "platform/agent_codec.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "agent_codec_sequences.h"

namespace vyn::platform::agent_codec {
namespace {

// The one code point Windows reads in `bytes`, or nothing.
std::optional<char32_t> windows_reads(const std::string& bytes, unsigned code_page) {
  wchar_t wide[4];
  const int count = ::MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(),
                                          static_cast<int>(bytes.size()), wide, 4);
  if (count == 1) return static_cast<char32_t>(wide[0]);
  if (count == 2 && IS_HIGH_SURROGATE(wide[0]) && IS_LOW_SURROGATE(wide[1])) {
    return 0x10000 + ((static_cast<char32_t>(wide[0]) - 0xD800) << 10) + (wide[1] - 0xDC00);
  }
  return std::nullopt;
}

TEST(AgentCodecAgainstWindows, WindowsReadsEveryAcceptedSequenceAsTheAgentDoes) {
  for (const unsigned code_page : test::agent_code_pages) {
    SCOPED_TRACE("code page " + std::to_string(code_page));
    test::CodePointDigest windows_digest;
    int refused_by_windows = 0;
    test::for_each_accepted_sequence(code_page, [&](const std::string& bytes) {
      if (const auto code_point = windows_reads(bytes, code_page)) {
        windows_digest.fold(*code_point);
      } else if (++refused_by_windows <= 10) {
        ADD_FAILURE() << "Windows refuses " << testing::PrintToString(bytes);
      }
    });
    EXPECT_EQ(windows_digest.value(), digest(code_page))
        << "Windows reads some sequence as another character than Python does";
  }
}

}  // namespace
}  // namespace vyn::platform::agent_codec
