/*
 * Builds and parses the names of replace_file_content's temporary files,
 * "<target>.tmp<pid>-<counter>". temporary_file_name writes such a name, and
 * detail::temporary_file_writer reads the process id back, rejecting anything that does not match
 * the pattern exactly.
 */
#include "platform/temporary_file.h"

#include <charconv>
#include <string>

#include "platform/files.h"

namespace vyn::platform {
namespace {

constexpr std::string_view temporary_infix = ".tmp";

// A decimal number without a leading zero, filling `text` whole.
std::optional<unsigned long> whole_number(std::string_view text) {
  // A leading zero is refused so each number has one spelling: "007" and "0" fail, and the
  // counter's own "0" is let through by its caller. from_chars also fails on overflow.
  if (text.empty() || text.front() == '0') return std::nullopt;
  unsigned long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string temporary_file_name(const std::string& path, unsigned long process_id,
                                unsigned counter) {
  return path + std::string(temporary_infix) + std::to_string(process_id) + "-" +
         std::to_string(counter);
}

std::optional<unsigned long> detail::temporary_file_writer(std::string_view file_name,
                                                           std::string_view target_name) {
  // Example: "config.ini.tmp4242-0" with target "config.ini" gives 4242; "config.ini.bak" gives
  // nothing.
  if (!file_name.starts_with(target_name)) return std::nullopt;
  file_name.remove_prefix(target_name.size());
  if (!file_name.starts_with(temporary_infix)) return std::nullopt;
  file_name.remove_prefix(temporary_infix.size());
  // The first dash splits the name, so "12-3-4" leaves the counter "3-4", which fails the check
  // below.
  const std::size_t dash = file_name.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const std::string_view counter = file_name.substr(dash + 1);
  // The counter is checked for form only: "0" or a whole number such as "12", while "" or "x"
  // means the file is not temporary.
  if (counter != "0" && !whole_number(counter)) return std::nullopt;
  return whole_number(file_name.substr(0, dash));
}

}  // namespace vyn::platform
