#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vyn::remote {

// Reads the frames of a manager connection: a 4-byte signed big-endian length (or -1 followed by
// an 8-byte unsigned big-endian length, the large form), then that many bytes.
class FrameReader {
 public:
  // Fills up to `size` bytes and returns how many; 0 means the stream ended.
  using Source = std::function<std::size_t(char* buffer, std::size_t size)>;

  explicit FrameReader(Source source) : source_(std::move(source)) {}

  // The next payload, or nothing when the stream ended cleanly at a frame boundary. A length
  // above `max_size` is refused before anything is allocated.
  std::optional<std::string> read(std::size_t max_size);

 private:
  // False when the stream ended before the first byte; an end after it is an error.
  bool read_exactly(char* buffer, std::size_t size, bool at_boundary);

  Source source_;
};

std::string encode_frame(std::string_view payload);

}  // namespace vyn::remote
