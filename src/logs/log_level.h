#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "logs/char_decoder.h"
#include "logs/log_search.h"

namespace vyn::logs {

class LogFile;

// How grave a line of a Python logging log is.
enum class Level : std::uint8_t { none, debug, info, warning, error, critical };

// The most bytes of a line that its header is looked for in.
constexpr std::size_t header_bytes = 384;

// The level a line's own header names: a line that starts with a time
// ("2026-12-15 09:41:07,123 ERROR ...") and names a level among its first words, or that starts
// with the level ("ERROR:root:..."). A line with a time and no level word is Level::none; a line
// without a header (a traceback, the further lines of a message) gives nothing: it belongs to the
// record above.
std::optional<Level> header_level(const CharDecoder& decoder, std::string_view bytes);

// The level of the line at `start`: its own, or that of the record it continues (looked for a
// bounded number of lines back, Level::none beyond).
Level line_level(LogFile& log, std::uint64_t start);

// The start of the first line after the line at `from` (or the last one before it) whose header
// names at least `least`, read from the file a megabyte at a time (a worker's job: it reads as
// far as it must); nothing when there is none or the search was cancelled.
std::optional<std::uint64_t> find_level_line(const SearchScope& scope, DetectedEncoding encoding,
                                             std::uint64_t from, bool backward, Level least);

// "ERROR", "W": the level's name and its mark in the margin.
std::string_view level_name(Level level);

}  // namespace vyn::logs
