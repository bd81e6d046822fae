/*
 * Formats byte sizes for messages and builds the error a bounded read throws for an oversized
 * file.
 */
#include "platform/files.h"

namespace vyn::platform {

std::string size_text(std::uint64_t bytes) {
  constexpr std::uint64_t mebibyte = std::uint64_t{1} << 20;
  // 16777216 gives "16 MiB", while 1048577 gives "1048577 bytes", 1 gives "1 byte" and 0 gives "0
  // bytes".
  if (bytes != 0 && bytes % mebibyte == 0) return std::to_string(bytes / mebibyte) + " MiB";
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

FileError detail::too_large(const std::string& path, std::uint64_t size, std::uint64_t max_bytes,
                            int code) {
  return FileError(path + ": is too large to read (" + std::to_string(size) +
                       " bytes; the limit is " + size_text(max_bytes) + ")",
                   code);
}

}  // namespace vyn::platform
