#include "logs/log_text.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/files.h"
#include "platform/text_codec.h"

namespace vyn::logs {

LogText::LogText(std::string bytes) : bytes_(std::move(bytes)) { index_lines(); }

LogText LogText::load(const std::string& path) {
  return LogText(platform::read_file(path).value_or(std::string()));
}

void LogText::end_line(std::size_t end, std::size_t next_start, bool plain) {
  const std::size_t index = starts_.size() - 1;
  if (plain) {
    plain_[index / 64] |= std::uint64_t{1} << (index % 64);
    longest_plain_ = std::max<std::size_t>(longest_plain_, end - starts_[index]);
  }
  if (next_start == 0) return;  // the last line
  starts_.push_back(next_start);
  if (starts_.size() > plain_.size() * 64) plain_.push_back(0);
}

// Line breaks and non-plain bytes are rare in a log: the scan looks at 16 bytes at a time for a
// byte below 0x20 or above 0x7F (one signed comparison catches both) and handles only those.
void LogText::index_lines() {
  const char* const data = bytes_.data();
  const std::size_t size = bytes_.size();
  // Untouched capacity costs address space only, and no growth ever copies a typical index.
  starts_.reserve(size / 48 + 1);
  starts_.push_back(0);
  plain_.push_back(0);
  std::size_t line_start = 0;
  bool plain = true;
  const auto special = [&](std::size_t pos) {
    if (pos < line_start) return;  // the LF of a CR LF, already taken
    const char c = data[pos];
    if (c == '\n' || c == '\r') {
      const std::size_t next = c == '\r' && pos + 1 < size && data[pos + 1] == '\n' ? pos + 2 : pos + 1;
      end_line(pos, next, plain);
      line_start = next;
      plain = true;
    } else {
      plain = false;
    }
  };
  std::size_t pos = 0;
#if defined(__SSE2__)
  const __m128i limit = _mm_set1_epi8(0x20);
  for (; pos + 16 <= size; pos += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(block, limit)));
    while (mask != 0) {
      special(pos + static_cast<std::size_t>(__builtin_ctz(mask)));
      mask &= mask - 1;
    }
  }
#endif
  for (; pos < size; ++pos) {
    if (static_cast<signed char>(data[pos]) < 0x20) special(pos);
  }
  end_line(size, 0, plain);
}

std::string_view LogText::line_bytes(std::size_t index) const {
  const std::size_t start = starts_[index];
  std::size_t end = index + 1 < starts_.size() ? starts_[index + 1] : bytes_.size();
  if (end > start && bytes_[end - 1] == '\n') --end;
  if (end > start && bytes_[end - 1] == '\r') --end;
  return std::string_view(bytes_).substr(start, end - start);
}

std::size_t LogText::line_at(std::uint64_t offset) const {
  const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
  return static_cast<std::size_t>(after - starts_.begin()) - 1;
}

std::string LogText::line(std::size_t index, std::size_t tab_width) const {
  const std::string decoded = platform::decode_system_text_lossy(line_bytes(index));
  if (decoded.find('\t') == std::string::npos) return decoded;
  std::string expanded;
  std::size_t column = 0;
  for (const char c : decoded) {
    if (c == '\t') {
      const std::size_t blanks = tab_width - column % tab_width;
      expanded.append(blanks, ' ');
      column += blanks;
    } else {
      expanded += c;
      if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++column;
    }
  }
  return expanded;
}

}  // namespace vyn::logs
