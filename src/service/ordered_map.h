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
// keeps its place. The entries are a vector in that order; an index from key to position finds
// them.
template <typename V>
class OrderedMap {
 public:
  using Entry = std::pair<std::string, V>;

  V* find(std::string_view key) {
    const auto at = index_.find(key);
    return at == index_.end() ? nullptr : &entries_[at->second].second;
  }
  const V* find(std::string_view key) const {
    const auto at = index_.find(key);
    return at == index_.end() ? nullptr : &entries_[at->second].second;
  }
  bool contains(std::string_view key) const { return index_.find(key) != index_.end(); }

  // The value under `key`, added at the end with `value` when absent.
  V& insert(std::string_view key, V value = V()) {
    if (V* existing = find(key)) return *existing;
    entries_.emplace_back(key, std::move(value));
    try {
      index_.emplace(entries_.back().first, entries_.size() - 1);
    } catch (...) {
      entries_.pop_back();  // an entry the index does not know would be found by nothing
      throw;
    }
    return entries_.back().second;
  }
  // Adds `key` at the end with `value`, or gives nothing when it is there already.
  V* insert_new(std::string_view key, V value = V()) {
    if (contains(key)) return nullptr;
    return &insert(key, std::move(value));
  }
  void assign(std::string_view key, V value) { insert(key) = std::move(value); }

  bool erase(std::string_view key) {
    const auto at = index_.find(key);
    if (at == index_.end()) return false;
    const std::size_t position = at->second;
    index_.erase(at);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(position));
    for (auto& [name, place] : index_) {
      if (place > position) --place;
    }
    return true;
  }
  void clear() {
    entries_.clear();
    index_.clear();
  }
  void reserve(std::size_t count) {
    entries_.reserve(count);
    index_.reserve(count);
  }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  auto begin() const { return entries_.cbegin(); }
  auto end() const { return entries_.cend(); }

  friend bool operator==(const OrderedMap& a, const OrderedMap& b) {
    return a.entries_ == b.entries_;
  }

 private:
  // Finds a std::string key from a string_view without making a string of it.
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const {
      return std::hash<std::string_view>()(key);
    }
  };

  std::vector<Entry> entries_;
  std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> index_;
};

}  // namespace vyn::service
