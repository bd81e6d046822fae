#include "tools/status_output.h"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "remote/python_number.h"

namespace vyn::tools {
namespace {

// An int is written exactly; a float as Python writes it (null for what JSON cannot hold: nan and
// the infinities).
std::string json_of(const remote::Figure& figure) {
  if (const auto* flag = std::get_if<bool>(&figure)) return *flag ? "true" : "false";
  if (const auto* value = std::get_if<double>(&figure)) {
    return std::isfinite(*value) ? remote::float_repr(*value) : "null";
  }
  return remote::format_count(figure);
}

std::string format_time(const platform::LocalTime& time, char separator) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d%c%02d:%02d:%02d", time.year, time.month,
                time.day, separator, time.hour, time.minute, time.second);
  return text;
}

// What opens, separates and closes the members of an object at `depth`: as the JSON library's
// dump(2) lays them out, or on one line as Python's json.dumps writes them.
struct Braces {
  std::string open;
  std::string separator;
  std::string close;
};

Braces braces(JsonLayout layout, std::size_t depth) {
  if (layout == JsonLayout::one_line) return {"{", ", ", "}"};
  const std::string indent(2 * (depth + 1), ' ');
  return {"{\n" + indent, ",\n" + indent, "\n" + std::string(2 * depth, ' ') + "}"};
}

}  // namespace

void print_status_rows(std::ostream& out, const remote::StatusTexts& texts) {
  out << "Server Connection: " << texts.connected << "\n"
      << "Agent Run Time: " << texts.runtime << "\n"
      << "Quantity Reconnects: " << texts.reconnects << "\n"
      << "Network: " << texts.network << "\n";
}

std::string status_line(const platform::LocalTime& time, const remote::StatusTexts& texts) {
  return format_time(time, ' ') + " Server Connection: " + texts.connected +
         " | Agent Run Time: " + texts.runtime + " | Quantity Reconnects: " + texts.reconnects +
         " | Network: " + texts.network;
}

std::string figures_json(const remote::StatusFigures& figures, JsonLayout layout,
                         const platform::LocalTime* time) {
  const Braces top = braces(layout, 0);
  const Braces nested = braces(layout, 1);
  std::string text = top.open;
  if (time) text += "\"time\": \"" + format_time(*time, 'T') + "\"" + top.separator;
  text += "\"connected_time\": " + json_of(figures.connected_time) + top.separator +
          "\"run_time\": " + json_of(figures.run_time) + top.separator +
          "\"qty_reconnects\": " + json_of(figures.qty_reconnects) + top.separator +
          "\"network\": " + nested.open + "\"bytes_sent\": " + json_of(figures.bytes_sent) +
          nested.separator + "\"bytes_recd\": " + json_of(figures.bytes_recd) + nested.close +
          top.close;
  return text;
}

std::string failure_json(const platform::LocalTime& time, const std::string& reason) {
  const nlohmann::json message = reason;
  return "{\"time\": \"" + format_time(time, 'T') + "\", \"error\": " +
         message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "}";
}

}  // namespace vyn::tools
