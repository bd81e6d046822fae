#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "remote/pickle_value.h"

namespace vyn::remote {

// Bounds that keep a hostile pickle from taking more than a little memory.
struct PickleLimits {
  std::size_t max_values = 100000;
  std::size_t max_stack = 10000;
  std::size_t max_marks = 1000;
  std::size_t max_memo = 100000;
  std::uint32_t max_depth = 100;
  // Everything the decoded values take beside the received bytes themselves (values, items):
  // memory stays a small multiple of what arrived, whatever the pickle recalls or repeats.
  std::size_t max_decoded_bytes = 8u << 20;
};

// Decodes pickle protocols 2 to 5 as far as plain data needs, with an explicit stack machine.
// Nothing is imported or called: a global stays a name and REDUCE/NEWOBJ/BUILD on it give an
// inert object value, except that the dict classes of `collections` (OrderedDict, defaultdict)
// give a dict, which is all they are as data. Any malformed input raises PickleError naming
// the byte offset.
class PickleDecoder {
 public:
  explicit PickleDecoder(PickleLimits limits = {}) : limits_(limits) {}
  Pickle decode(std::string_view data);

 private:
  using Index = std::uint32_t;

  [[noreturn]] void fail(const std::string& problem) const;
  std::string_view take(std::size_t count);
  std::uint64_t take_le(std::size_t count);
  std::string_view take_line();
  std::string_view take_sized(std::uint64_t size);
  Pickle::Span span_of(std::string_view bytes) const;
  void account(std::size_t bytes);

  Index add(Pickle::Node node);
  Index add_integer(std::int64_t value);
  Index add_long(std::string_view bytes);
  Index add_container(PickleKind kind, std::vector<Index> items);
  void push(Index index);
  Index pop();
  Index top();
  std::vector<Index> pop_to_mark();
  void append_items(Index target, const std::vector<Index>& items);
  void remember(std::uint64_t slot, Index index);
  Index recall(std::uint64_t slot);
  Index make_object(Index callable, Index args, const char* opcode);
  void build(Index target, Index state);
  void dispatch(std::uint8_t opcode);

  PickleLimits limits_;
  Pickle result_;
  std::string_view data_;
  std::size_t pos_ = 0;
  std::size_t opcode_pos_ = 0;
  std::vector<Index> stack_;
  std::vector<std::size_t> marks_;
  std::vector<Index> memo_;
  std::size_t decoded_bytes_ = 0;
  bool stopped_ = false;
};

// Convenience: one decode with the default limits.
Pickle decode_pickle(std::string_view data);

}  // namespace vyn::remote
