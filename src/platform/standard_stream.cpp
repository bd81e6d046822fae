/*
 * Gathers UTF-8 text written to a standard stream and hands it to a TextSink through each line
 * end. Once more than max_pending bytes wait with no line end, it hands them on up to the last
 * whole character. sync and set_encoding hand on all but a trailing partial character, and the
 * destructor hands on everything. After one failed sink write, later text is dropped and writes
 * report nothing taken. StandardStream owns the buffer and installs it as its own stream buffer.
 */
#include "platform/standard_stream.h"

#include "platform/line_stream_buffer.h"

namespace vyn::platform {
namespace detail {

// Example: for "ab" followed by the bytes E2 82, the loop skips 82, then finds the lead byte E2
// two bytes back, which needs three bytes, so it returns 2 and only "ab" is handed on.
std::size_t complete_prefix_length(std::string_view text) {
  // A sequence is at most four bytes: look back for its lead byte over the last three.
  const std::size_t size = text.size();
  for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
    const auto byte = static_cast<unsigned char>(text[size - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte
    if (byte < 0xC0) return size;         // ASCII: nothing is open
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
    return back < length ? size - back : size;
  }
  return size;
}

LineStreamBuffer::~LineStreamBuffer() { hand_on_(pending_.size()); }

void LineStreamBuffer::set_encoding(StreamEncoding encoding) {
  sync();
  encoding_ = encoding;
}

bool LineStreamBuffer::hand_on_(std::size_t end) {
  if (end > 0 && !failed_)
    failed_ = !sink_->write(std::string_view(pending_).substr(0, end), encoding_);
  pending_.erase(0, end);
  return !failed_;
}

LineStreamBuffer::int_type LineStreamBuffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char ch = traits_type::to_char_type(c);
  return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
}

std::streamsize LineStreamBuffer::xsputn(const char* data, std::streamsize count) {
  if (failed_) return 0;
  const std::string_view added(data, static_cast<std::size_t>(count));
  const std::size_t last_line_end = added.rfind('\n');
  pending_.append(added);
  bool written = true;
  if (last_line_end != std::string_view::npos) {
    // The end is counted from where `added` starts in pending_: pending "ab" plus added "c\nd"
    // gives 5 - 3 + 1 + 1 = 4, which hands on "abc\n" and keeps "d".
    written = hand_on_(pending_.size() - added.size() + last_line_end + 1);
  } else if (pending_.size() > max_pending) {
    written = hand_on_(complete_prefix_length(pending_));
  }
  return written ? count : 0;
}

int LineStreamBuffer::sync() { return hand_on_(complete_prefix_length(pending_)) ? 0 : -1; }

}  // namespace detail

StandardStream::StandardStream(StandardStreamId id)
    : std::ostream(nullptr),
      buffer_(std::make_unique<detail::LineStreamBuffer>(detail::make_standard_sink(id))) {
  rdbuf(buffer_.get());
}

StandardStream::~StandardStream() { rdbuf(nullptr); }

void StandardStream::set_encoding(StreamEncoding encoding) { buffer_->set_encoding(encoding); }

bool StandardStream::substituted() const { return buffer_->sink().substituted(); }

unsigned StandardStream::code_page() const { return buffer_->sink().code_page(); }

}  // namespace vyn::platform
