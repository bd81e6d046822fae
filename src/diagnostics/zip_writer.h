#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system_info.h"

namespace vyn::diagnostics {

// Builds a ZIP archive in memory that every common reader opens (Windows Explorer included):
// one local header per entry, raw deflate (stored when that is smaller), the central directory,
// names flagged as UTF-8. No ZIP64: the whole archive stays below 4 GiB and 65535 entries.
class ZipWriter {
 public:
  // Every entry is stamped with `modified` (ZIP keeps local time, to two seconds).
  explicit ZipWriter(platform::LocalTime modified);

  // Adds a file; `name` uses '/' between folders. Throws std::length_error beyond the limits
  // above and std::invalid_argument for an empty or duplicate name.
  void add(std::string_view name, std::string_view content);
  // The finished archive; the writer takes no more entries afterwards.
  std::string finish();

 private:
  struct Entry {
    std::string name;
    std::uint32_t crc = 0;
    std::uint32_t compressed_size = 0;
    std::uint32_t size = 0;
    std::uint16_t method = 0;
    std::uint32_t offset = 0;
  };

  void put_common_fields_(const Entry& entry);

  std::uint16_t dos_time_ = 0;
  std::uint16_t dos_date_ = 0;
  std::string archive_;
  std::vector<Entry> entries_;
  bool finished_ = false;
};

}  // namespace vyn::diagnostics
