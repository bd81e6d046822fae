#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vyn::remote {

enum class PickleKind {
  none,
  boolean,
  integer,      // fits in int64
  big_integer,  // a wider int; its two's-complement little-endian bytes are kept
  floating,
  text,  // str, as the UTF-8 bytes the peer sent (not validated)
  bytes,
  tuple,
  list,
  dict,  // items hold key, value, key, value, ...; also what a known dict class made
  set,
  frozenset,
  global,  // a class or function named by module and name; never imported
  object,  // what REDUCE/NEWOBJ of a global made: module, name, args and state, inert
};

const char* to_string(PickleKind kind);

class Pickle;

// A view of one value inside a decoded Pickle; valid while that Pickle lives.
class PickleValue {
 public:
  PickleValue(const Pickle& pickle, std::uint32_t index) : pickle_(&pickle), index_(index) {}

  PickleKind kind() const;
  bool is(PickleKind kind) const { return this->kind() == kind; }
  bool as_bool() const;
  std::int64_t as_int() const;
  // An int or a float as a double; nothing for anything else (an int beyond 64 bits too).
  std::optional<double> as_number() const;
  // str or bytes content, a big int's two's-complement bytes; for a global or object, the
  // module.
  std::string_view text() const;
  // For a global or object, the name.
  std::string_view name() const;
  // Tuples, lists, sets: the items; dicts: keys and values alternating; objects: args, state.
  std::size_t size() const;
  PickleValue item(std::size_t i) const;
  // The value of a dict under a str key (the last such entry wins, as in Python).
  std::optional<PickleValue> find(std::string_view key) const;
  // A global, an object made from one, or a dict made by a dict class, named module.name.
  bool is_instance_of(std::string_view module, std::string_view name) const;

  // Short text for messages: a str itself, a number, a kind name otherwise; never recursive.
  std::string describe() const;

 private:
  const Pickle* pickle_;
  std::uint32_t index_;
};

// One decoded pickle. Every value lives in one arena and containers refer to their items by
// index, so shared and self-referencing containers need neither ownership graphs nor recursion.
// Strings are never copied: each is a slice of the received bytes, which the Pickle keeps, so
// a string recalled a thousand times from the memo costs its bytes once.
class Pickle {
 public:
  // A slice of the received bytes.
  struct Span {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
  };
  struct Node {
    PickleKind kind = PickleKind::none;
    std::int64_t integer = 0;
    double floating = 0;
    Span text;  // str/bytes content, big-int bytes, or a global's module
    Span name;  // a global's name
    std::vector<std::uint32_t> items;
    std::uint32_t depth = 0;  // nesting below this value when it was built
  };

  PickleValue root() const { return {*this, root_}; }
  const Node& node(std::uint32_t index) const { return nodes_.at(index); }
  std::string_view bytes(Span span) const {
    return std::string_view(data_).substr(span.offset, span.size);
  }

 private:
  friend class PickleDecoder;
  std::string data_;
  std::vector<Node> nodes_;
  std::uint32_t root_ = 0;
};

}  // namespace vyn::remote
