/*
 * Builds a ZIP archive in one string. add writes each entry's local header and data at once and
 * keeps its name, CRC, sizes, method and offset; finish then appends the central directory from
 * those records and the end-of-directory record. Every size and offset goes through checked32, so
 * an archive that outgrows 32-bit fields fails with std::length_error instead of wrapping. Entries
 * are raw-deflated with zlib, and stored instead when that is not smaller.
 */
#include "diagnostics/zip_writer.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace vyn::diagnostics {
namespace {

constexpr std::uint32_t local_header_signature = 0x04034b50;
constexpr std::uint32_t central_header_signature = 0x02014b50;
constexpr std::uint32_t end_of_directory_signature = 0x06054b50;
constexpr std::uint16_t version_needed = 20;  // 2.0: deflate
// General-purpose flag bit 11: the entry names are UTF-8.
constexpr std::uint16_t utf8_names = 1 << 11;
constexpr std::uint16_t stored = 0;
constexpr std::uint16_t deflated = 8;
constexpr std::uint64_t max_offset = std::numeric_limits<std::uint32_t>::max();

// Little-endian, as ZIP stores every field: 0x1234 is written as 0x34, then 0x12.
void put16(std::string& out, std::uint16_t value) {
  out += static_cast<char>(value & 0xff);
  out += static_cast<char>(value >> 8);
}

void put32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xff);
}

// Guards each 32-bit field; a value above 0xFFFFFFFF throws std::length_error naming the field.
std::uint32_t checked32(std::uint64_t value, const char* what) {
  if (value > max_offset) throw std::length_error(std::string("ZIP archive too large: ") + what);
  return static_cast<std::uint32_t>(value);
}

std::uint32_t crc32_of(std::string_view data) {
  // crc32(0, Z_NULL, 0) gives zlib's starting value; the data goes in pieces because zlib's length
  // argument is a uInt.
  uLong crc = ::crc32(0L, Z_NULL, 0);
  for (std::size_t done = 0; done < data.size();) {
    const auto part = static_cast<uInt>(
        std::min<std::size_t>(data.size() - done, std::numeric_limits<uInt>::max()));
    crc = ::crc32(crc, reinterpret_cast<const Bytef*>(data.data() + done), part);
    done += part;
  }
  return static_cast<std::uint32_t>(crc);
}

// Raw deflate (no zlib header), as ZIP's method 8 stores it.
std::string deflate_raw(std::string_view data) {
  z_stream stream{};
  // A negative window size asks zlib for raw deflate with a 32 KiB window; memory level 8 is
  // zlib's default.
  if (::deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("zlib: deflateInit2 failed");
  }
  // deflateBound sizes the output for the whole input, so one Z_FINISH call can finish the stream.
  std::string out(::deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = ::deflate(&stream, Z_FINISH);
  // deflateEnd runs before the result is judged, so a failed deflate frees zlib's state too.
  out.resize(stream.total_out);
  ::deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("zlib: deflate did not finish");
  return out;
}

}  // namespace

// The fields that the local header and the central directory share, in their common order.
void ZipWriter::put_common_fields_(const Entry& entry) {
  put16(archive_, version_needed);
  put16(archive_, utf8_names);
  put16(archive_, entry.method);
  put16(archive_, dos_time_);
  put16(archive_, dos_date_);
  put32(archive_, entry.crc);
  put32(archive_, entry.compressed_size);
  put32(archive_, entry.size);
  put16(archive_, static_cast<std::uint16_t>(entry.name.size()));
  put16(archive_, 0);  // no extra field
}

// Packs the stamp into DOS fields: hours in bits 11-15, minutes in bits 5-10, halved seconds in
// bits 0-4, so 13:45:31 becomes (13 << 11) | (45 << 5) | 15 = 28079.
ZipWriter::ZipWriter(platform::LocalTime modified) {
  // DOS dates start in 1980.
  const int year = std::clamp(modified.year, 1980, 2107);
  dos_time_ = static_cast<std::uint16_t>((modified.hour << 11) | (modified.minute << 5) |
                                         (modified.second / 2));
  // The year takes seven bits counted from 1980, hence the clamp at 2107 (127); the month takes
  // bits 5-8 and the day bits 0-4.
  dos_date_ =
      static_cast<std::uint16_t>(((year - 1980) << 9) | (modified.month << 5) | modified.day);
}

void ZipWriter::add(std::string_view name, std::string_view content) {
  if (finished_) throw std::logic_error("the ZIP archive is finished");
  if (name.empty()) throw std::invalid_argument("a ZIP entry needs a name");
  // Names are compared byte for byte, by a linear search over the entries added so far.
  if (std::any_of(entries_.begin(), entries_.end(),
                  [&](const Entry& entry) { return entry.name == name; })) {
    throw std::invalid_argument("the ZIP archive already holds " + std::string(name));
  }
  // At most 65535 entries, so the count fits the 16-bit fields of the end record.
  if (entries_.size() >= 0xffff) throw std::length_error("ZIP archive too large: entries");
  if (name.size() > 0xffff) throw std::length_error("ZIP entry name too long");
  // A 4 GiB check here keeps the uInt conversions of zlib in range.
  const std::uint32_t size = checked32(content.size(), "entry size");

  // The offset is where this entry's local header starts; the compressed size and the method are
  // settled below.
  Entry entry{std::string(name),
              crc32_of(content),
              0,
              size,
              deflated,
              checked32(archive_.size(), "offset")};
  std::string data = deflate_raw(content);
  // Stored when deflate saves no byte; an empty file is always stored, since 0 >= 0.
  if (data.size() >= content.size()) {
    data.assign(content);
    entry.method = stored;
  }
  entry.compressed_size = checked32(data.size(), "entry size");

  put32(archive_, local_header_signature);
  put_common_fields_(entry);
  archive_ += entry.name;
  archive_ += data;
  // Fails as soon as the archive passes 4 GiB, not only when the next offset is taken.
  checked32(archive_.size(), "offset");
  entries_.push_back(std::move(entry));
}

std::string ZipWriter::finish() {
  if (finished_) throw std::logic_error("the ZIP archive is finished");
  // Set first: any later call to add or finish throws std::logic_error.
  finished_ = true;
  const std::uint32_t directory_offset = checked32(archive_.size(), "offset");
  for (const Entry& entry : entries_) {
    put32(archive_, central_header_signature);
    put16(archive_, version_needed);  // made by: MS-DOS host (attributes in DOS form), 2.0
    put_common_fields_(entry);
    put16(archive_, 0);  // comment
    put16(archive_, 0);  // disk number
    put16(archive_, 0);  // internal attributes
    put32(archive_, 0);  // external attributes: a plain file
    // Where the entry's local header begins, as recorded by add.
    put32(archive_, entry.offset);
    archive_ += entry.name;
  }
  const std::uint32_t directory_size =
      checked32(archive_.size() - directory_offset, "central directory");
  // Cannot overflow: add refuses a 65536th entry.
  const auto count = static_cast<std::uint16_t>(entries_.size());
  put32(archive_, end_of_directory_signature);
  put16(archive_, 0);  // this disk
  put16(archive_, 0);  // the disk with the directory
  put16(archive_, count);
  put16(archive_, count);
  put32(archive_, directory_size);
  put32(archive_, directory_offset);
  put16(archive_, 0);  // no comment
  // The buffer is moved out; finished_ keeps the writer from using it again.
  return std::move(archive_);
}

}  // namespace vyn::diagnostics
