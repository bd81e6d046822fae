#pragma once

#include <memory>
#include <streambuf>
#include <string>
#include <string_view>

#include "platform/standard_stream.h"

namespace vyn::platform::detail {

// Where a StandardStream's text goes, always in whole UTF-8 characters.
class TextSink {
 public:
  virtual ~TextSink() = default;
  // Writes the text in the form the reader expects; false when it could not be written.
  virtual bool write(std::string_view text, StreamEncoding encoding) = 0;
  // Whether a character went out as '?' since the sink was made.
  virtual bool substituted() const = 0;
  virtual unsigned code_page() const = 0;
};

// The standard stream of this process.
std::unique_ptr<TextSink> make_standard_sink(StandardStreamId id);

// The length of `text` without an incomplete UTF-8 sequence at its end (one whose lead byte
// announces more bytes than follow).
std::size_t complete_prefix_length(std::string_view text);

// Gathers what is written and hands it to the sink at each line end and on flush, in whole
// characters, so that a reader sees each line as soon as it is complete and a character is never
// split between two writes.
class LineStreamBuffer : public std::streambuf {
 public:
  explicit LineStreamBuffer(std::unique_ptr<TextSink> sink) : sink_(std::move(sink)) {}
  // Hands on whatever is left, an incomplete character included.
  ~LineStreamBuffer() override;

  void set_encoding(StreamEncoding encoding);
  const TextSink& sink() const { return *sink_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* data, std::streamsize count) override;
  int sync() override;

 private:
  // Hands on everything up to `end`; false once the sink has failed.
  bool hand_on_(std::size_t end);

  // Beyond this a line is handed on in parts.
  static constexpr std::size_t max_pending = 1 << 16;
  std::unique_ptr<TextSink> sink_;
  std::string pending_;
  StreamEncoding encoding_ = StreamEncoding::system_text;
  bool failed_ = false;
};

}  // namespace vyn::platform::detail
