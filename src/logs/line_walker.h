#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "logs/char_decoder.h"
#include "logs/line.h"
#include "logs/line_breaks.h"
#include "logs/line_geometry.h"

namespace vyn::logs {

// Walks a log's bytes as they stream past, stretch after stretch: reports every line break
// and, given the font's advances, measures each line it saw from its start and keeps the widest.
class LineWalker {
 public:
  LineWalker(const BreakFinder& breaks, const CharDecoder& decoder)
      : breaks_(&breaks), decoder_(&decoder) {}

  // Where the walk goes on; `line_start` false when it starts inside a line, whose width is
  // then unknown.
  void start_at(std::uint64_t pos, bool line_start) {
    pos_ = pos;
    x_ = 0;
    measuring_ = line_start;
    line_start_ = line_start ? pos : 0;
  }
  std::uint64_t position() const { return pos_; }
  // The widest line measured, with the line the walk is in when `open_line` (the log's last).
  double widest(bool open_line) const {
    return open_line && measuring_ ? std::max(widest_, x_) : widest_;
  }

  // Walks [position(), to) of `data` (the bytes from `base`, with at least one unit before and
  // four bytes after where the file has them) and calls on_break(Break) for each break, until
  // it returns false (the walk then stops after that break). Without `advances` nothing is
  // measured, which is much faster. A long line is measured piece by piece, as it is shown.
  // Answers false when stopped.
  template <typename OnBreak>
  bool walk(std::string_view data, std::uint64_t base, std::uint64_t to, const Advances* advances,
            OnBreak&& on_break) {
    if (advances == nullptr) return walk_stretch(data, base, to, nullptr, on_break);
    for (std::uint64_t cut = (pos_ / piece_bytes + 1) * piece_bytes; cut < to; cut += piece_bytes) {
      if (!walk_stretch(data, base, cut, advances, on_break)) return false;
      // Past the cut: a break or a character ran over it.
      if (pos_ == cut && piece_cut(line_start_, cut)) {
        end_line();
        line_start_ = cut;
      }
    }
    return walk_stretch(data, base, to, advances, on_break);
  }

 private:
  template <typename OnBreak>
  bool walk_stretch(std::string_view data, std::uint64_t base, std::uint64_t to,
                    const Advances* advances, OnBreak&& on_break);
  void end_line() {
    if (measuring_ && x_ > widest_) widest_ = x_;
    measuring_ = true;
    x_ = 0;
  }
  // Walks the characters of [position(), to) one by one.
  void add_chars(std::string_view data, std::uint64_t base, std::uint64_t to,
                 const Advances& advances);

  const BreakFinder* breaks_;
  const CharDecoder* decoder_;
  std::uint64_t pos_ = 0;
  double x_ = 0;
  double widest_ = 0;
  bool measuring_ = true;
  std::uint64_t line_start_ = 0;  // where the line (or its piece) being walked started
};

template <typename OnBreak>
bool LineWalker::walk_stretch(std::string_view data, std::uint64_t base, std::uint64_t to,
                              const Advances* advances, OnBreak&& on_break) {
  if (pos_ >= to) return true;
  bool going = true;
  const auto found = [&](const Break& found_break) {
    if (advances != nullptr) {
      add_chars(data, base, found_break.at, *advances);
      end_line();
    }
    pos_ = found_break.next;
    line_start_ = pos_;
    going = on_break(found_break);
    return going;
  };
  const bool one_byte = breaks_->unit() == 1;
  if (advances == nullptr || !one_byte) {
    breaks_->each(data, base, pos_, to, [&](const Break& b) { return b.at < pos_ || found(b); });
  } else {
    // One scan finds the breaks and the bytes that are not plain ASCII; plain stretches between
    // them are measured at once.
    const ByteSet stops = breaks_->stops(true);
    scan16(data.data() + (pos_ - base), data.data() + (to - base), stops, nullptr, 0,
           [&](const char* hit) {
             const std::uint64_t at = base + static_cast<std::uint64_t>(hit - data.data());
             if (at < pos_) return true;  // inside a character already taken
             x_ += advances->plain_width(data.substr(pos_ - base, at - pos_));
             pos_ = at;
             const std::size_t length = breaks_->break_at(data, base, at - base);
             if (length > 0) return found(Break{at, at + length});
             if (*hit == '\n' || *hit == '\r') {
               ++pos_;  // the LF of a CR LF whose CR ended the previous stretch
               return true;
             }
             const Char c = decoder_->next(data, at - base);
             x_ = advances->after(c.code, x_);
             pos_ += c.length;
             return true;
           });
  }
  if (going && pos_ < to) {
    if (advances != nullptr && one_byte) {
      // Only plain ASCII is left after the last stop of a one-byte scan.
      x_ += advances->plain_width(data.substr(pos_ - base, to - pos_));
    } else if (advances != nullptr) {
      add_chars(data, base, to, *advances);
    }
    pos_ = std::max(pos_, to);
  }
  return going;
}

}  // namespace vyn::logs
