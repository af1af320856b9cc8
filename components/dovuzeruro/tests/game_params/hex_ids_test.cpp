/*
 * Checks that ids print as zero-padded hex and that lists of them become quoted, indented arrays.
 */
#include "dovuzeruro/game_params/hex_ids.hpp"

#include <gtest/gtest.h>

namespace dovuzeruro::game_params {
namespace {

TEST(HexIds, WriteSixteenDigitsAndIndentedLists) {
  EXPECT_EQ(hex_id_text(0), "0x0000000000000000");
  EXPECT_EQ(hex_id_text(4096), "0x0000000000001000");
  EXPECT_EQ(hex_id_text(~std::uint64_t{0}), "0xffffffffffffffff");
  EXPECT_EQ(serialize_hex_ids({}, 1), "[]");
  // At level 1, items sit four spaces in and the closing bracket two.
  EXPECT_EQ(serialize_hex_ids({1, 2}, 1), "[\n    \"0x0000000000000001\",\n    \"0x0000000000000002\"\n  ]");
}

}  // namespace
}  // namespace dovuzeruro::game_params
