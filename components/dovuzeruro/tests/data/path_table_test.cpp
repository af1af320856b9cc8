#include "dovuzeruro/data/path_table.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using dovuzeruro::data::PathTable;

TEST(PathTable, PushesAndGetsPathsWithOffsetsFromZero) {
  PathTable table;
  EXPECT_EQ(std::vector<std::uint32_t>(table.starts().begin(), table.starts().end()), std::vector<std::uint32_t>{0});
  EXPECT_EQ(table.push("a"), 0u);
  EXPECT_EQ(table.push("bc"), 1u);
  EXPECT_EQ(table.push(""), 2u);
  EXPECT_EQ(table.get(1), "bc");
  EXPECT_EQ(table.get(2), "");
  EXPECT_EQ(table.size(), 3u);
  EXPECT_DEATH(table.get(3), "path id out of range");
}

// A child's text is copied from its parent's inside the same buffer, also when appending it moves the buffer.
TEST(PathTable, PushesAChildBelowItsParentWhileTheTextGrows) {
  PathTable table;
  ASSERT_EQ(table.push(""), 0u);
  std::uint32_t parent = 0;
  std::string expected;
  for (int depth = 0; depth < 200; ++depth) {
    const std::string name = "dir" + std::to_string(depth);
    parent = table.push_child(parent, name);
    expected += "/" + name;
    ASSERT_EQ(table.get(parent), expected);
  }
  EXPECT_EQ(table.get(table.push_child(1, "x")), "/dir0/x");
  EXPECT_EQ(table.get(table.push_child(0, "")), "/");
  EXPECT_EQ(table.get(199), expected.substr(0, expected.rfind('/')));
}

// Texts are copied in steps of several sizes; every length up to past the largest step must come out whole.
TEST(PathTable, PushesChildrenOfEveryShortLength) {
  PathTable table;
  std::vector<std::string> expected;
  for (std::size_t parent_length = 0; parent_length <= 40; ++parent_length) {
    std::string parent_text;
    for (std::size_t i = 0; i < parent_length; ++i) parent_text += static_cast<char>('a' + i % 26);
    const auto parent = table.push(parent_text);
    expected.push_back(parent_text);
    for (std::size_t name_length = 0; name_length <= 40; ++name_length) {
      std::string name;
      for (std::size_t i = 0; i < name_length; ++i) name += static_cast<char>('A' + (i + parent_length) % 26);
      table.push_child(parent, name);
      expected.push_back(parent_text + "/" + name);
    }
  }
  ASSERT_EQ(table.size(), expected.size());
  for (std::uint32_t id = 0; id < table.size(); ++id) ASSERT_EQ(table.get(id), expected[id]) << id;
}

// A copy owns its texts: growing it leaves the original alone; a moved-from table is empty and usable.
TEST(PathTable, CopiesAndMovesKeepTheirOwnTexts) {
  PathTable table;
  table.push("");
  table.push_child(0, "gui");
  PathTable copy = table;
  copy.push_child(1, "a.png");
  EXPECT_EQ(table.size(), 2u);
  EXPECT_EQ(copy.get(2), "/gui/a.png");
  EXPECT_NE(copy.bytes().data(), table.bytes().data());
  copy = table;
  EXPECT_EQ(copy.size(), 2u);
  EXPECT_EQ(copy.get(1), "/gui");

  PathTable moved = std::move(copy);
  EXPECT_EQ(moved.get(1), "/gui");
  EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): the moved-from state is what is checked
  EXPECT_EQ(copy.push("x"), 0u);
  EXPECT_EQ(copy.get(0), "x");
}

TEST(PathTable, ReservedRoomIsNotRegrownAndShrinkKeepsContents) {
  auto empty = PathTable::with_capacity(0, 0);
  EXPECT_EQ(empty.starts_capacity(), 1u);
  EXPECT_EQ(empty.bytes_capacity(), 0u);

  auto table = PathTable::with_capacity(3, 10);
  const auto* starts_before = table.starts().data();
  table.push("abc");
  table.push("defg");
  table.push("hij");
  const auto* bytes_before = table.bytes().data();
  EXPECT_EQ(table.starts().data(), starts_before);
  EXPECT_EQ(std::vector<std::uint32_t>(table.starts().begin(), table.starts().end()),
            (std::vector<std::uint32_t>{0, 3, 7, 10}));
  table.shrink_to_fit();  // already exactly full: nothing moves
  EXPECT_EQ(table.bytes().data(), bytes_before);
  EXPECT_EQ(table.get(1), "defg");

  auto spare = PathTable::with_capacity(100, 1000);
  spare.shrink_to_fit();
  EXPECT_EQ(spare.starts_capacity(), 1u);
  EXPECT_EQ(spare.bytes_capacity(), 0u);
}

TEST(PathTable, RefusesUnrepresentableSizes) {
  EXPECT_DEATH(PathTable::with_capacity((std::size_t{1} << 61) - 1, 0), "capacity overflow");
  // (paths + 1) * 4 wraps to 0 here; it must still be refused, not reserved.
  EXPECT_DEATH(PathTable::with_capacity((std::size_t{1} << 62) - 1, 0), "capacity overflow");
  PathTable table;
  EXPECT_TRUE(table.fits_more(10, 10));
  EXPECT_FALSE(table.fits_more(std::size_t{1} << 32, 0));
  EXPECT_FALSE(table.fits_more(1, std::size_t{1} << 32));
}

}  // namespace
