#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vyn::service {

// What settings text holds, line by line, as the agent's reader (Python's configparser) groups
// its lines. The settings document is built from these calls, and so is the record of which
// lines each value came from: the two can never group a line differently.
//
// `line` is the 0-based number of the line. Names and contents are views into the text read.
class IniLineVisitor {
 public:
  virtual ~IniLineVisitor() = default;

  virtual void section(std::string_view name, std::size_t line) = 0;
  // A key line: the key as written (blanks around it removed) and its value's first line.
  virtual void key(std::string_view key, std::string_view value, std::size_t line) = 0;
  // A line that continues the value of the last key, after `blank_lines` blank lines that belong
  // to the value too. Comment lines in between belong to nothing.
  virtual void continuation(std::string_view content, std::size_t blank_lines,
                            std::size_t line) = 0;
  // A line that breaks the format. A visitor that returns goes on reading as the agent's reader
  // would, as far as it can: a key line before any section is still a key line, a line of words
  // leaves the value before it open to continuations, a BOM is dropped.
  virtual void error(const std::string& problem, std::size_t line) = 0;
};

// Reads `text` (UTF-8; lines end at LF, CR LF or CR) into `visitor`.
void read_ini_lines(std::string_view text, IniLineVisitor& visitor);

}  // namespace vyn::service
