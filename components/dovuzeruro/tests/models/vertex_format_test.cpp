/*
 * Checks how a format name is turned into a vertex layout and how packed vertex values become
 * floats. The letters after the last slash are read left to right, and each attribute found takes
 * the next offset, so the stride is the sum of their sizes. The conversion tests then cover half
 * floats over their whole range, texture coordinates packed as two halves, and directions packed
 * as signed bytes.
 */
#include "dovuzeruro/models/vertex_format.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

namespace {

using namespace dovuzeruro::models;
using enum AttributeKind;

// The attributes are compared in order, so a case fixes the sequence as well as the offsets.
struct Expected {
  std::string name;
  std::vector<std::pair<AttributeKind, std::uint64_t>> attributes;  // kind and offset, in letter order
  std::uint64_t stride;
};

// For xyznuvtb the position takes 12 bytes, then n, uv, t and b take 4 each, giving offsets 0, 12,
// 16, 20 and 24 and a stride of 28. A second uv, or a 2 after the first, becomes TexCoord1. A
// position needs its x: without one, y and z add nothing.
TEST(VertexFormat, LettersSpellTheAttributesAndTheirOffsets) {
  const Expected cases[] = {
      {"set/xyznuvtb", {{Position, 0}, {Normal, 12}, {TexCoord0, 16}, {Tangent, 20}, {Binormal, 24}}, 28},
      {"a/b/xyznuvtbiiwwpc",
       {{Position, 0},
        {Normal, 12},
        {TexCoord0, 16},
        {Tangent, 20},
        {Binormal, 24},
        {BoneIndices, 28},
        {BoneWeights, 32}},
       36},
      {"xyznuv2", {{Position, 0}, {Normal, 12}, {TexCoord0, 16}, {TexCoord1, 20}}, 24},
      {"xyzuvnuv", {{Position, 0}, {TexCoord0, 12}, {Normal, 16}, {TexCoord1, 20}}, 24},
      {"xyzu2", {{Position, 0}, {TexCoord0, 12}, {TexCoord1, 16}}, 20},
      {"xyzntx", {{Position, 0}, {Normal, 12}}, 16},                 // t swallows the x after it
      {"xtbt", {{Position, 0}, {Tangent, 12}, {Binormal, 16}}, 20},  // a final t alone adds nothing
      {"x", {{Position, 0}}, 12},
      {"xzn", {{Position, 0}, {Normal, 12}}, 16},  // y and z are each optional
      {"xyziiiww", {{Position, 0}, {BoneIndices, 12}, {BoneWeights, 16}}, 20},
      {"xyziw", {{Position, 0}, {BoneIndices, 12}}, 16},   // one i: indices only, w unknown on its own
      {"xyzoii", {{Position, 0}, {BoneIndices, 12}}, 16},  // o takes one i
      {"xyzrpcr", {{Position, 0}, {AuxBytes, 12}, {AuxBytes, 16}}, 20},
      {"Xyz?n", {{Normal, 0}}, 4},  // upper case and other characters are skipped
      {"x\u00e9n", {{Position, 0}, {Normal, 12}}, 16},
      {"xyzt\u00e9n", {{Position, 0}, {Normal, 12}}, 16},  // t swallows a whole two-byte character
      {"xyzn/", {}, 0},
      {"", {}, 0},
  };
  for (const auto& c : cases) {
    const auto format = parse_vertex_format(c.name);
    EXPECT_EQ(format.stride, c.stride) << c.name;
    // Fatal, because the loop below indexes both lists.
    ASSERT_EQ(format.attributes.size(), c.attributes.size()) << c.name;
    for (std::size_t i = 0; i < c.attributes.size(); ++i) {
      const auto& got = format.attributes[i];
      EXPECT_EQ(got.kind, c.attributes[i].first) << c.name << " attribute " << i;
      EXPECT_EQ(got.offset, c.attributes[i].second) << c.name << " attribute " << i;
      EXPECT_EQ(got.encoding, encoding_of(got.kind)) << c.name << " attribute " << i;
    }
  }
}

TEST(VertexFormat, EachKindHasItsEncodingAndSize) {
  const std::pair<AttributeKind, AttributeEncoding> kinds[] = {
      {Position, AttributeEncoding::Float3},         {Normal, AttributeEncoding::PackedDirection},
      {TexCoord0, AttributeEncoding::HalfPair},      {TexCoord1, AttributeEncoding::HalfPair},
      {Tangent, AttributeEncoding::PackedDirection}, {Binormal, AttributeEncoding::PackedDirection},
      {BoneIndices, AttributeEncoding::Bytes4},      {BoneWeights, AttributeEncoding::Bytes4},
      {AuxBytes, AttributeEncoding::Bytes4}};
  for (const auto& [kind, encoding] : kinds) EXPECT_EQ(encoding_of(kind), encoding) << static_cast<int>(kind);
  // The four bytes of the packed direction and of Bytes4 show in the offsets of the test above,
  // such as 12 to 16 for a normal and 28 to 32 for bone indices.
  EXPECT_EQ(encoding_size(AttributeEncoding::Float3), 12u);
  EXPECT_EQ(encoding_size(AttributeEncoding::HalfPair), 4u);

  const auto format = parse_vertex_format("xyznuv");
  ASSERT_NE(format.find(TexCoord0), nullptr);
  EXPECT_EQ(format.find(TexCoord0)->offset, 16u);
  // A kind the format lacks gives a null pointer, so callers must test before reading the offset.
  EXPECT_EQ(format.find(BoneIndices), nullptr);
}

// The counter is wider than 16 bits because a 16-bit one would wrap from 0xFFFF to 0 and never end
// the loop.
TEST(VertexFormat, HalvesConvertExactly) {
  // The compiler's own half type is the reference for every one of the 65536 values.
  for (std::uint32_t h = 0; h <= 0xFFFF; ++h) {
    const float expected = static_cast<float>(std::bit_cast<_Float16>(static_cast<std::uint16_t>(h)));
    const float got = half_to_float(static_cast<std::uint16_t>(h));
    // NaN is unequal to itself, so these values are compared by being NaN and by their sign; the
    // remaining bits are left open.
    if (std::isnan(expected)) {
      ASSERT_TRUE(std::isnan(got)) << std::hex << h;
      ASSERT_EQ(std::signbit(got), std::signbit(expected)) << std::hex << h;
    } else {
      // Comparing bits tells -0.0 from 0.0, which a float comparison would not.
      ASSERT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(expected)) << std::hex << h;
    }
  }
}

TEST(VertexFormat, PackedUvsAndDirectionsRead) {
  struct Uv {
    std::uint32_t value;
    float u, v;
  } uvs[] = {
      {0x00000000, 0.5F, 0.5F},
      {0x3C00BC00, -0.5F, 1.5F},            // low half -1.0, high half 1.0
      {0x00013800, 1.0F, 0.5F + 0x1p-24F},  // 0.5 and the smallest subnormal
      {0xFC007C00, INFINITY, -INFINITY},
  };
  for (const auto& c : uvs) {
    // The low half is u and the high half is v, and 0.5 is added to both. For 0x3C00BC00 that is
    // -1.0 + 0.5 = -0.5 and 1.0 + 0.5 = 1.5.
    const auto [u, v] = decode_packed_uv(c.value);
    EXPECT_EQ(u, c.u) << std::hex << c.value;
    EXPECT_EQ(v, c.v) << std::hex << c.value;
  }
  // Tested apart from the table because an equality check fails on NaN.
  EXPECT_TRUE(std::isnan(decode_packed_uv(0x00007E00)[0]));

  // Each of the first three bytes is a signed number divided by 127: 0x7F is 127 and gives 1, 0x81
  // is -127 and gives -1. The fourth byte has no effect.
  const std::uint8_t unit[4] = {0x7F, 0x81, 0x00, 0x55};
  EXPECT_EQ(decode_packed_direction(unit), (std::array<float, 3>{1.0F, -1.0F, 0.0F}));
  // 0x80 is -128 and gives about -1.008: the result is not clamped to -1.
  const std::uint8_t lowest[4] = {0x80, 0x01, 0xFF, 0x00};
  EXPECT_EQ(decode_packed_direction(lowest), (std::array<float, 3>{-128.0F / 127.0F, 1.0F / 127.0F, -1.0F / 127.0F}));
}

}  // namespace
