/*
 * Turns the UTF-8 text that LineStreamBuffer hands on into what each Windows standard handle
 * expects. HandleSink checks once, when it is made, whether its handle is a console. A console
 * gets wide characters through WriteConsoleW; anything else gets bytes through WriteFile, either
 * as UTF-8 or in the code page from stream_code_page, with CR LF line ends in both cases. A
 * character the code page lacks sets the sink's substituted_ flag, which stays set once raised.
 */
#include "platform/standard_stream_win32.h"

#include <windows.h>

#include <algorithm>

#include "platform/line_stream_buffer.h"
#include "platform/text_codec.h"
#include "platform/text_codec_win32.h"
#include "platform/utf8.h"
#include "platform/wide_string_win32.h"

namespace vyn::platform::detail {
namespace {

std::string with_crlf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A '\n' that already follows '\r' is left alone, so "a\r\nb\n" becomes "a\r\nb\r\n".
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

bool write_all(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
    DWORD written = 0;
    // A zero count is taken as failure so that the loop always ends.
    if (!::WriteFile(handle, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

bool write_console(HANDLE handle, std::wstring_view text) {
  while (!text.empty()) {
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 8192));
    DWORD written = 0;
    if (!::WriteConsoleW(handle, text.data(), chunk, &written, nullptr) || written == 0) {
      return false;
    }
    text.remove_prefix(written);
  }
  return true;
}

// A console window gets wide characters, which it shows whatever its code page; a pipe or a
// file gets bytes in the code page its reader decodes with.
class HandleSink : public TextSink {
 public:
  explicit HandleSink(DWORD which) : handle_(::GetStdHandle(which)) {
    DWORD mode = 0;
    console_ = valid() && ::GetConsoleMode(handle_, &mode);
  }

  bool write(std::string_view text, StreamEncoding encoding) override {
    // Returning true keeps the stream from marking itself failed, so later text is discarded the
    // same way.
    if (!valid()) return true;  // no stream given: the text has nowhere to go
    const std::string whole = utf8::repair(text);
    if (console_) return write_console(handle_, widen(whole));
    if (encoding == StreamEncoding::utf8) return write_all(handle_, with_crlf(whole));
    return write_all(handle_, encode_for_stream(whole, code_page_, substituted_));
  }
  bool substituted() const override { return substituted_; }
  unsigned code_page() const override { return code_page_; }

 private:
  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }

  HANDLE handle_;
  bool console_ = false;
  // Read once when the sink is made, so a later change of the console's code page is not seen.
  unsigned code_page_ = stream_code_page();
  bool substituted_ = false;
};

}  // namespace

std::string encode_for_stream(std::string_view text, unsigned code_page, bool& substituted) {
  const std::string valid = utf8::repair(text);
  try {
    return with_crlf(encode_text(valid, code_page));
  } catch (const TextCodecError&) {
  }
  // One character at a time, to keep every one the code page can write.
  std::string bytes;
  // Example: in code page 1252, which has no check mark, "a✓b" fails as a whole, then comes out of
  // this loop as "a?b" with `substituted` set.
  for (std::size_t pos = 0; pos < valid.size();) {
    const std::size_t start = pos;
    utf8::next_code_point(valid, pos);
    try {
      bytes += encode_text(std::string_view(valid).substr(start, pos - start), code_page);
    } catch (const TextCodecError&) {
      bytes += '?';
      substituted = true;
    }
  }
  return with_crlf(bytes);
}

unsigned stream_code_page() {
  const UINT console = ::GetConsoleOutputCP();
  // GetConsoleOutputCP gives 0 when the process has no console.
  return console != 0 ? console : ::GetACP();
}

std::unique_ptr<TextSink> make_standard_sink(StandardStreamId id) {
  return std::make_unique<HandleSink>(id == StandardStreamId::output ? STD_OUTPUT_HANDLE
                                                                     : STD_ERROR_HANDLE);
}

}  // namespace vyn::platform::detail
