#include "dovuzeruro/rpc/property_map.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace dovuzeruro::rpc;
using Reference = std::map<std::string, ArgValue, std::less<>>;

// Short names over few letters, so that operations meet the same names often; the empty name, prefixes of
// one another and bytes above 0x7F (which sort after ASCII, as std::string orders them) among them.
std::string random_name(std::mt19937& rng) {
  static constexpr char kLetters[] = {'a', 'b', 'B', '_', static_cast<char>(0xC3)};
  std::string name;
  const auto length = std::uniform_int_distribution<int>(0, 3)(rng);
  for (int i = 0; i < length; ++i) name += kLetters[std::uniform_int_distribution<std::size_t>(0, 4)(rng)];
  return name;
}

::testing::AssertionResult same_entries(const PropertyMap& map, const Reference& reference) {
  if (map.size() != reference.size() || map.empty() != reference.empty()) {
    return ::testing::AssertionFailure() << "size " << map.size() << ", expected " << reference.size();
  }
  auto it = reference.begin();
  for (const auto& [name, value] : map) {
    if (name != it->first || !(value == it->second)) {
      return ::testing::AssertionFailure() << "entry \"" << name << "\" where \"" << it->first << "\" belongs";
    }
    ++it;
  }
  return ::testing::AssertionSuccess();
}

// Random operations of every kind on a map and on a std::map, with a fixed seed: each operation answers the
// same (inserted or not, the entry it points at, the count, a throw) and leaves the same entries in order.
TEST(PropertyMap, AnswersAndOrdersAsAStdMapOverRandomOperations) {
  std::mt19937 rng(20261229);
  PropertyMap map;
  Reference reference;
  for (std::uint32_t step = 0; step < 20000; ++step) {
    SCOPED_TRACE(step);
    const std::string name = random_name(rng);
    const ArgValue value{step};
    const int op = std::uniform_int_distribution<int>(0, 12)(rng);
    switch (op) {
      case 0: {
        auto [it, inserted] = map.try_emplace(name, value);
        auto [rit, rinserted] = reference.try_emplace(name, value);
        EXPECT_EQ(inserted, rinserted);
        EXPECT_EQ(it->first, rit->first);
        EXPECT_EQ(it->second, rit->second);
        break;
      }
      case 1: {
        auto [it, inserted] = map.emplace(name, value);
        auto [rit, rinserted] = reference.emplace(name, value);
        EXPECT_EQ(inserted, rinserted);
        EXPECT_EQ(it->second, rit->second);
        break;
      }
      case 2: {
        auto [it, inserted] = map.insert_or_assign(name, value);
        auto [rit, rinserted] = reference.insert_or_assign(name, value);
        EXPECT_EQ(inserted, rinserted);
        EXPECT_EQ(it->second, rit->second);
        break;
      }
      case 3:
        map[name] = value;
        reference[name] = value;
        break;
      case 4: {
        // Looked up by a view, as the readers do; a missing name reads as a default value and stays.
        EXPECT_EQ(map[std::string_view(name)], reference[name]);
        break;
      }
      case 5: {
        const std::pair<const std::string, ArgValue> entry{name, value};
        EXPECT_EQ(map.insert(entry).second, reference.insert(entry).second);
        break;
      }
      case 6: EXPECT_EQ(map.erase(std::string_view(name)), reference.erase(name)); break;
      case 7: {
        auto it = map.find(name);
        auto rit = reference.find(name);
        ASSERT_EQ(it == map.end(), rit == reference.end());
        if (it != map.end()) {
          EXPECT_EQ(it->first, rit->first);
          // Both point at the entry after the erased one.
          const auto next = map.erase(it);
          const auto rnext = reference.erase(rit);
          ASSERT_EQ(next == map.end(), rnext == reference.end());
          if (next != map.end()) {
            EXPECT_EQ(next->first, rnext->first);
          }
        }
        break;
      }
      case 8: {
        const PropertyMap& view = map;
        EXPECT_EQ(view.contains(name), reference.contains(name));
        EXPECT_EQ(view.count(name), reference.count(name));
        const auto it = view.lower_bound(name);
        const auto rit = reference.lower_bound(name);
        ASSERT_EQ(it == view.end(), rit == reference.end());
        if (it != view.end()) {
          EXPECT_EQ(it->first, rit->first);
        }
        break;
      }
      case 9: {
        if (reference.contains(name)) {
          EXPECT_EQ(map.at(name), reference.at(name));
          map.at(name) = value;
          reference.at(name) = value;
        } else {
          EXPECT_THROW((void)map.at(name), std::out_of_range);
        }
        break;
      }
      case 10: {
        // A range and a list, in any order and with repeated names: the first of a name counts.
        std::vector<std::pair<std::string, ArgValue>> entries;
        const auto n = std::uniform_int_distribution<int>(0, 6)(rng);
        for (int i = 0; i < n; ++i)
          entries.emplace_back(random_name(rng), ArgValue{step * 8 + static_cast<std::uint32_t>(i)});
        if (rng() % 2 == 0)
          std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.first < b.first; });
        map.insert(entries.begin(), entries.end());
        reference.insert(entries.begin(), entries.end());
        break;
      }
      case 11: {
        // Whole maps built from lists, compared and copied.
        const std::string other = random_name(rng);
        const PropertyMap built{{name, value}, {other, ArgValue{1.5f}}, {name, ArgValue{0.5}}};
        const Reference rbuilt{{name, value}, {other, ArgValue{1.5f}}, {name, ArgValue{0.5}}};
        EXPECT_TRUE(same_entries(built, rbuilt));
        EXPECT_EQ(built == map, rbuilt == reference);
        const PropertyMap copy = map;
        EXPECT_TRUE(copy == map);
        break;
      }
      case 12:
        if (rng() % 50 == 0) {
          map.clear();
          reference.clear();
        }
        break;
    }
    ASSERT_TRUE(same_entries(map, reference));
  }
}

TEST(PropertyMap, BuildsFromAListOfStdMapEntriesKeepingTheFirstOfAName) {
  const std::initializer_list<std::pair<const std::string, ArgValue>> entries = {
      {"teamId", ArgValue{std::int8_t{1}}},
      {"health", ArgValue{2.0f}},
      {"teamId", ArgValue{std::int8_t{2}}},
      {"", ArgValue{std::uint8_t{3}}},
  };
  EXPECT_TRUE(same_entries(PropertyMap(entries), Reference(entries)));
  EXPECT_TRUE(same_entries(PropertyMap(entries.begin(), entries.end()), Reference(entries)));
  // A braced map is a copy, not a list of one entry.
  const PropertyMap map(entries);
  const PropertyMap copy{map};
  EXPECT_TRUE(same_entries(copy, Reference(entries)));
}

// A reader's own fill: the map is empty while its entries are out, and holds what it hands back.
TEST(PropertyMap, HandsItsEntriesToAReaderAndTakesThemBackSorted) {
  PropertyMap map{{"b", ArgValue{1.0f}}, {"a", ArgValue{2.0f}}};
  auto entries = map.release();
  EXPECT_TRUE(map.empty());
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].first, "a");
  entries.emplace_back("c", ArgValue{3.0f});
  map.adopt_sorted(std::move(entries));
  EXPECT_TRUE(same_entries(map, Reference{{"a", ArgValue{2.0f}}, {"b", ArgValue{1.0f}}, {"c", ArgValue{3.0f}}}));
  EXPECT_EQ(map.at("c"), ArgValue{3.0f});
}

}  // namespace
