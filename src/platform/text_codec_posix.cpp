#include "platform/text_codec.h"
#include "platform/utf8.h"

namespace vyn::platform {

namespace {

void check_decodable(std::string_view bytes) {
  if (const auto bad = utf8::find_invalid(bytes)) {
    throw TextCodecError("byte " + std::to_string(*bad) + " is not valid UTF-8", *bad);
  }
}

}  // namespace

unsigned system_code_page() { return 65001; }

std::string decode_system_text(std::string_view bytes) {
  check_decodable(bytes);
  return std::string(bytes);
}

std::string decode_system_text(std::string&& bytes) {
  check_decodable(bytes);
  return std::move(bytes);
}

std::string encode_system_text(std::string_view text) {
  if (const auto bad = utf8::find_invalid(text)) {
    throw TextCodecError("text holds an invalid UTF-8 byte at offset " + std::to_string(*bad),
                         *bad);
  }
  return std::string(text);
}

std::string decode_system_text_lossy(std::string_view bytes) { return utf8::repair(bytes); }

}  // namespace vyn::platform
