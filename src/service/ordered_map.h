#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vyn::service {
namespace detail {

// A hash folded to the 32 bits the index keeps. A 64-bit hash has its high half mixed in, so that
// no bits are lost; a 32-bit one (size_t on 32-bit Windows) is kept as it is.
template <std::unsigned_integral Hash>
constexpr std::uint32_t fold_hash(Hash hash) {
  if constexpr (sizeof(Hash) > sizeof(std::uint32_t)) {
    return static_cast<std::uint32_t>(hash ^ (hash >> 32));
  } else {
    return static_cast<std::uint32_t>(hash);
  }
}

}  // namespace detail

// A map from text to V that keeps the order in which keys were first added. Replacing a value
// keeps its place. A few entries (a section's keys) are searched in order, which costs no
// allocation; past that, a hash index makes lookups constant time (the sections of a large file).
template <typename V>
class OrderedMap {
 public:
  using Entry = std::pair<std::string, V>;

  V* find(std::string_view key) {
    const std::size_t at = position(key);
    return at == npos ? nullptr : &entries_[at].second;
  }
  const V* find(std::string_view key) const {
    const std::size_t at = position(key);
    return at == npos ? nullptr : &entries_[at].second;
  }
  bool contains(std::string_view key) const { return position(key) != npos; }

  // The value under `key`, added at the end with `value` when absent.
  V& insert(std::string_view key, V value = V()) {
    if (V* existing = find(key)) return *existing;
    return append(key, std::move(value));
  }
  // Adds `key` at the end with `value`, or gives nothing when it is there already.
  V* insert_new(std::string_view key, V value = V()) {
    if (contains(key)) return nullptr;
    return &append(key, std::move(value));
  }
  void assign(std::string_view key, V value) { insert(key) = std::move(value); }

  bool erase(std::string_view key) {
    const std::size_t at = position(key);
    if (at == npos) return false;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
    rebuild_index();
    return true;
  }
  void clear() {
    entries_.clear();
    slots_.clear();
  }
  // Room for `count` entries, and an index that takes them without growing.
  void reserve(std::size_t count) {
    entries_.reserve(count);
    if (count > linear_limit && count * 2 > slots_.size()) rebuild_index(count);
  }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  auto begin() const { return entries_.cbegin(); }
  auto end() const { return entries_.cend(); }

  friend bool operator==(const OrderedMap& a, const OrderedMap& b) {
    return a.entries_ == b.entries_;
  }

 private:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  // Up to this many entries a search in order beats hashing.
  static constexpr std::size_t linear_limit = 16;

  // One place of the open-addressed index: the entry's position plus one (0 marks a free
  // place) and its key's hash, which spares rehashing keys and most comparisons of unequal ones.
  struct Slot {
    std::uint32_t position_plus_one = 0;
    std::uint32_t hash = 0;
  };

  static std::uint32_t hash_of(std::string_view key) {
    return detail::fold_hash(std::hash<std::string_view>()(key));
  }

  std::size_t position(std::string_view key) const {
    if (slots_.empty()) {
      for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].first == key) return i;
      }
      return npos;
    }
    const std::uint32_t hash = hash_of(key);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      const Slot& slot = slots_[at];
      if (slot.position_plus_one == 0) return npos;
      if (slot.hash == hash && entries_[slot.position_plus_one - 1].first == key) {
        return slot.position_plus_one - 1;
      }
    }
  }

  V& append(std::string_view key, V value) {
    // A section holds a handful of keys: room for that many at once spares the first regrowths.
    if (entries_.empty()) entries_.reserve(8);
    entries_.emplace_back(std::string(key), std::move(value));
    if (!slots_.empty() || entries_.size() > linear_limit) {
      // Kept at most half full, so that a search ends after a probe or two.
      if (entries_.size() * 2 > slots_.size()) {
        rebuild_index(entries_.size() * 2);
      } else {
        place(hash_of(key), entries_.size() - 1);
      }
    }
    return entries_.back().second;
  }

  void place(std::uint32_t hash, std::size_t position) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = hash & mask;
    while (slots_[at].position_plus_one != 0) at = (at + 1) & mask;
    slots_[at] = {static_cast<std::uint32_t>(position + 1), hash};
  }

  // Indexes the entries anew, with room for `room` of them; none when few enough to search.
  void rebuild_index(std::size_t room = 0) {
    slots_.clear();
    const std::size_t wanted = std::max(room, entries_.size());
    if (wanted <= linear_limit) return;
    std::size_t capacity = 64;
    while (capacity < wanted * 2) capacity *= 2;
    slots_.resize(capacity);
    for (std::size_t i = 0; i < entries_.size(); ++i) place(hash_of(entries_[i].first), i);
  }

  std::vector<Entry> entries_;
  std::vector<Slot> slots_;
};

}  // namespace vyn::service
