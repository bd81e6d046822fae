#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vyn::tools {

// The role a service word names: "agent" or "monitor" (any letter case), or the service's
// Windows name (VYNAgent, VYNMonitor, any letter case, as the service manager compares them).
std::optional<std::string> service_role(std::string_view word);

// A start type word as the service controller reads it: sc.exe's "auto" and "demand" (any letter
// case) are "automatic" and "manual"; every other word is handed on as it is.
std::string start_type_word(std::string_view word);

// Whether `word` is a start type (the controller's five words or sc.exe's), in any letter case.
bool is_start_type_word(std::string_view word);

}  // namespace vyn::tools
