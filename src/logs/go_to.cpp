#include "logs/go_to.h"

#include <cctype>
#include <charconv>

#include "logs/log_file.h"

namespace vyn::logs {
namespace {

// Lines looked at from a place for one with a time (the further lines of a record have none).
constexpr int most_untimed_lines = 200;
// The halving stops when this little is left; the rest is walked line by line.
constexpr std::uint64_t walked_bytes = 64 * 1024;

std::optional<int> number(std::string_view text, std::size_t at, std::size_t digits) {
  if (text.size() < at + digits) return std::nullopt;
  int value = 0;
  for (std::size_t i = at; i < at + digits; ++i) {
    if (std::isdigit(static_cast<unsigned char>(text[i])) == 0) return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t days_from_civil(int year, int month, int day) {
  year -= month <= 2 ? 1 : 0;
  const int era = (year >= 0 ? year : year - 399) / 400;
  const int yoe = year - era * 400;
  const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return std::int64_t{era} * 146097 + doe - 719468;
}

struct Clock {
  std::int64_t seconds;
  bool has_day;
  std::size_t length;
};

// A time at the start of `text`: "YYYY-MM-DD HH:MM[:SS]" or "HH:MM[:SS]"; seconds required
// when `need_seconds`.
std::optional<Clock> read_clock(std::string_view text, bool need_seconds) {
  std::size_t at = 0;
  std::int64_t day = 0;
  bool has_day = false;
  const auto year = number(text, 0, 4);
  if (year && text.size() >= 10 && text[4] == '-' && text[7] == '-') {
    const auto month = number(text, 5, 2);
    const auto mday = number(text, 8, 2);
    if (!month || !mday || *month < 1 || *month > 12 || *mday < 1 || *mday > 31) {
      return std::nullopt;
    }
    if (text.size() < 11 || (text[10] != ' ' && text[10] != 'T')) return std::nullopt;
    day = days_from_civil(*year, *month, *mday);
    has_day = true;
    at = 11;
  }
  const auto hour = number(text, at, 2);
  const auto minute = number(text, at + 3, 2);
  if (!hour || !minute || text[at + 2] != ':' || *hour > 23 || *minute > 59) return std::nullopt;
  int second = 0;
  std::size_t length = at + 5;
  if (text.size() > at + 5 && text[at + 5] == ':') {
    const auto read = number(text, at + 6, 2);
    if (!read || *read > 60) return std::nullopt;
    second = *read;
    length = at + 8;
  } else if (need_seconds) {
    return std::nullopt;
  }
  return Clock{day * 86400 + *hour * 3600 + *minute * 60 + second, has_day, length};
}

struct Timed {
  std::uint64_t start;
  std::int64_t seconds;
};

// The first line at or after `start` (within a few lines) that has a time.
std::optional<Timed> timed_from(LogFile& log, std::uint64_t start) {
  std::optional<std::uint64_t> at = start;
  for (int i = 0; i < most_untimed_lines && at; ++i, at = log.next_line(*at)) {
    if (const auto seconds = line_time(log, log.line(*at)->view())) return Timed{*at, *seconds};
  }
  return std::nullopt;
}

}  // namespace

ParsedGoTo parse_go_to(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return {std::nullopt, "Type a line number or a time."};
  std::uint64_t line = 0;
  const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), line);
  if (problem == std::errc() && end == text.data() + text.size()) {
    if (line == 0) return {std::nullopt, "Lines are numbered from 1."};
    return {GoToTarget{GoToTarget::Kind::line, line, 0, false}, {}};
  }
  const auto clock = read_clock(text, false);
  if (!clock || clock->length != text.size()) {
    return {std::nullopt,
            "Not a line number or a time: type 1234, 09:41, 09:41:07 or 2026-12-15 09:41."};
  }
  return {GoToTarget{GoToTarget::Kind::time, 0, clock->seconds, clock->has_day}, {}};
}

std::optional<std::int64_t> line_time(const LogFile& log, std::string_view bytes) {
  // The time is ASCII in every encoding a log may have: decoded as far as it goes.
  std::string head;
  const CharDecoder& decoder = log.decoder();
  for (std::size_t at = 0; at < bytes.size() && head.size() < 20;) {
    const Char c = decoder.next(bytes, at);
    head.push_back(c.code < 0x80 ? static_cast<char>(c.code) : '?');
    at += c.length;
  }
  const auto clock = read_clock(head, true);
  if (!clock || !clock->has_day) return std::nullopt;
  return clock->seconds;
}

std::optional<std::uint64_t> find_time(LogFile& log, GoToTarget target) {
  std::int64_t wanted = target.seconds;
  if (!target.has_day) {
    // On the newest day: that of the last line with a time.
    std::optional<std::uint64_t> at = log.last_line();
    std::optional<std::int64_t> newest;
    for (int i = 0; i < most_untimed_lines && at && !newest; ++i, at = log.previous_line(*at)) {
      newest = line_time(log, log.line(*at)->view());
    }
    if (!newest) return std::nullopt;
    wanted += *newest / 86400 * 86400;
  }
  // [low, high): the first line at or after the time starts in it, or is the one at `high`.
  std::uint64_t low = log.begin();
  std::uint64_t high = log.size();
  std::optional<std::uint64_t> found;
  while (high - low > walked_bytes) {
    const std::uint64_t middle = low + (high - low) / 2;
    const auto timed = timed_from(log, log.line_start_at(middle));
    if (!timed || timed->start >= high) {
      high = middle;
      continue;
    }
    if (timed->seconds >= wanted) {
      found = timed->start;
      high = log.line_start_at(middle);
    } else {
      low = timed->start;
    }
  }
  // Walked from the line that holds `low`.
  for (std::optional<std::uint64_t> at = log.line_start_at(low); at && *at < high;
       at = log.next_line(*at)) {
    const auto seconds = line_time(log, log.line(*at)->view());
    if (seconds && *seconds >= wanted) return *at;
  }
  if (found) return found;
  if (!timed_from(log, log.begin()) && !line_time(log, log.line(log.last_line())->view())) {
    return std::nullopt;
  }
  return log.last_line();
}

}  // namespace vyn::logs
