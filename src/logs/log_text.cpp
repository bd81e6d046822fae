#include "logs/log_text.h"

#include "platform/files.h"
#include "platform/text_codec.h"

namespace vyn::logs {
namespace {

constexpr std::size_t default_tab_width = 8;

}  // namespace

LogText::LogText(std::string bytes) : bytes_(std::move(bytes)) {
  starts_.push_back(0);
  const char* const data = bytes_.data();
  const std::size_t size = bytes_.size();
  std::size_t columns = 0;
  for (std::size_t pos = 0; pos < size; ++pos) {
    const char c = data[pos];
    if (c == '\n' || c == '\r') {
      if (c == '\r' && pos + 1 < size && data[pos + 1] == '\n') ++pos;
      starts_.push_back(pos + 1);
      widest_columns_ = std::max(widest_columns_, columns);
      columns = 0;
    } else if (c == '\t') {
      columns += default_tab_width - columns % default_tab_width;
    } else {
      ++columns;
    }
  }
  widest_columns_ = std::max(widest_columns_, columns);
}

LogText LogText::load(const std::string& path) {
  return LogText(platform::read_file(path).value_or(std::string()));
}

std::string_view LogText::line_bytes(std::size_t index) const {
  const std::size_t start = starts_[index];
  std::size_t end = index + 1 < starts_.size() ? starts_[index + 1] : bytes_.size();
  if (end > start && bytes_[end - 1] == '\n') --end;
  if (end > start && bytes_[end - 1] == '\r') --end;
  return std::string_view(bytes_).substr(start, end - start);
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
