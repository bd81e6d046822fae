/*
 * Runs OrderedMap<int> through adding, reassigning, looking up, erasing every third key and adding
 * one back, at sizes from empty to 5000. After each step it checks that iteration gives the keys
 * in the order they were first added, and that find and contains agree.
 */
#include "service/ordered_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vyn::service {
namespace {

// The structured binding takes each element the map yields as a key and value pair; only the keys
// are kept, in iteration order.
std::vector<std::string> keys_of(const OrderedMap<int>& map) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : map) keys.push_back(key);
  return keys;
}

// Every key is found, the order of first addition kept, and erasing from the middle leaves the
// index pointing at the right entries.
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
    // insert_new gives null for a key already present.
    EXPECT_EQ(map.insert_new("key0"), nullptr);
  }

  for (int i = 0; i < size; i += 3) {
    EXPECT_TRUE(map.erase("key" + std::to_string(i)));
    expected.erase(std::find(expected.begin(), expected.end(), "key" + std::to_string(i)));
  }
  // key0 was erased in the loop above (i starts at 0), so erasing it again reports false.
  EXPECT_FALSE(map.erase("key0"));
  EXPECT_EQ(keys_of(map), expected);
  for (const std::string& key : expected) EXPECT_TRUE(map.contains(key)) << key;
  map.assign("key0", -1);
  // A key erased and then assigned again goes to the end, not back to its first place.
  EXPECT_EQ(keys_of(map).back(), "key0");
  const int* added_again = map.find("key0");
  ASSERT_NE(added_again, nullptr);
  EXPECT_EQ(*added_again, -1);
}

INSTANTIATE_TEST_SUITE_P(Sizes, OrderedMapOfSize, testing::Values(0, 1, 16, 17, 18, 100, 5000));

}  // namespace
}  // namespace vyn::service
