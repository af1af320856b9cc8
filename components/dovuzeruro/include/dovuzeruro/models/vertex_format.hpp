#pragma once
// The layout of one vertex of a geometry file's vertex block, spelled by its format name as a string of
// attribute letters ("xyznuvtb"), and how the bytes of each attribute encoding read.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace dovuzeruro::models {

enum class AttributeKind : std::uint8_t {
  Position,
  Normal,
  TexCoord0,
  TexCoord1,
  Tangent,
  Binormal,
  BoneIndices,
  BoneWeights,
  AuxBytes,  // the letter r; nothing reads it
};

enum class AttributeEncoding : std::uint8_t {
  Float3,           // three f32: x, y, z
  PackedDirection,  // three signed bytes over 127, the fourth unread
  HalfPair,         // two halves, each plus 0.5 (decode_packed_uv)
  Bytes4,           // four unsigned bytes
};

// Bytes of one attribute in a vertex.
[[nodiscard]] constexpr std::uint64_t encoding_size(AttributeEncoding encoding) {
  return encoding == AttributeEncoding::Float3 ? 12 : 4;
}

[[nodiscard]] constexpr AttributeEncoding encoding_of(AttributeKind kind) {
  switch (kind) {
    case AttributeKind::Position: return AttributeEncoding::Float3;
    case AttributeKind::Normal:
    case AttributeKind::Tangent:
    case AttributeKind::Binormal: return AttributeEncoding::PackedDirection;
    case AttributeKind::TexCoord0:
    case AttributeKind::TexCoord1: return AttributeEncoding::HalfPair;
    case AttributeKind::BoneIndices:
    case AttributeKind::BoneWeights:
    case AttributeKind::AuxBytes: return AttributeEncoding::Bytes4;
  }
  return AttributeEncoding::Bytes4;
}

struct VertexAttribute {
  std::uint64_t offset = 0;  // bytes from the start of the vertex
  AttributeKind kind = AttributeKind::Position;
  AttributeEncoding encoding = AttributeEncoding::Float3;
  friend bool operator==(const VertexAttribute&, const VertexAttribute&) = default;
};

struct VertexFormat {
  std::vector<VertexAttribute> attributes;  // in the order of the letters
  std::uint64_t stride = 0;                 // what the letters add up to; a block may store another stride

  // The first attribute of that kind, or null.
  [[nodiscard]] const VertexAttribute* find(AttributeKind kind) const;
  friend bool operator==(const VertexFormat&, const VertexFormat&) = default;
};

// The layout that the letters after the name's last "/" spell. Never fails: letters it does not know are
// skipped, and "o", "oi", "p" and "pc" add no bytes.
[[nodiscard]] VertexFormat parse_vertex_format(std::string_view name);

// An IEEE 754 half-precision value as f32, exactly (subnormals, infinities and NaN included).
[[nodiscard]] float half_to_float(std::uint16_t half);

// A HalfPair value: (low half + 0.5, high half + 0.5).
[[nodiscard]] std::array<float, 2> decode_packed_uv(std::uint32_t value);

// A PackedDirection: each of the first three bytes as a signed value over 127; the fourth is not read.
[[nodiscard]] std::array<float, 3> decode_packed_direction(std::span<const std::uint8_t, 4> bytes);

}  // namespace dovuzeruro::models
