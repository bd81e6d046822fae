#include "tools/secret_scrubber.h"

#include <algorithm>
#include <set>
#include <utility>

#include "platform/agent_codec.h"
#include "platform/text_codec.h"
#include "platform/utf8.h"
#include "service/text.h"
#include "tools/command.h"

namespace vyn::tools {
namespace {

constexpr std::size_t min_scrubbed_characters = 4;

std::size_t characters_in(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); ++count) {
    const std::size_t length = platform::utf8::sequence_length(text, pos);
    pos += length == 0 ? 1 : length;
  }
  return count;
}

// Blanks around text left out: white space as the settings know it, or for bytes that are no
// UTF-8, ASCII's.
std::string_view stripped(std::string_view text) {
  if (!platform::utf8::find_invalid(text)) return service::text::strip(text);
  const std::size_t first = text.find_first_not_of(" \t\f\v\r\n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\f\v\r\n") + 1 - first);
}

// The secret and each of its lines, blanks around them left out.
std::vector<std::string_view> pieces_of(std::string_view secret) {
  std::vector<std::string_view> pieces{stripped(secret)};
  if (secret.find_first_of("\r\n") == std::string_view::npos) return pieces;
  for (std::size_t start = 0; start <= secret.size();) {
    const std::size_t end = std::min(secret.find_first_of("\r\n", start), secret.size());
    pieces.push_back(stripped(secret.substr(start, end - start)));
    start = end + 1;
  }
  return pieces;
}

}  // namespace

SecretScrubber::SecretScrubber(const std::vector<std::string>& secrets) {
  build(needles_of(secrets));
}

std::vector<std::string> SecretScrubber::needles_of(const std::vector<std::string>& secrets) {
  std::vector<unsigned> code_pages = platform::agent_codec::code_pages();
  code_pages.push_back(platform::system_code_page());
  std::set<std::string> seen;
  std::vector<std::string> needles;
  const auto add = [&](std::string bytes) {
    if (seen.insert(bytes).second) needles.push_back(std::move(bytes));
  };
  for (const std::string& secret : secrets) {
    for (const std::string_view piece : pieces_of(secret)) {
      if (characters_in(piece) < min_scrubbed_characters) continue;
      add(std::string(piece));
      for (const unsigned code_page : code_pages) {
        if (auto encoded = platform::encode_text_in_code_page(piece, code_page)) {
          add(std::move(*encoded));
        }
      }
    }
  }
  return needles;
}

void SecretScrubber::build(const std::vector<std::string>& needles) {
  needle_count_ = needles.size();
  if (needles.empty()) return;
  for (const std::string& needle : needles) {
    for (const char byte : needle) {
      std::uint8_t& cls = classes_[static_cast<unsigned char>(byte)];
      if (cls == 0) cls = static_cast<std::uint8_t>(class_count_++);
    }
  }
  // Rows of a power of two: a row's state is found by a shift.
  while ((std::size_t{1} << row_shift_) < class_count_) ++row_shift_;
  const std::size_t width = std::size_t{1} << row_shift_;
  constexpr std::uint32_t absent = UINT32_MAX;

  // The trie of the needles, in the table the automaton becomes.
  std::vector<std::uint32_t> next(width, absent);
  longest_.assign(1, 0);
  for (const std::string& needle : needles) {
    std::uint32_t state = 0;
    for (const char byte : needle) {
      std::uint32_t& child = next[state * width + classes_[static_cast<unsigned char>(byte)]];
      if (child == absent) {
        child = static_cast<std::uint32_t>(longest_.size());
        longest_.push_back(0);
        next.resize(next.size() + width, absent);
      }
      state = next[state * width + classes_[static_cast<unsigned char>(byte)]];
    }
    longest_[state] = static_cast<std::uint32_t>(needle.size());
    longest_needle_ = std::max(longest_needle_, needle.size());
  }

  // Breadth first: each state's failure is complete before its children's are found.
  std::vector<std::uint32_t> failure(longest_.size(), 0);
  std::vector<std::uint32_t> queue;
  for (std::size_t c = 0; c < width; ++c) {
    std::uint32_t& child = next[c];
    if (child == absent) {
      child = 0;
    } else {
      queue.push_back(child);
    }
  }
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const std::uint32_t state = queue[head];
    const std::uint32_t fallback = failure[state];
    longest_[state] = std::max(longest_[state], longest_[fallback]);
    for (std::size_t c = 0; c < width; ++c) {
      std::uint32_t& child = next[state * width + c];
      if (child == absent) {
        child = next[fallback * width + c];
      } else {
        failure[child] = next[fallback * width + c];
        queue.push_back(child);
      }
    }
  }

  // Each transition holds the target's row, shifted, and whether a needle ends there.
  next_.resize(next.size());
  for (std::size_t i = 0; i < next.size(); ++i) {
    next_[i] =
        static_cast<std::uint32_t>(next[i] * width) << 1 | (longest_[next[i]] != 0 ? 1U : 0U);
  }
}

std::string SecretScrubber::scrub(std::string_view text) const {
  if (needle_count_ == 0) return std::string(text);
  constexpr std::string_view mask = masked_secret;
  struct Span {
    std::size_t start;
    std::size_t end;  // exclusive
  };
  std::string out;
  std::size_t done = 0;  // the text before this is in `out`
  // Matches not written yet, disjoint and in order; those before `first` are written. A match
  // is written once no later one can reach back to it: one that ends `longest_needle_` bytes
  // before the text read so far.
  std::vector<Span> open;
  std::size_t first = 0;
  const auto write_until = [&](std::size_t end) {
    for (; first < open.size() && open[first].end <= end; ++first) {
      if (out.empty()) out.reserve(text.size() + text.size() / 2);  // 4 bytes at least become 8
      out.append(text.substr(done, open[first].start - done));
      out.append(mask);
      done = open[first].end;
    }
    if (first == open.size()) {
      open.clear();
      first = 0;
    }
  };

  std::uint32_t row = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::uint32_t step = next_[row + classes_[static_cast<unsigned char>(text[i])]];
    row = step >> 1;
    if ((step & 1U) == 0) continue;
    Span span{i + 1 - longest_[row >> row_shift_], i + 1};
    while (open.size() > first && open.back().end > span.start) {
      span.start = std::min(span.start, open.back().start);
      open.pop_back();
    }
    open.push_back(span);
    if (i + 1 >= longest_needle_) write_until(i + 1 - longest_needle_);
  }
  write_until(text.size());
  if (done == 0 && out.empty()) return std::string(text);
  out.append(text.substr(done));
  return out;
}

std::string scrub_secrets(std::string_view text, const std::vector<std::string>& secrets) {
  return SecretScrubber(secrets).scrub(text);
}

}  // namespace vyn::tools
