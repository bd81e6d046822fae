#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vyn::service {

// Where one value of settings text was written. Lines are numbered from 0; the range is
// inclusive: the key line and every line the reader joins into that value (continuations, and
// comment and blank lines inside the value).
struct ValueLines {
  std::string section;  // empty for a key line before any section header
  std::string key;      // in lower case, as the settings document holds it
  std::size_t first_line;
  std::size_t last_line;

  friend bool operator==(const ValueLines&, const ValueLines&) = default;
};

// Every key line of `text` (UTF-8) with the lines of its value, in the order of the text, grouped
// by the settings reader's own code. Lines the reader would refuse do not stop it: a broken file
// is still followed as far as its lines read as key lines, with duplicates each listed.
std::vector<ValueLines> value_lines(std::string_view text);

}  // namespace vyn::service
