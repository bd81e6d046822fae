#pragma once

#include <memory>
#include <ostream>

namespace vyn::platform {

enum class StandardStreamId { output, error };

// What a standard stream that is not a console window carries (a console window always gets
// the text as its own wide characters, whatever the encoding).
enum class StreamEncoding {
  // Text for people and scripts. On Windows: the console's code page when the program has a
  // console (what cmd's `for /f` and `set /p` and PowerShell decode with), else the ANSI code
  // page; line ends as CR LF. Elsewhere UTF-8.
  system_text,
  // UTF-8 on every system (JSON).
  utf8,
};

namespace detail {
class LineStreamBuffer;
}

// The program's standard output or error as a stream of UTF-8 text, handed on line by line in
// the form its reader expects, so that a script reads back exactly what was meant.
class StandardStream : public std::ostream {
 public:
  explicit StandardStream(StandardStreamId id);
  ~StandardStream() override;
  StandardStream(const StandardStream&) = delete;
  StandardStream& operator=(const StandardStream&) = delete;

  // Hands on what is pending in the old encoding first.
  void set_encoding(StreamEncoding encoding);
  // Whether some character had no form in the code page written and went out as '?'.
  bool substituted() const;
  // The code page written for system_text (65001 for UTF-8).
  unsigned code_page() const;

 private:
  std::unique_ptr<detail::LineStreamBuffer> buffer_;
};

}  // namespace vyn::platform
