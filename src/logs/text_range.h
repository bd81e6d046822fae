#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "logs/encoding.h"

namespace vyn::platform {
class ReadOnlyFile;
}

namespace vyn::logs {

// Text taken out of a log for the clipboard: UTF-8, each line break written as `line_break`.
struct TextRequest {
  const platform::ReadOnlyFile* file = nullptr;
  DetectedEncoding encoding;
  std::string_view line_break = "\n";
  const std::atomic<bool>* cancel = nullptr;
};

// The text of [from, to), read a few megabytes at a time; empty when cancelled.
std::string text_of_range(const TextRequest& request, std::uint64_t from, std::uint64_t to);

// The text of some lines (a filter's), each given by its start; the first from `first_offset`
// within it, the last up to `last_end` (its line's end when past it).
std::string text_of_lines(const TextRequest& request, const std::vector<std::uint64_t>& starts,
                          std::size_t first_offset, std::uint64_t last_end);

}  // namespace vyn::logs
