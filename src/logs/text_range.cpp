/*
 * Copies text out of a log file as UTF-8, with each line break written as the request's
 * line_break. append_range reads four-megabyte slices, cuts each one where a character starts, and
 * passes the bytes between breaks to the CharDecoder. text_of_range uses it for one byte range.
 * text_of_lines first finds each listed line's end by reading 64 KiB stretches until a break turns
 * up, then copies the line. Both return an empty string when the request was cancelled.
 */
#include "logs/text_range.h"

#include <algorithm>

#include "logs/block_cache.h"
#include "logs/char_decoder.h"
#include "logs/line_breaks.h"
#include "platform/read_only_file.h"

namespace vyn::logs {
namespace {

constexpr std::uint64_t slice = std::uint64_t{4} << 20;

bool cancelled(const TextRequest& request) {
  return request.cancel != nullptr && request.cancel->load(std::memory_order_relaxed);
}

// The text of [from, to) with its breaks written as the request asks, a slice at a time; each
// slice ends where a character starts, so that none is split.
void append_range(const TextRequest& request, const BreakFinder& breaks, const CharDecoder& decoder,
                  std::uint64_t from, std::uint64_t to, std::string& out) {
  for (std::uint64_t begin = from; begin < to && !cancelled(request);) {
    const std::uint64_t end = std::min(to, begin + slice);
    // The read begins up to two bytes early and runs four bytes past `end`, so the break finder
    // and the decoder see bytes on both sides of the slice.
    const std::uint64_t base = begin >= 2 ? begin - 2 : 0;
    const std::string data = read_range(*request.file, base, end + 4);
    const std::string_view view = data;
    const std::uint64_t data_end = std::min(end, base + data.size());
    // A read that reaches no further than `begin` ends the copy, keeping the text copied so far.
    if (data_end <= begin) break;
    std::uint64_t cut = data_end;
    if (data_end < to) {
      // Within the range, the slice is cut back to the start of the character at data_end, but
      // always at least one byte past `begin`, so the loop always advances.
      cut = std::max(begin + 1,
                     base + decoder.char_start(view, static_cast<std::size_t>(data_end - base)));
    }
    std::uint64_t line_from = begin;
    breaks.each(view, base, begin, cut, [&](const Break& b) {
      decoder.append_utf8(view.substr(line_from - base, b.at - line_from), out);
      out += request.line_break;
      line_from = b.next;
      return true;
    });
    if (line_from < cut) decoder.append_utf8(view.substr(line_from - base, cut - line_from), out);
    // A break whose CR LF runs past the cut moves the next slice past that break, so its LF is not
    // copied again.
    begin = std::max(cut, line_from);
  }
}

}  // namespace

std::string text_of_range(const TextRequest& request, std::uint64_t from, std::uint64_t to) {
  const BreakFinder breaks(request.encoding.encoding);
  const CharDecoder decoder(request.encoding.encoding);
  std::string out;
  // Sized to the range's bytes as a first guess; decoding or a longer line_break may still make
  // the string grow.
  out.reserve(static_cast<std::size_t>(to - from));
  append_range(request, breaks, decoder, from, to, out);
  if (cancelled(request)) return {};
  return out;
}

std::string text_of_lines(const TextRequest& request, const std::vector<std::uint64_t>& starts,
                          std::size_t first_offset, std::uint64_t last_end) {
  const BreakFinder breaks(request.encoding.encoding);
  const CharDecoder decoder(request.encoding.encoding);
  std::string out;
  for (std::size_t i = 0; i < starts.size() && !cancelled(request); ++i) {
    if (i > 0) out += request.line_break;
    // Only the first line is entered first_offset bytes past its start.
    const std::uint64_t start = starts[i] + (i == 0 ? first_offset : 0);
    // The line's end: its break, looked for a stretch at a time.
    std::uint64_t end = start;
    bool found = false;
    for (std::uint64_t at = start; !found && !cancelled(request);) {
      const std::uint64_t base = at >= 2 ? at - 2 : 0;
      const std::string data = read_range(*request.file, base, at + 65536 + 2);
      const std::uint64_t data_end = std::min(at + 65536, base + data.size());
      if (data_end <= at) break;
      breaks.each(data, base, at, data_end, [&](const Break& b) {
        end = b.at;
        found = true;
        return false;
      });
      // With no break in this stretch, the line runs at least to the stretch's end, and the search
      // continues from there. When no more can be read, that end stands.
      if (!found) end = at = data_end;
    }
    // The last line is cut at last_end, which may fall before its break.
    if (i + 1 == starts.size()) end = std::min(end, last_end);
    append_range(request, breaks, decoder, start, end, out);
  }
  if (cancelled(request)) return {};
  return out;
}

}  // namespace vyn::logs
