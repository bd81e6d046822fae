#include "service/ordered_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace vyn::service {
namespace {

std::vector<std::string> keys_of(const OrderedMap<int>& map) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : map) keys.push_back(key);
  return keys;
}

// Small maps are searched in order, large ones through the hash index: both must find every
// key, keep the order of first addition and survive erasing from the middle.
class OrderedMapOfSize : public testing::TestWithParam<int> {};

TEST_P(OrderedMapOfSize, FindsKeepsOrderAndErases) {
  const int size = GetParam();
  OrderedMap<int> map;
  std::vector<std::string> expected;
  for (int i = 0; i < size; ++i) {
    const std::string key = "key" + std::to_string(i);
    map.assign(key, i);
    expected.push_back(key);
  }
  for (int i = 0; i < size; ++i) map.assign("key" + std::to_string(i), i * 10);  // keeps places
  EXPECT_EQ(keys_of(map), expected);
  for (int i = 0; i < size; ++i) {
    const int* value = map.find("key" + std::to_string(i));
    ASSERT_NE(value, nullptr) << i;
    EXPECT_EQ(*value, i * 10);
  }
  EXPECT_FALSE(map.contains("key" + std::to_string(size)));
  if (size > 0) {
    EXPECT_EQ(map.insert_new("key0"), nullptr);
  }

  for (int i = 0; i < size; i += 3) {
    EXPECT_TRUE(map.erase("key" + std::to_string(i)));
    expected.erase(std::find(expected.begin(), expected.end(), "key" + std::to_string(i)));
  }
  EXPECT_FALSE(map.erase("key0"));
  EXPECT_EQ(keys_of(map), expected);
  for (const std::string& key : expected) EXPECT_TRUE(map.contains(key)) << key;
  map.assign("key0", -1);
  EXPECT_EQ(keys_of(map).back(), "key0");
  const int* added_again = map.find("key0");
  ASSERT_NE(added_again, nullptr);
  EXPECT_EQ(*added_again, -1);
}

INSTANTIATE_TEST_SUITE_P(Sizes, OrderedMapOfSize, testing::Values(0, 1, 16, 17, 18, 100, 5000));

// The index keeps 32 bits of a key's hash whatever the width of size_t: a 32-bit hash as it is,
// a 64-bit one with its high half mixed in, so that hashes differing only there stay apart.
TEST(OrderedMapHash, FoldsAHashOfEitherWidthTo32Bits) {
  static_assert(detail::fold_hash(std::uint32_t{0x89ABCDEF}) == 0x89ABCDEFU);
  EXPECT_EQ(detail::fold_hash(std::uint32_t{0xFFFFFFFF}), 0xFFFFFFFFU);
  EXPECT_EQ(detail::fold_hash(std::uint64_t{0x0000000100000002}), 3U);
  EXPECT_NE(detail::fold_hash(std::uint64_t{1} << 40), detail::fold_hash(std::uint64_t{1} << 41));
}

}  // namespace
}  // namespace vyn::service
