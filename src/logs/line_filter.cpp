/*
 * Collects, on a worker thread, the starts of the lines the rules keep, so a view can page through
 * them while the search goes on. One plain text to show takes run(), which searches 1 MiB slices
 * for the pattern and walks the breaks up to each hit to find its line. Other rules take
 * run_rules(), which tests each line through for_each_line. add() appends batches of starts in
 * ascending order to starts_ under the mutex, up to most_lines, and the LineSequence methods
 * binary-search starts_ under the same mutex.
 */
#include "logs/line_filter.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/files.h"
#include "platform/read_only_file.h"

namespace vyn::logs {
namespace {

constexpr std::uint64_t slice = std::uint64_t{1} << 20;

}  // namespace

LineFilter::LineFilter(std::shared_ptr<const platform::ReadOnlyFile> file,
                       DetectedEncoding encoding, std::uint64_t size, Pattern pattern)
    : LineFilter(std::move(file), encoding, size, {LineRule{std::move(pattern), nullptr, false}}) {}

LineFilter::LineFilter(std::shared_ptr<const platform::ReadOnlyFile> file,
                       DetectedEncoding encoding, std::uint64_t size, std::vector<LineRule> rules)
    : file_(std::move(file)),
      breaks_(encoding.encoding),
      begin_(encoding.bom),
      size_(size),
      rules_(std::move(rules)) {
  const bool one_text = rules_.size() == 1 && !rules_[0].regex && !rules_[0].hide;
  // Started in the body, once every member is set, because the worker reads them through `this`.
  thread_ = std::thread([this, one_text] { one_text ? run() : run_rules(); });
}

void LineFilter::add(const std::vector<std::uint64_t>& found) {
  const std::lock_guard lock(mutex_);
  // starts_ never grows past most_lines, so room cannot wrap; e.g. with 3,999,000 kept and 2,000
  // found, 1,000 are taken and full_ is set.
  const std::size_t room = most_lines - starts_.size();
  starts_.insert(starts_.end(), found.begin(),
                 found.begin() + static_cast<std::ptrdiff_t>(std::min(room, found.size())));
  if (found.size() > room) full_ = true;
}

void LineFilter::run_rules() {
  const LineRules rules(rules_);
  std::vector<std::uint64_t> found;
  std::uint64_t reported = begin_;
  const SearchScope scope{file_.get(), begin_, size_, &cancel_, nullptr};
  for_each_line(scope, breaks_, begin_, size_, [&](std::uint64_t start, std::string_view bytes) {
    if (rules.keeps(bytes)) found.push_back(start);
    // Handed over now and then, so that the view scrolls through what was found so far.
    if (start - reported >= slice || found.size() >= 4096) {
      add(found);
      found.clear();
      reported = start;
      done_ = start;
    }
    return !full_;
  });
  add(found);
  done_ = size_;
  finished_ = true;
}

LineFilter::~LineFilter() {
  // Set before the join so that the worker stops at its next check of cancel_ instead of finishing
  // the log.
  cancel_ = true;
  thread_.join();
}

void LineFilter::run() {
  std::uint64_t line_start = begin_;  // the line the scan is in
  bool line_taken = false;
  std::uint64_t breaks_to = begin_;  // breaks seen up to here
  std::string buffer;
  std::vector<std::uint64_t> found;
  // Walks each break only once, from breaks_to onward, so each hit and each slice end moves
  // line_start forward without scanning again.
  const auto take_breaks = [&](std::string_view data, std::uint64_t base, std::uint64_t to) {
    if (to <= breaks_to) return;
    breaks_.each(data, base, breaks_to, to, [&](const Break& b) {
      line_start = b.next;
      line_taken = false;
      return true;
    });
    breaks_to = to;
  };
  for (std::uint64_t from = begin_; from < size_ && !cancel_ && !full_; from += slice) {
    const std::uint64_t to = std::min(size_, from + slice);
    // Two bytes before `from` let BreakFinder see a CR that precedes an LF at `from`.
    const std::uint64_t base = from >= 2 ? from - 2 : 0;
    const Pattern& pattern = rules_[0].plain;
    // Reads past `to` by the pattern's longest match (at least 4 bytes), so a match that starts
    // before `to` is seen whole and a CR LF at the edge is read together.
    const std::uint64_t end = std::min(size_, to + std::max<std::uint64_t>(pattern.longest(), 4));
    buffer.resize(static_cast<std::size_t>(end - base));
    try {
      buffer.resize(file_->read_at(base, buffer));
    } catch (const platform::FileError&) {
      buffer.clear();
    }
    // A read that ends before `from` stops the scan; a failed read counts as reading nothing.
    if (buffer.size() < from - base) break;
    const std::string_view data = buffer;
    found.clear();
    pattern.each(data, base, from, to, [&](std::uint64_t at, std::size_t) {
      take_breaks(data, base, at);
      if (!line_taken) {
        found.push_back(line_start);
        line_taken = true;
      }
      return true;
    });
    // Brings breaks_to up to the slice's end, so the next slice starts its walk there.
    take_breaks(data, base, std::min(to, base + data.size()));
    add(found);
    done_ = to;
  }
  finished_ = true;
}

std::size_t LineFilter::count() const {
  const std::lock_guard lock(mutex_);
  return starts_.size();
}

std::uint64_t LineFilter::first_line() {
  const std::lock_guard lock(mutex_);
  return starts_.empty() ? begin_ : starts_.front();
}

std::uint64_t LineFilter::last_line() {
  const std::lock_guard lock(mutex_);
  return starts_.empty() ? begin_ : starts_.back();
}

std::optional<std::uint64_t> LineFilter::next_line(std::uint64_t start) {
  const std::lock_guard lock(mutex_);
  const auto after = std::upper_bound(starts_.begin(), starts_.end(), start);
  if (after == starts_.end()) return std::nullopt;
  return *after;
}

std::optional<std::uint64_t> LineFilter::previous_line(std::uint64_t start) {
  const std::lock_guard lock(mutex_);
  const auto at = std::lower_bound(starts_.begin(), starts_.end(), start);
  if (at == starts_.begin()) return std::nullopt;
  return *(at - 1);
}

std::uint64_t LineFilter::line_near(std::uint64_t offset) {
  const std::lock_guard lock(mutex_);
  if (starts_.empty()) return begin_;
  const auto at = std::lower_bound(starts_.begin(), starts_.end(), offset);
  return at == starts_.end() ? starts_.back() : *at;
}

double LineFilter::line_number(std::uint64_t start) {
  const std::lock_guard lock(mutex_);
  return static_cast<double>(std::lower_bound(starts_.begin(), starts_.end(), start) -
                             starts_.begin());
}

std::uint64_t LineFilter::line_at_number(double number) {
  const std::lock_guard lock(mutex_);
  if (starts_.empty()) return begin_;
  // Rounded and clamped to a kept index: 2.6 with three starts rounds to 3 and gives index 2.
  const auto index = static_cast<std::size_t>(
      std::clamp(std::llround(number), 0LL, static_cast<long long>(starts_.size() - 1)));
  return starts_[index];
}

}  // namespace vyn::logs
