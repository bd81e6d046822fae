#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vyn::service {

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
  // Adds `key` at the end with an empty value, or gives nothing when it is there already.
  V* insert_new(std::string_view key) {
    if (contains(key)) return nullptr;
    return &append(key, V());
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
    index_.clear();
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

  // Looks keys up by string_view without building a std::string each time.
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>()(key); }
  };

  std::size_t position(std::string_view key) const {
    if (entries_.size() <= linear_limit) {
      for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].first == key) return i;
      }
      return npos;
    }
    const auto it = index_.find(key);
    return it == index_.end() ? npos : it->second;
  }

  V& append(std::string_view key, V value) {
    // A section holds a handful of keys: room for that many at once spares the first regrowths.
    if (entries_.empty()) entries_.reserve(8);
    entries_.emplace_back(std::string(key), std::move(value));
    if (entries_.size() == linear_limit + 1) {
      rebuild_index();
    } else if (entries_.size() > linear_limit) {
      index_.emplace(entries_.back().first, entries_.size() - 1);
    }
    return entries_.back().second;
  }

  void rebuild_index() {
    index_.clear();
    if (entries_.size() <= linear_limit) return;
    for (std::size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].first, i);
  }

  std::vector<Entry> entries_;
  std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> index_;
};

}  // namespace vyn::service
