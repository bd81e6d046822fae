#pragma once

#include <cstring>
#include <memory>
#include <ostream>
#include <string_view>
#include <vector>

namespace vyn::tools {

// Writes JSON straight to a stream, laid out as the JSON library's dump(2) lays it out (two
// blanks per level, "key": value), so that a large document never has to be built in memory.
class JsonWriter {
 public:
  explicit JsonWriter(std::ostream& out) : out_(out), buffer_(new char[capacity]) {}
  ~JsonWriter() { flush(); }
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;

  void begin_object() { open('{', true); }
  void end_object() { close('}'); }
  void begin_array() { open('[', false); }
  void end_array() { close(']'); }
  // The name of the next member of the open object.
  void key(std::string_view name);
  void string(std::string_view text);
  // Hands what is buffered to the stream.
  void flush();

 private:
  struct Level {
    bool object;
    bool empty = true;
  };
  void before_value();
  void open(char bracket, bool object);
  void close(char bracket);
  void newline_and_indent(std::size_t depth);
  void quoted(std::string_view text);

  // The output is gathered in a fixed buffer: small pieces are copied, not appended one by one
  // to a growing string, and a piece larger than the buffer goes to the stream directly.
  void put(char c) {
    if (used_ == capacity) flush();
    buffer_[used_++] = c;
  }
  void put(const char* data, std::size_t size) {
    if (size > capacity - used_) {
      flush();
      if (size > capacity) {
        out_.write(data, static_cast<std::streamsize>(size));
        return;
      }
    }
    std::memcpy(buffer_.get() + used_, data, size);
    used_ += size;
  }
  void put(std::string_view text) { put(text.data(), text.size()); }

  static constexpr std::size_t capacity = 1 << 16;
  std::ostream& out_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  std::vector<Level> levels_;
  bool after_key_ = false;
};

}  // namespace vyn::tools
