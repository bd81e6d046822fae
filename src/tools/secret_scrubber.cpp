#include "tools/secret_scrubber.h"

#include <algorithm>
#include <set>
#include <utility>

#include "platform/agent_codec.h"
#include "platform/text_codec.h"
#include "platform/utf8.h"
#include "service/connection_string.h"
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
      // A driver repeats a value as it was quoted for it, or misread or cut it short.
      for (const std::string& form : service::echoed_password_forms(piece)) {
        if (characters_in(form) < min_scrubbed_characters) continue;
        add(form);
        for (const unsigned code_page : code_pages) {
          if (auto encoded = platform::encode_text_in_code_page(form, code_page)) {
            add(std::move(*encoded));
          }
        }
      }
    }
  }
  return needles;
}

void SecretScrubber::build(std::vector<std::string> needles) {
  needle_count_ = needles.size();
  if (needles.empty()) return;
  // In byte order each node's children come into being in the order of their bytes, and a needle
  // shares with the trie no more than what it shares with the needle before it.
  std::sort(needles.begin(), needles.end(), [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
  });
  struct Edge {
    std::uint32_t parent;
    std::uint8_t byte;
  };
  std::vector<Edge> edges{{0, 0}};  // of each state but the root, from its parent
  longest_.assign(1, 0);
  std::vector<std::uint32_t> path{0};  // the states of the needle before
  std::string_view before;
  for (const std::string& needle : needles) {
    std::size_t shared = 0;
    while (shared < before.size() && shared < needle.size() && before[shared] == needle[shared]) {
      ++shared;
    }
    path.resize(shared + 1);
    for (std::size_t i = shared; i < needle.size(); ++i) {
      edges.push_back({path.back(), static_cast<std::uint8_t>(needle[i])});
      path.push_back(static_cast<std::uint32_t>(longest_.size()));
      longest_.push_back(0);
    }
    longest_[path.back()] = static_cast<std::uint32_t>(needle.size());
    longest_needle_ = std::max(longest_needle_, needle.size());
    before = needle;
  }

  // The children of each state side by side, in the order of their bytes.
  const std::size_t states = longest_.size();
  first_child_.assign(states + 1, 0);
  for (std::size_t state = 1; state < states; ++state) ++first_child_[edges[state].parent + 1];
  for (std::size_t state = 0; state < states; ++state)
    first_child_[state + 1] += first_child_[state];
  child_byte_.resize(states - 1);
  child_.resize(states - 1);
  std::vector<std::uint32_t> filled(first_child_.begin(), first_child_.end() - 1);
  for (std::size_t state = 1; state < states; ++state) {
    const std::uint32_t at = filled[edges[state].parent]++;
    child_byte_[at] = edges[state].byte;
    child_[at] = static_cast<std::uint32_t>(state);
  }
  for (std::uint32_t at = first_child_[0]; at < first_child_[1]; ++at) {
    from_root_[child_byte_[at]] = child_[at];
  }

  // Breadth first: a state's failure (the longest suffix of its bytes that is a state) is known
  // before its children's are looked for.
  failure_.assign(states, 0);
  std::vector<std::uint32_t> queue(child_.begin() + first_child_[0],
                                   child_.begin() + first_child_[1]);
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const std::uint32_t state = queue[head];
    for (std::uint32_t at = first_child_[state]; at < first_child_[state + 1]; ++at) {
      const std::uint32_t child = child_[at];
      failure_[child] = step(failure_[state], child_byte_[at]);
      longest_[child] = std::max(longest_[child], longest_[failure_[child]]);
      queue.push_back(child);
    }
  }
}

std::uint32_t SecretScrubber::child_of(std::uint32_t state, std::uint8_t byte) const {
  for (std::uint32_t at = first_child_[state]; at < first_child_[state + 1]; ++at) {
    if (child_byte_[at] >= byte) return child_byte_[at] == byte ? child_[at] : 0;
  }
  return 0;
}

std::uint32_t SecretScrubber::step(std::uint32_t state, std::uint8_t byte) const {
  while (state != 0) {
    if (const std::uint32_t child = child_of(state, byte); child != 0) return child;
    state = failure_[state];
  }
  return from_root_[byte];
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

  std::uint32_t state = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    state = step(state, static_cast<std::uint8_t>(text[i]));
    if (longest_[state] == 0) continue;
    Span span{i + 1 - longest_[state], i + 1};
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
