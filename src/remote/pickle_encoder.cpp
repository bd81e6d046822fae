/*
 * Writes a manager request as a protocol 4 pickle that the peer reads as the 4-tuple (ident,
 * method, args, kwds). Each value goes out with the smallest opcode that holds it. Only str, int
 * and None ever appear, so no memo or FRAME is written.
 */
#include "remote/pickle_encoder.h"

namespace vyn::remote {
namespace {

void put_le(std::string& out, std::uint64_t value, int width) {
  // Little-endian, cut to `width` bytes: 300 with width 2 gives 0x2c 0x01.
  for (int i = 0; i < width; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

void put_text(std::string& out, const std::string& text) {
  // Lengths below 256 fit the one-byte length of the short form.
  if (text.size() < 256) {
    out.push_back('\x8c');  // SHORT_BINUNICODE
    put_le(out, text.size(), 1);
  } else {
    out.push_back('X');  // BINUNICODE
    put_le(out, text.size(), 4);
  }
  out.append(text);
}

void put_int(std::string& out, std::int64_t value) {
  // Values from 0 to 255 and 256 to 65535 use the unsigned K and M. Other 32-bit values use the
  // signed J, so -1 goes out as J ff ff ff ff.
  if (value >= 0 && value < 256) {
    out.push_back('K');
    put_le(out, static_cast<std::uint64_t>(value), 1);
  } else if (value >= 0 && value < 65536) {
    out.push_back('M');
    put_le(out, static_cast<std::uint64_t>(value), 2);
  } else if (value >= INT32_MIN && value <= INT32_MAX) {
    out.push_back('J');
    put_le(out, static_cast<std::uint32_t>(value), 4);
  } else {
    // Values beyond int32, such as -2147483649, take LONG1 with all eight bytes, which the decoder
    // turns back into an int64.
    out.append("\x8a\x08");  // LONG1 with 8 bytes of two's complement
    put_le(out, static_cast<std::uint64_t>(value), 8);
  }
}

void put_value(std::string& out, const RequestValue& value) {
  if (const auto* number = std::get_if<std::int64_t>(&value)) {
    put_int(out, *number);
  } else if (const auto* text = std::get_if<std::string>(&value)) {
    put_text(out, *text);
  } else {
    out.push_back('N');
  }
}

}  // namespace

std::string encode_request(const Request& request) {
  std::string out("\x80\x04(", 3);
  if (request.ident) {
    put_text(out, *request.ident);
  } else {
    out.push_back('N');
  }
  put_text(out, request.method);
  // More than three args need a MARK so that 't' can collect them; up to three use the fixed-size
  // tuple opcodes below.
  if (request.args.size() > 3) out.push_back('(');
  for (const auto& arg : request.args) put_value(out, arg);
  switch (request.args.size()) {
    case 0:
      out.push_back(')');
      break;
    case 1:
      out.push_back('\x85');
      break;
    case 2:
      out.push_back('\x86');
      break;
    case 3:
      out.push_back('\x87');
      break;
    default:
      out.push_back('t');
      break;
  }
  out.push_back('}');
  // Each pair is pushed as key then value, and SETITEM adds it to the dict just made.
  for (const auto& [key, value] : request.kwds) {
    put_text(out, key);
    put_value(out, value);
    out.push_back('s');  // SETITEM
  }
  // This 't' closes the MARK written first, making the 4-tuple, and '.' is STOP.
  out.append("t.");
  return out;
}

}  // namespace vyn::remote
