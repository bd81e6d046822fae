/*
 * Reads and writes length-prefixed frames: a 4-byte big-endian signed length, or -1 followed by an
 * 8-byte length, then the payload. read pulls bytes through the source callback until each part is
 * complete, and encode_frame builds the same layout for sending.
 */
#include "remote/frame_reader.h"

#include <cstdint>

#include "remote/errors.h"

namespace vyn::remote {
namespace {

std::uint64_t big_endian(const char* bytes, std::size_t size) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < size; ++i) value = value << 8 | static_cast<std::uint8_t>(bytes[i]);
  return value;
}

}  // namespace

bool FrameReader::read_exactly(char* buffer, std::size_t size, bool at_boundary) {
  std::size_t done = 0;
  while (done < size) {
    const std::size_t got = source_(buffer + done, size - done);
    if (got == 0) {
      // A close before the first byte of a header is a clean end; anywhere else it cuts a message
      // short.
      if (done == 0 && at_boundary) return false;
      throw ConnectionError("the status server closed the connection in the middle of a message");
    }
    done += got;
  }
  return true;
}

std::optional<std::string> FrameReader::read(std::size_t max_size) {
  char header[8];
  if (!read_exactly(header, 4, true)) return std::nullopt;
  // For bytes 00 00 01 00 the length is 256; ff ff ff ff reads as -1.
  const auto length = static_cast<std::int32_t>(static_cast<std::uint32_t>(big_endian(header, 4)));
  std::uint64_t size = 0;
  if (length >= 0) {
    size = static_cast<std::uint64_t>(length);
  } else if (length == -1) {
    read_exactly(header, 8, false);
    size = big_endian(header, 8);
  } else {
    throw ProtocolError("bad message length " + std::to_string(length));
  }
  // This is checked before the payload is allocated, so a huge announced length never reserves
  // memory.
  if (size > max_size) {
    throw ProtocolError("message of " + std::to_string(size) + " bytes exceeds the limit of " +
                        std::to_string(max_size));
  }
  std::string payload(static_cast<std::size_t>(size), '\0');
  read_exactly(payload.data(), payload.size(), false);
  return payload;
}

std::string encode_frame(std::string_view payload) {
  std::string frame;
  frame.reserve(payload.size() + 12);
  // Lengths that do not fit a positive 32-bit value take the -1 marker and an 8-byte length.
  if (payload.size() > 0x7fffffffu) {
    frame.append("\xff\xff\xff\xff", 4);
    for (int shift = 56; shift >= 0; shift -= 8) {
      frame.push_back(static_cast<char>(static_cast<std::uint64_t>(payload.size()) >> shift));
    }
  } else {
    for (int shift = 24; shift >= 0; shift -= 8) {
      frame.push_back(static_cast<char>(payload.size() >> shift));
    }
  }
  frame.append(payload);
  return frame;
}

}  // namespace vyn::remote
