/*
 * Checks a packed string reader and a matrix reader, which take a byte buffer and an offset. The
 * input is built by hand, its numbers written through put(). Good input is compared by value, and
 * bad input must come back as an error result.
 */
#include "dovuzeruro/data/parser_utils.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace dovuzeruro::data;
using Bytes = std::vector<std::uint8_t>;

// Writes the low `width` bytes, lowest first: put(b, 0, 0x0102, 2) stores 02 01. It never grows
// `b`, which must already hold at + width bytes.
void put(Bytes& b, std::size_t at, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) b[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A packed string at 0 whose text lies at `text_at` (counted from the packed string).
Bytes packed(std::uint32_t size, std::uint64_t text_at, const std::string& text) {
  Bytes b(16 + text.size(), 0);
  put(b, 0, size, 4);
  put(b, 8, text_at, 8);
  std::memcpy(b.data() + 16, text.data(), text.size());
  return b;
}

TEST(ReadPackedString, ReadsTextsAndNamesWhereTheyFail) {
  EXPECT_EQ(read_packed_string(packed(5, 16, std::string("abcd\0", 5)), 0).value(), "abcd");  // one zero dropped
  EXPECT_EQ(read_packed_string(packed(4, 16, "abcd"), 0).value(), "abcd");
  EXPECT_EQ(read_packed_string(packed(0, 9999, ""), 0).value(), "");
  EXPECT_EQ(read_packed_string(packed(2, 16,
                                      "\xff"
                                      "a"),
                               0)
                .value(),
            "\xEF\xBF\xBD"
            "a");

  // The text starts at 16 and claims 5 bytes, so it needs 21 (0x15), but the buffer ends at 16 + 4
  // = 20 (0x14).
  EXPECT_EQ(read_packed_string(packed(5, 16, "abcd"), 0).error().to_string(),
            "packed string at 0x10 extends beyond file (need 0x15, have 0x14)");
  const auto wrapping = read_packed_string(packed(4, ~std::uint64_t{0} - 8, "abcd"), 0);
  ASSERT_FALSE(wrapping);  // a sum that wraps must not pass the bounds test
  EXPECT_EQ(wrapping.error().kind, ParseError::Kind::PackedStringOutOfBounds);
  const auto short_input = read_packed_string(Bytes(20, 0), 8);
  ASSERT_FALSE(short_input);
  EXPECT_EQ(short_input.error().kind, ParseError::Kind::ParserFailure);
  EXPECT_TRUE(short_input.error().to_string().starts_with("at 0x8: ")) << short_input.error().to_string();
}

TEST(ReadMatrix4, ReadsSixteenFloatsInColumnOrder) {
  Bytes b(68, 0);
  for (int k = 0; k < 16; ++k) {
    const float v = static_cast<float>(k) + 0.5f;
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    put(b, 4 + 4 * k, bits, 4);
  }
  const auto m = read_matrix4(b, 4);
  ASSERT_TRUE(m);
  EXPECT_EQ((*m)[0], 0.5f);
  EXPECT_EQ((*m)[12], 12.5f);  // translation x
  // From 5 only 63 bytes remain, one short of sixteen 4-byte floats.
  EXPECT_FALSE(read_matrix4(b, 5));
  // Adding 64 to this offset wraps to 63, which would seem to fit in 68 bytes.
  EXPECT_FALSE(read_matrix4(b, ~std::uint64_t{0}));
}

}  // namespace
