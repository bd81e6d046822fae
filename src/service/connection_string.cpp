/*
 * Builds the ODBC connection string for one agent's database and lists the forms a driver could
 * repeat a password in. quote_connection_value decides for each value, by the driver's rule for
 * braced values, whether it goes plain, braced or not at all. connection_string checks the
 * password length first and then assembles the attributes through it. echoed_password_forms runs
 * the same quoting both ways over the password.
 */
#include "service/connection_string.h"

#include <algorithm>
#include <set>
#include <vector>

#include "platform/database_driver.h"
#include "service/database_connection.h"
#include "service/errors.h"
#include "service/settings.h"

namespace vyn::service {
namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool has_blank_end(std::string_view value) {
  return !value.empty() && (is_blank(value.front()) || is_blank(value.back()));
}

std::string doubled_braces(std::string_view value) {
  std::string doubled;
  for (const char c : value) {
    doubled += c;
    // Only '}' is doubled; '{' stays single, so "a}b{" becomes "a}}b{".
    if (c == '}') doubled += '}';
  }
  return doubled;
}

std::size_t characters_in(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx): "é" is two bytes and
    // counts as 1.
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// The first `count` characters of UTF-8 text.
std::string_view first_characters(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t seen = 0; pos < text.size(); ++pos) {
    // Stops on the start byte of character number count+1: for "aéb" and count 2 the loop breaks
    // at the 'b' (offset 3) and returns "aé"; shorter text comes back whole.
    if ((static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80 && seen++ == count) break;
  }
  return text.substr(0, pos);
}

}  // namespace

BracedValues driver_braced_values() {
  return platform::database_driver_doubles_braces() ? BracedValues::doubled
                                                    : BracedValues::verbatim;
}

std::optional<std::string> quote_connection_value(std::string_view value, BracedValues braces) {
  if (braces == BracedValues::doubled) {
    // Doubled: a value with none of ';', '{', '}' and no blank at either end goes unchanged;
    // anything else is braced with each '}' doubled, so "p;w}" becomes "{p;w}}}".
    if (value.find_first_of(";{}") == std::string_view::npos && !has_blank_end(value)) {
      return std::string(value);
    }
    return "{" + doubled_braces(value) + "}";
  }
  // Verbatim: a '{' after the start or any '}' stays plain as long as the value needs no braces.
  if (value.find(';') == std::string_view::npos && !value.starts_with('{') &&
      !has_blank_end(value)) {
    return std::string(value);
  }
  // A braced value holding '}' would be cut short by this driver, so "a;}b" gives nothing.
  if (value.find('}') != std::string_view::npos) return std::nullopt;
  return "{" + std::string(value) + "}";
}

std::string connection_string(const DbConfig& config, BracedValues braces) {
  const auto value = [braces](const std::optional<std::string>& text, std::string_view key) {
    // An absent value is quoted as the empty string, giving e.g. "SERVER=;".
    auto quoted = quote_connection_value(text.value_or(std::string()), braces);
    if (!quoted) {
      throw DatabaseError(
          "cannot connect: the connection string cannot carry " + quoted_name(key) +
          " to this driver: it holds a '}' and needs braces (for a ';', a '{' at its start or a "
          "blank at either end), and the driver reads no '}' in braces");
    }
    return "=" + *quoted + ";";
  };
  // The limit is in characters, not bytes, and is checked before any value is quoted.
  if (config.password && characters_in(*config.password) > max_database_password_characters) {
    throw DatabaseError("cannot connect: " + quoted_name(settings::db_password) +
                        " is longer than the " + std::to_string(max_database_password_characters) +
                        " characters a database login carries");
  }
  return "DRIVER={" + std::string(database_driver) + "};SERVER" +
         value(config.host, settings::db_host) + "PORT=" + std::to_string(database_port) +
         ";DATABASE" + value(config.database, settings::db_database) + "UID" +
         value(config.user, settings::db_user) + "PWD" +
         value(config.password, settings::db_password);
}

std::vector<std::string> echoed_password_forms(std::string_view password) {
  std::set<std::string> forms;
  for (const BracedValues braces : {BracedValues::doubled, BracedValues::verbatim}) {
    if (auto quoted = quote_connection_value(password, braces)) forms.insert(*quoted);
  }
  forms.insert(std::string(password));
  forms.insert(doubled_braces(password));
  // A copy of the forms is walked so that only forms present before this loop are cut.
  for (const std::string& form : std::vector<std::string>(forms.begin(), forms.end())) {
    forms.insert(std::string(first_characters(form, max_database_password_characters)));
  }
  // An empty form, as an empty password yields, is dropped.
  forms.erase(std::string());
  std::vector<std::string> longest_first(forms.begin(), forms.end());
  // Longest first, so any form that contains another comes before it; stable_sort keeps the set's
  // order among forms of equal length.
  std::stable_sort(longest_first.begin(), longest_first.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  return longest_first;
}

}  // namespace vyn::service
