/*
 * Builds skeleton extender records by hand and checks that three parallel arrays, names, parents
 * and matrices, are read through offsets counted from the record's start. A header helper sets the
 * shared node count and the three offsets, and the tests fill in or misplace the arrays. The
 * refusals separate an offset beyond the data from an array that starts within bounds but does not
 * fit.
 */
#include "dovuzeruro/models/skeleton_extender.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

namespace {

using dovuzeruro::models::SkeletonExtender;
using Bytes = std::vector<std::uint8_t>;

// The buffer is not grown here, so the caller must have sized it to hold at + width bytes.
void put(Bytes& b, std::size_t at, std::uint64_t v, int width) {
  for (int i = 0; i < width; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A record of `count` nodes with its arrays at the given offsets, in `size` bytes of data.
Bytes record(std::uint16_t count, std::uint64_t names, std::uint64_t parents, std::uint64_t matrices,
             std::size_t size) {
  Bytes b(size, 0);
  put(b, 2, count, 2);
  put(b, 8, names, 8);
  put(b, 16, parents, 8);
  put(b, 24, matrices, 8);
  return b;
}

TEST(SkeletonExtender, ReadsTheParallelLists) {
  // Two nodes take 8 bytes of names at 32, 8 of parents at 40 and 128 of matrices at 48, which
  // ends exactly at 176.
  Bytes b = record(2, 32, 40, 48, 48 + 128);
  put(b, 32, 7, 4);
  put(b, 36, 9, 4);
  put(b, 40, 1, 4);
  put(b, 44, 2, 4);
  put(b, 48 + 14 * 4, std::bit_cast<std::uint32_t>(2.5F), 4);
  // The second matrix starts at 112, so its float 15 fills bytes 172 to 175, the last of the data.
  put(b, 48 + 64 + 15 * 4, std::bit_cast<std::uint32_t>(-1.0F), 4);
  const auto e = SkeletonExtender::parse(b);
  ASSERT_TRUE(e) << e.error().to_string();
  EXPECT_EQ(e->node_name_ids, (std::vector<std::uint32_t>{7, 9}));
  EXPECT_EQ(e->parent_name_ids, (std::vector<std::uint32_t>{1, 2}));
  ASSERT_EQ(e->matrices.size(), 2u);
  EXPECT_EQ(e->matrices[0][14], 2.5F);
  EXPECT_EQ(e->matrices[1][15], -1.0F);
}

TEST(SkeletonExtender, RefusesShortOrMisplacedData) {
  struct Case {
    const char* what;
    Bytes bytes;
    std::string expected;  // empty: parses to three empty lists
  } cases[] = {
      {"20 bytes", Bytes(20, 0), "data too short: need 32 bytes at offset 0x0, have 20"},
      {"no nodes, wild offsets", record(0, ~0ull, ~0ull, ~0ull, 32), ""},
      {"names at the end", record(1, 40, 32, 32, 40), "parse error: array at 0x28: "},
      {"names past the end", record(1, 41, 32, 32, 40), "array offset 0x29 is out of bounds (data length 0x28)"},
      {"parents past the end", record(1, 32, 1u << 20, 32, 40), "array offset 0x100000 is out of bounds"},
      {"short matrices", record(2, 32, 32, 40, 140), "parse error: array at 0x28: "},
      {"wrapping offset", record(1, 32, 32, ~0ull - 2, 100), "array offset 0xFFFFFFFFFFFFFFFD is out of bounds"},
  };
  // An offset equal to the length, 40 of 40, passes the bounds check and fails on reading, while
  // 41 is out of bounds. Two matrices at 40 would need 168 bytes, more than the 140 given. In the
  // wrapping case offset + 64 would come round to 61, inside the 100 bytes, so the offset has to
  // be checked before anything is added.
  for (const auto& c : cases) {
    const auto e = SkeletonExtender::parse(c.bytes);
    // With no nodes the offsets are not checked at all, however wild.
    if (c.expected.empty()) {
      ASSERT_TRUE(e) << c.what;
      EXPECT_TRUE(e->node_name_ids.empty() && e->parent_name_ids.empty() && e->matrices.empty()) << c.what;
      continue;
    }
    ASSERT_FALSE(e) << c.what;
    // Compares the start of the message, leaving the wording after it open.
    EXPECT_EQ(e.error().to_string().substr(0, c.expected.size()), c.expected) << c.what;
  }
}

}  // namespace
