#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vyn::logs {

class LogFile;

// Where "go to" was asked to go: a line number (from 1), or a time, with or without its day.
struct GoToTarget {
  enum class Kind { line, time };
  Kind kind = Kind::line;
  std::uint64_t line = 0;
  // Seconds since 1970-01-01 (days without a day: the seconds of the day only).
  std::int64_t seconds = 0;
  bool has_day = false;
};

struct ParsedGoTo {
  std::optional<GoToTarget> target;
  std::string error;
};
// "1234", "2026-12-15 09:41", "2026-12-15 09:41:07", "09:41", "09:41:07".
ParsedGoTo parse_go_to(std::string_view text);

// The time a line starts with ("2026-12-15 09:41:07,123 ..."), in seconds since 1970.
std::optional<std::int64_t> line_time(const LogFile& log, std::string_view bytes);

// The first line that starts at or after the time (a time without a day: on the newest day the
// log holds), found by halving the log on the times its lines start with, a block read at each
// step, so that no line needs to be counted; the last line when every line is earlier, nothing
// when no line has a time.
std::optional<std::uint64_t> find_time(LogFile& log, GoToTarget target);

}  // namespace vyn::logs
