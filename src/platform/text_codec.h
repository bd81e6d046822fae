#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vyn::platform {

// Text in memory is UTF-8. Files speak the system's default code page: the ANSI code page on
// Windows, UTF-8 elsewhere. Neither direction ever substitutes a character silently.
class TextCodecError : public std::runtime_error {
 public:
  TextCodecError(const std::string& what, std::size_t offset)
      : std::runtime_error(what), offset_(offset) {}
  // Byte offset of the offending byte (decoding) or character (encoding) in the input.
  std::size_t offset() const noexcept { return offset_; }

 private:
  std::size_t offset_;
};

// The system's default code page: GetACP() on Windows, 65001 (UTF-8) elsewhere.
unsigned system_code_page();

// Bytes in the system code page to UTF-8; an undecodable byte throws with its offset.
std::string decode_system_text(std::string_view bytes);
// The same for bytes that are no longer needed: where the system's text is UTF-8 already they
// become the result without a copy. When decoding fails, `bytes` is left as it was.
std::string decode_system_text(std::string&& bytes);

// UTF-8 to bytes in the system code page; a character the code page cannot represent throws.
std::string encode_system_text(std::string_view text);

// Like decode_system_text, but each undecodable byte becomes U+FFFD (for viewing logs).
std::string decode_system_text_lossy(std::string_view bytes);

// UTF-8 to bytes in the Windows code page `code_page` (an ANSI code page: 1252, 932, ...),
// whatever the system's own; nothing when the code page cannot hold the text, or is unknown here.
std::optional<std::string> encode_text_in_code_page(std::string_view text, unsigned code_page);

}  // namespace vyn::platform
