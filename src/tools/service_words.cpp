/*
 * Maps the words a user types for services and start types to their canonical forms, comparing
 * without regard to case.
 */
#include "tools/service_words.h"

#include <algorithm>

#include "control/service.h"
#include "service/text.h"

namespace vyn::tools {

std::optional<std::string> service_role(std::string_view word) {
  const std::string lower = service::text::to_lower(word);
  for (const char* role : {"agent", "monitor"}) {
    // Either the role itself or its Windows service name, in any case, selects the role; the
    // lower-case role is returned.
    if (lower == role || lower == service::text::to_lower(control::Service::windows_name(role))) {
      return std::string(role);
    }
  }
  return std::nullopt;
}

std::string start_type_word(std::string_view word) {
  const std::string lower = service::text::to_lower(word);
  if (lower == "auto") return "automatic";
  if (lower == "demand") return "manual";
  return std::string(word);
}

bool is_start_type_word(std::string_view word) {
  constexpr std::string_view words[] = {"boot", "system", "automatic", "manual", "disabled"};
  // Aliases are mapped before lowering: "AUTO" becomes "automatic" and matches, while
  // start_type_word otherwise keeps the word's own case.
  const std::string lower = service::text::to_lower(start_type_word(word));
  return std::find(std::begin(words), std::end(words), lower) != std::end(words);
}

}  // namespace vyn::tools
