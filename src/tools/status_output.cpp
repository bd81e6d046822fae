/*
 * Formats the status refresher's results for `status` and `status --watch`: the four panel rows,
 * the same rows on one timestamped line, and one-line JSON records. The JSON is assembled by hand
 * so that numbers keep the text float_repr and format_count give them. Strings go through
 * json_text. format_time is shared and takes a separator: ' ' for text lines and 'T' for JSON.
 */
#include "tools/status_output.h"

#include <cmath>
#include <cstdio>

#include "remote/python_number.h"
#include "tools/json_output.h"

namespace vyn::tools {
namespace {

// An int is written exactly; a float as Python writes it (null for what JSON cannot hold: nan and
// the infinities).
std::string json_of(const remote::Figure& figure) {
  // A figure is a variant: a bool, a double, or otherwise a count handed to format_count.
  if (const auto* flag = std::get_if<bool>(&figure)) return *flag ? "true" : "false";
  if (const auto* value = std::get_if<double>(&figure)) {
    // NaN and the infinities have no JSON form, so they become null.
    return std::isfinite(*value) ? remote::float_repr(*value) : "null";
  }
  return remote::format_count(figure);
}

std::string format_time(const platform::LocalTime& time, char separator) {
  // The fields are zero-padded to year-month-day, then the separator, then hours:minutes:seconds;
  // 'T' gives the ISO 8601 form.
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d%c%02d:%02d:%02d", time.year, time.month,
                time.day, separator, time.hour, time.minute, time.second);
  return text;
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

std::string figures_json(const remote::StatusFigures& figures, const platform::LocalTime* time,
                         const std::string* path) {
  std::string text = "{";
  // The optional path and time come first, each followed by ", " so the fixed keys can follow
  // without a leading comma.
  if (path) text += "\"path\": " + json_text(*path) + ", ";
  if (time) text += "\"time\": \"" + format_time(*time, 'T') + "\", ";
  // The key order is fixed. The byte counts are nested under "network".
  text += "\"connected_time\": " + json_of(figures.connected_time) +
          ", \"run_time\": " + json_of(figures.run_time) +
          ", \"qty_reconnects\": " + json_of(figures.qty_reconnects) +
          ", \"network\": {\"bytes_sent\": " + json_of(figures.bytes_sent) +
          ", \"bytes_recd\": " + json_of(figures.bytes_recd) + "}}";
  return text;
}

std::string failure_json(const std::string& path, const platform::LocalTime& time,
                         const std::string& reason) {
  // Unlike figures_json, a failure record always carries both path and time.
  return "{\"path\": " + json_text(path) + ", \"time\": \"" + format_time(time, 'T') +
         "\", \"error\": " + json_text(reason) + "}";
}

}  // namespace vyn::tools
