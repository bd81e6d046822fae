#include "service/connection_string.h"

namespace vyn::service {
namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::string quote_connection_value(std::string_view value) {
  const bool needs_braces = value.find_first_of(";{}") != std::string_view::npos ||
                            (!value.empty() && (is_blank(value.front()) || is_blank(value.back())));
  if (!needs_braces) return std::string(value);
  std::string quoted = "{";
  for (const char c : value) {
    quoted += c;
    if (c == '}') quoted += '}';
  }
  quoted += '}';
  return quoted;
}

std::string connection_string(const DbConfig& config) {
  const auto value = [](const std::optional<std::string>& text) {
    return quote_connection_value(text.value_or(std::string()));
  };
  return "DRIVER={" + std::string(database_driver) + "};SERVER=" + value(config.host) +
         ";PORT=" + std::to_string(database_port) + ";DATABASE=" + value(config.database) +
         ";UID=" + value(config.user) + ";PWD=" + value(config.password);
}

}  // namespace vyn::service
