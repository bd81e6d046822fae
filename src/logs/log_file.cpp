/*
 * Opens a log file and serves its bytes, lines and line numbers to one view thread, while an
 * Indexer counts lines on a worker through the shared LineIndex. Bytes come through a block cache,
 * except for long reads. Line starts are found by scanning for breaks near the asked offset, at
 * most a piece back, and a line longer than piece_bytes is served as several pieces. Decoded lines
 * stay in a byte-bounded most-recently-used list. Line numbers are exact in the counted head and
 * tail and estimated by break density elsewhere. refresh() must be called to see growth,
 * truncation or replacement; until then size_ stays fixed.
 */
#include "logs/log_file.h"

#include <algorithm>
#include <cmath>

#include "logs/byte_scan.h"
#include "platform/files.h"

namespace vyn::logs {
namespace {

constexpr std::uint64_t block = LineIndex::block_size;
// The tail counted before the window shows: enough for several screens of a typical log.
constexpr std::uint64_t tail_bytes = 4 * block;
// Blocks kept in memory (8 MB), and the bytes of lines kept decoded for drawing: enough for a
// tall view full of pieces of a long line (96 of 256 KiB), so that a repaint reads none again.
constexpr std::size_t cached_blocks = 128;
constexpr std::size_t cached_line_bytes = std::size_t{24} << 20;
// A longer read goes past the cache, so that it does not push everything else out.
constexpr std::uint64_t through_cache = 8 * block;
// The first bytes kept to tell a log rewritten from its start from one that grew.
constexpr std::size_t head_sample = 256;

// Rounds down to a block boundary, so an offset two and a half blocks in gives the start of block
// 2.
std::uint64_t block_start(std::uint64_t offset) { return offset / block * block; }

}  // namespace

// FileProblem::none gives an empty string; `other` and any problem not listed fall through to the
// general wording, with the reason appended only when it is not empty.
std::string describe(platform::FileProblem problem, const std::string& reason) {
  switch (problem) {
    case platform::FileProblem::none:
      return {};
    case platform::FileProblem::missing:
      return "does not exist";
    case platform::FileProblem::access_denied:
      return "cannot be read (no right to read it" + (reason.empty() ? "" : ": " + reason) + ")";
    case platform::FileProblem::folder:
      return "is a folder, not a log file";
    case platform::FileProblem::not_regular:
      return "is not a regular file (a pipe or a device)";
    case platform::FileProblem::other:
      break;
  }
  return "cannot be read" + (reason.empty() ? std::string() : ": " + reason);
}

// Reads at most one block, fewer when the file is smaller or read_at returns short, to detect the
// encoding, then keeps only head_sample bytes for refresh(). A FileError raised after the file
// opened is reported as FileProblem::other with its message.
LogFile::Opened LogFile::open(const std::string& path, MeasureFactory measure) {
  platform::ReadOnlyFile::Opened opened = platform::ReadOnlyFile::open(path);
  if (!opened.file) return {nullptr, opened.problem, opened.reason};
  try {
    const platform::FileState state = opened.file->state();
    std::string head(static_cast<std::size_t>(std::min<std::uint64_t>(state.size, block)), '\0');
    head.resize(opened.file->read_at(0, head));
    const DetectedEncoding encoding = detect_encoding(head);
    head.resize(std::min(head.size(), head_sample));
    std::unique_ptr<LogFile> log(
        new LogFile(std::move(opened.file), encoding, state, std::move(head), std::move(measure)));
    return {std::move(log), platform::FileProblem::none, {}};
  } catch (const platform::FileError& error) {
    return {nullptr, platform::FileProblem::other, error.what()};
  }
}

// Members are built in their declaration order, which this relies on: cache_ needs file_, index_
// needs size_, and indexer_ needs file_, encoding_ and index_. size_ is at least the BOM length,
// so begin() never exceeds size().
LogFile::LogFile(std::unique_ptr<platform::ReadOnlyFile> file, DetectedEncoding encoding,
                 platform::FileState state, std::string head, MeasureFactory measure)
    : file_(std::move(file)),
      encoding_(encoding),
      decoder_(encoding.encoding),
      breaks_(encoding.encoding),
      size_(std::max<std::uint64_t>(state.size, encoding.bom)),
      state_(state),
      head_(std::move(head)),
      cache_(file_, block, cached_blocks),
      index_(std::make_shared<LineIndex>(encoding.bom, size_)),
      indexer_(std::make_unique<Indexer>(file_, encoding_, index_, std::move(measure))) {
  // The tail is counted first, so numbers near the end exist before the head is counted.
  indexer_->start(tail_bytes);
}

LogFile::~LogFile() = default;

// The result may be shorter than asked when the file turns out shorter than size_; callers get the
// bytes that exist.
std::string LogFile::read_bytes(std::uint64_t from, std::uint64_t to) {
  to = std::min(to, size_);
  if (from >= to) return {};
  // Large reads go straight to the file so they do not evict the blocks around the view.
  if (to - from > through_cache) return read_range(*file_, from, to);
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(to - from));
  for (std::uint64_t at = from; at < to;) {
    const std::shared_ptr<const Block> read = cache_.get(at / block, size_);
    const std::uint64_t end = std::min(to, block_start(at) + block);
    if (at < read->base || end > read->base + read->bytes.size()) break;  // cut short
    bytes.append(read->bytes, static_cast<std::size_t>(at - read->base),
                 static_cast<std::size_t>(end - at));
    at = end;
  }
  return bytes;
}

// Walks block by block and skips blocks the index already knows hold no break; the callback
// returns false, so each block scan stops at its first break and the loop ends as soon as one is
// found.
std::optional<Break> LogFile::next_break(std::uint64_t from, std::uint64_t to) {
  std::optional<Break> found;
  to = std::min(to, size_);
  for (std::uint64_t at = std::max(from, begin()); at < to && !found;) {
    const std::uint64_t k = at / block;
    const std::uint64_t block_end = std::min(to, (k + 1) * block);
    if (!index_->known_empty(static_cast<std::size_t>(k))) {
      const std::shared_ptr<const Block> read = cache_.get(k, size_);
      const std::uint64_t end = std::min(block_end, read->base + read->bytes.size());
      // The block came back shorter than expected, so nothing past it can be searched.
      if (end <= at) break;  // cut short
      breaks_.each(read->view(), read->base, at, end, [&found](const Break& b) {
        found = b;
        return false;
      });
    }
    at = block_end;
  }
  return found;
}

// Walks blocks from the end backwards; the callback keeps going, so `found` ends as the last break
// in the block, and the loop stops at the first block that has one.
std::optional<Break> LogFile::last_break(std::uint64_t from, std::uint64_t to) {
  std::optional<Break> found;
  from = std::max(from, begin());
  for (std::uint64_t end = std::min(to, size_); end > from && !found;) {
    const std::uint64_t k = (end - 1) / block;
    const std::uint64_t start = std::max(from, k * block);
    if (!index_->known_empty(static_cast<std::size_t>(k))) {
      const std::shared_ptr<const Block> read = cache_.get(k, size_);
      breaks_.each(read->view(), read->base, std::max(start, read->base),
                   std::min(end, read->base + read->bytes.size()), [&found](const Break& b) {
                     found = b;
                     return true;
                   });
    }
    end = start;
  }
  return found;
}

// With piece_bytes P, a start of 0 may run to P, while a start of P+10 runs to 3P. A break before
// the limit ends the piece normally; otherwise the piece is cut at the limit, or it is the log's
// last piece when the limit reaches size_.
LogFile::PieceEnd LogFile::piece_end(std::uint64_t start) {
  // A piece that starts where one may (a multiple of piece_bytes) may end a piece later; one
  // that starts after a break, in the middle, runs on to the multiple after the next.
  const std::uint64_t limit =
      start % piece_bytes == 0 ? start + piece_bytes : (start / piece_bytes + 2) * piece_bytes;
  if (const std::optional<Break> found = next_break(start, limit)) {
    return {found->at, found->next, false, false};
  }
  if (limit < size_) return {limit, limit, false, true};
  return {size_, size_, true, false};
}

std::uint64_t LogFile::line_start_at(std::uint64_t offset) {
  offset = std::min(offset, size_);
  if (offset <= begin()) return begin();
  // Only the piece the offset is in and the one before are looked through.
  const std::uint64_t cut = offset / piece_bytes * piece_bytes;
  // The look-back covers the piece before the offset's piece plus three bytes, so it never scans
  // further than one piece.
  const std::uint64_t from = std::max(begin(), cut > piece_bytes + 3 ? cut - piece_bytes - 3 : 0);
  const std::optional<Break> before = last_break(from, offset);
  // An offset between the two bytes of a CR LF belongs to the line the CR ends, so the search
  // restarts from the break itself.
  if (before && before->next > offset) return line_start_at(before->at);  // inside a CR LF
  // With no break found, the start is known only when the scan reached begin(); otherwise the line
  // began before the look-back.
  const std::optional<std::uint64_t> start = before            ? std::optional(before->next)
                                             : from == begin() ? std::optional(begin())
                                                               : std::nullopt;
  if (start && !piece_cut(*start, cut)) return *start;
  // The line started a piece or more before the multiple: a piece starts there, unless the log
  // ends there.
  if (cut < size_) return cut;
  return line_start_at(offset - 1);
}

std::uint64_t LogFile::last_line() {
  // Cached until refresh() changes size_, because line_start_at may scan up to two pieces.
  if (!last_line_) last_line_ = line_start_at(size_);
  return *last_line_;
}

// Pieces count as lines here, so a long line yields several starts in a row.
std::optional<std::uint64_t> LogFile::next_line(std::uint64_t start) {
  // A line read already knows where the next one starts.
  if (const auto found = lines_.find(start); found != lines_.end()) {
    const Line& known = *found->second->second;
    if (known.last) return std::nullopt;
    return known.next;
  }
  const PieceEnd end = piece_end(start);
  if (end.last) return std::nullopt;
  return end.next;
}

std::optional<std::uint64_t> LogFile::previous_line(std::uint64_t start) {
  if (start <= begin()) return std::nullopt;
  return line_start_at(start - 1);
}

std::uint64_t LogFile::line_end(std::uint64_t start) {
  if (const auto found = lines_.find(start); found != lines_.end()) {
    return found->second->second->end;
  }
  return piece_end(start).end;
}

std::shared_ptr<const Line> LogFile::line(std::uint64_t start) {
  if (const auto found = lines_.find(start); found != lines_.end()) {
    // A hit moves the line to the front of the list, keeping the list in order of last use.
    line_order_.splice(line_order_.begin(), line_order_, found->second);
    return found->second->second;
  }
  auto made = std::make_shared<Line>();
  const PieceEnd end = piece_end(start);
  made->start = start;
  made->last = end.last;
  made->next = end.next;
  made->end = end.end;
  made->continues = end.cut;
  // A piece starting at a multiple of piece_bytes continues a longer line unless a break ends
  // exactly at its start; four bytes back are enough to see such a break.
  if (start % piece_bytes == 0 && start > begin()) {
    const std::optional<Break> before =
        last_break(start - std::min<std::uint64_t>(start, 4), start);
    made->continued = !before || before->next != start;
  }
  made->bytes = read_bytes(start, end.end);
  if (breaks_.unit() == 1) {
    const ByteSet special = breaks_.stops(true);
    // The callback stops at the first byte that is a break or not plain ASCII, so `plain` records
    // whether the whole line is plain ASCII; multi-byte units are never treated as plain.
    made->plain = scan16(made->bytes.data(), made->bytes.data() + made->bytes.size(), special,
                         nullptr, 0, [](const char*) { return false; });
  } else {
    made->plain = false;
  }
  line_order_.emplace_front(start, made);
  lines_[start] = line_order_.begin();
  line_bytes_ += made->bytes.size();
  // At least one line, the newest, is always kept, so a single piece can exceed the bound; that is
  // the "and a piece" of held_bytes().
  while (line_bytes_ > cached_line_bytes && line_order_.size() > 1) {
    line_bytes_ -= line_order_.back().second->bytes.size();
    lines_.erase(line_order_.back().first);
    line_order_.pop_back();
  }
  return made;
}

// Only one block is read, the one holding `from`, so callers pass a `to` within that block.
std::uint64_t LogFile::breaks_between(std::uint64_t from, std::uint64_t to) {
  if (to <= from) return 0;
  const std::shared_ptr<const Block> read = cache_.get(from / block, size_);
  std::uint64_t count = 0;
  breaks_.each(read->view(), read->base, std::max(from, begin()),
               std::min(to, read->base + read->bytes.size()), [&count](const Break&) {
                 ++count;
                 return true;
               });
  return count;
}

// Counts `n` breaks from the block's start and returns where the line after the n-th begins; if
// the block has fewer breaks, the block's end (or size_) is returned.
std::uint64_t LogFile::after_break(std::uint64_t k, std::uint64_t n) {
  const std::shared_ptr<const Block> read = cache_.get(k, size_);
  std::uint64_t next = std::min(size_, (k + 1) * block);
  breaks_.each(read->view(), read->base, std::max(k * block, begin()),
               std::min({size_, (k + 1) * block, read->base + read->bytes.size()}),
               [&](const Break& b) {
                 next = b.next;
                 return --n > 0;
               });
  return next;
}

bool LogFile::counted(std::uint64_t start) const {
  const LineIndex::Numbers n = index_->numbers();
  return start <= n.head_end || (n.has_tail() && start >= n.tail_begin && start <= n.tail_end);
}

// Counted head: the index gives breaks before the block, and the block is scanned up to `start`.
// In the gap, with 1000 head breaks and density 0.02 per byte, a start 5000 bytes past head_end
// gives 1000 + 100 = 1100. Past the tail, the same density extends from counted_end().
double LogFile::line_number(std::uint64_t start) {
  if (start <= begin()) return 0;
  const LineIndex::Numbers n = index_->numbers();
  const std::uint64_t k = start / block;
  if (start <= n.head_end) {
    if (const auto before = index_->head_breaks_before(static_cast<std::size_t>(k))) {
      return static_cast<double>(*before + breaks_between(k * block, start));
    }
  }
  const double gap_end = static_cast<double>(n.head_breaks) + n.gap_breaks();
  if (n.has_tail() && start >= n.tail_begin && start <= n.tail_end) {
    if (const auto before = index_->tail_breaks_before(static_cast<std::size_t>(k))) {
      return gap_end + static_cast<double>(*before + breaks_between(k * block, start));
    }
  }
  if (n.has_tail() && start < n.tail_begin) {
    return static_cast<double>(n.head_breaks) +
           n.density() * static_cast<double>(start - n.head_end);
  }
  const double counted = gap_end + static_cast<double>(n.has_tail() ? n.tail_breaks : 0);
  return counted + n.density() * static_cast<double>(start - std::min(start, n.counted_end()));
}

// Each error line is placed by interpolating between its block's boundary numbers: numbers 200 and
// 260, with the line a quarter into the block, give 215, and with 1000 lines the mark is 0.215.
std::vector<double> LogFile::error_marks() {
  std::vector<double> marks;
  const double count = line_count();
  for (const std::uint64_t start : index_->error_lines()) {
    // Between the numbers of its block's ends, which are known without reading the block.
    const std::uint64_t k = start / block;
    const double first = line_number(k * block);
    const double next = line_number(std::min(size_, (k + 1) * block));
    const double share = static_cast<double>(start - k * block) / static_cast<double>(block);
    marks.push_back(std::min(1.0, (first + share * (next - first)) / count));
  }
  return marks;
}

// The reverse of line_number: inside the head or tail, the number is rounded to a break count and
// located through the index; in the gap or beyond, it is converted to a byte distance by density
// and snapped to a line start.
std::uint64_t LogFile::line_at_number(double number) {
  const LineIndex::Numbers n = index_->numbers();
  number = std::clamp(number, 0.0, n.total_breaks());
  if (number < 0.5) return begin();
  const auto head_breaks = static_cast<double>(n.head_breaks);
  if (number <= head_breaks + 0.5) {
    const auto m = static_cast<std::uint64_t>(std::llround(number));
    const auto [k, before] = index_->head_block_of(m);
    return after_break(k, m - before);
  }
  const auto estimated = [&](double from_number, std::uint64_t from_byte) {
    const double bytes = (number - from_number) / n.density();
    return line_start_at(
        std::min<std::uint64_t>(size_, from_byte + static_cast<std::uint64_t>(bytes)));
  };
  const double gap_end = head_breaks + n.gap_breaks();
  if (number < gap_end) return estimated(head_breaks, n.head_end);
  if (n.has_tail() && number <= gap_end + static_cast<double>(n.tail_breaks) + 0.5) {
    const auto r = static_cast<std::uint64_t>(std::llround(number - gap_end));
    // A tail count of zero means the first line whose start is at or before tail_begin.
    if (r < 1) return line_start_at(n.tail_begin);
    const auto [k, before] = index_->tail_block_of(r);
    return after_break(k, r - before);
  }
  return estimated(gap_end + static_cast<double>(n.has_tail() ? n.tail_breaks : 0),
                   n.counted_end());
}

// The checks run in order: name missing or unreadable, another file under the name, shrinking, no
// change, then a rewritten head. Only after all of these is growth accepted.
LogFile::Refresh LogFile::refresh() {
  const platform::PathState now = platform::path_state(path());
  if (now.problem == platform::FileProblem::missing) return {Change::missing, {}};
  if (now.problem != platform::FileProblem::none) {
    return {Change::unreadable, describe(now.problem, {})};
  }
  if (now.state.identity != state_.identity) return {Change::replaced, {}};
  platform::FileState state;
  try {
    state = file_->state();
  } catch (const platform::FileError& error) {
    return {Change::unreadable, error.what()};
  }
  if (state.size < size_) return {Change::truncated, {}};
  if (state == state_) return {};
  // Equal state and a smaller size were already handled, so the head compared here can be read in
  // full.
  if (read_range(*file_, 0, std::min<std::uint64_t>(state.size, head_.size())) != head_) {
    return {Change::replaced, {}};
  }
  const std::uint64_t old_size = size_;
  state_ = state;
  // The state changed but not the size, so there are no new bytes; the new state is only recorded.
  if (state.size == old_size) return {};
  size_ = state.size;
  last_line_.reset();
  // The last line may have grown, and a CR at the old end may now be the start of a CR LF.
  cache_.forget_from(old_size);
  // Only lines that might extend into the new bytes are dropped: the last line and any piece whose
  // next start reaches the old end. Earlier lines stay valid.
  for (auto it = line_order_.begin(); it != line_order_.end();) {
    if (it->second->last || it->second->next >= old_size) {
      line_bytes_ -= it->second->bytes.size();
      lines_.erase(it->first);
      it = line_order_.erase(it);
    } else {
      ++it;
    }
  }
  indexer_->grow(size_);
  return {Change::grew, {}};
}

}  // namespace vyn::logs
