#pragma once

#include <string>

namespace vyn::test {

// `text` with every `placeholder` replaced by `by`.
inline std::string replace_all(std::string text, const std::string& placeholder,
                               const std::string& by) {
  for (std::size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + by.size())) {
    text.replace(at, placeholder.size(), by);
  }
  return text;
}

}  // namespace vyn::test
