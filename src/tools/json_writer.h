#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vyn::tools {

// Writes JSON straight to a stream, laid out as the JSON library's dump(2) lays it out (two
// blanks per level, "key": value), so that a large document never has to be built in memory.
class JsonWriter {
 public:
  explicit JsonWriter(std::ostream& out) : out_(out) {}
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
  void flush_when_full() {
    if (buffer_.size() >= flush_size) flush();
  }

  static constexpr std::size_t flush_size = 1 << 16;
  std::ostream& out_;
  std::string buffer_;
  std::vector<Level> levels_;
  bool after_key_ = false;
};

}  // namespace vyn::tools
