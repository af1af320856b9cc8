/*
 * Derives a vertex layout from the letters of a format name and unpacks the compact values stored
 * in vertices. parse_vertex_format scans the name from left to right, giving each recognised group
 * the next free byte offset; the final offset is the stride. The decoders below it are independent
 * functions for half floats, packed texture coordinates and packed directions.
 */
#include "dovuzeruro/models/vertex_format.hpp"

#include "krev_core/utf8.hpp"

#include <algorithm>
#include <bit>
#include <initializer_list>

namespace dovuzeruro::models {
namespace {

// The name's characters, so that a letter is never matched inside a multi-byte character.
std::vector<char32_t> characters_of(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t pos = 0; pos < text.size();) {
    const auto unit = krev_core::decode_utf8(text, pos);
    out.push_back(unit.code_point);
    pos += unit.length;
  }
  return out;
}

}  // namespace

const VertexAttribute* VertexFormat::find(AttributeKind kind) const {
  // The first match wins when a kind occurs twice. The pointer refers into attributes and is
  // invalid once that vector reallocates.
  const auto it = std::ranges::find(attributes, kind, &VertexAttribute::kind);
  return it == attributes.end() ? nullptr : &*it;
}

VertexFormat parse_vertex_format(std::string_view name) {
  if (const auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  const auto chars = characters_of(name);

  VertexFormat format;
  std::uint64_t offset = 0;
  bool has_texcoord = false;
  std::size_t i = 0;
  const auto next_is = [&](char32_t c) { return i < chars.size() && chars[i] == c; };
  const auto take = [&](char32_t c) { return next_is(c) ? (++i, true) : false; };
  // Appends the row's attributes 4 bytes apart and moves past the row's size.
  const auto append = [&](std::initializer_list<AttributeKind> kinds, std::uint64_t size) {
    std::uint64_t at = offset;
    for (const auto kind : kinds) {
      format.attributes.push_back({at, kind, encoding_of(kind)});
      at += 4;
    }
    offset += size;
  };

  // Example: "xyznuvtb" puts the position at 0, normal at 12, first texture coordinate at 16,
  // tangent at 20 and binormal at 24, with a stride of 28. Characters without a case are skipped
  // and take no space.
  while (i < chars.size()) {
    switch (chars[i++]) {
      case U'x':
        take(U'y');
        take(U'z');
        append({AttributeKind::Position}, 12);
        break;
      case U'n': append({AttributeKind::Normal}, 4); break;
      case U't':
        if (take(U'b')) {
          append({AttributeKind::Tangent, AttributeKind::Binormal}, 8);
        } else if (i < chars.size()) {
          // So in "tn" the n adds no normal.
          ++i;  // t swallows the character after it
        }
        break;
      case U'u':
        take(U'v');
        if (take(U'2')) {
          append({AttributeKind::TexCoord0, AttributeKind::TexCoord1}, 8);
        } else {
          // A second plain uv becomes TexCoord1, and so does a third.
          append({has_texcoord ? AttributeKind::TexCoord1 : AttributeKind::TexCoord0}, 4);
        }
        has_texcoord = true;
        break;
      case U'i':
        if (take(U'i')) {
          // The third i and both w are optional: "ii" and "iiiww" give the same 8 bytes, indices
          // first and weights 4 bytes later.
          take(U'i');
          if (take(U'w')) take(U'w');
          append({AttributeKind::BoneIndices, AttributeKind::BoneWeights}, 8);
        } else {
          append({AttributeKind::BoneIndices}, 4);
        }
        break;
      case U'r': append({AttributeKind::AuxBytes}, 4); break;
      // Consumes the i, which would otherwise add bone indices.
      case U'o': take(U'i'); break;
      case U'p': take(U'c'); break;
      default: break;
    }
  }
  format.stride = offset;
  return format;
}

float half_to_float(std::uint16_t half) {
  const std::uint32_t sign = static_cast<std::uint32_t>(half & 0x8000U) << 16;
  const std::uint32_t exponent = (half >> 10) & 0x1FU;
  std::uint32_t mantissa = half & 0x3FFU;
  std::uint32_t bits = 0;
  if (exponent == 0x1F) {
    bits = sign | 0x7F800000U | (mantissa << 13);  // infinity, or NaN with its payload
  } else if (exponent != 0) {
    // Rebiases the exponent from 15 to 127, hence 112, and widens the mantissa from 10 to 23 bits:
    // 0x3C00 has exponent 15, becomes 127 and yields 1.0.
    bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
  } else if (mantissa != 0) {
    // Subnormal: normalise, every half subnormal is a normal f32.
    std::uint32_t e = 113;
    // Shifts until the implicit leading bit is set: 0x0001 takes ten shifts, leaving e at 103,
    // which is 2^-24.
    while ((mantissa & 0x400U) == 0) {
      mantissa <<= 1;
      --e;
    }
    bits = sign | (e << 23) | ((mantissa & 0x3FFU) << 13);
  } else {
    bits = sign;
  }
  return std::bit_cast<float>(bits);
}

std::array<float, 2> decode_packed_uv(std::uint32_t value) {
  // The low half comes first, and both are shifted by 0.5: 0x3800BC00 holds -1.0 and 0.5 and
  // decodes to -0.5 and 1.0.
  return {half_to_float(static_cast<std::uint16_t>(value & 0xFFFFU)) + 0.5F,
          half_to_float(static_cast<std::uint16_t>(value >> 16)) + 0.5F};
}

std::array<float, 3> decode_packed_direction(std::span<const std::uint8_t, 4> bytes) {
  // Signed bytes: 0x7F gives 1.0 and 0x81 gives -1.0, while 0x80 falls slightly below -1. The
  // fourth byte is ignored and the result is not normalised.
  const auto component = [](std::uint8_t b) { return static_cast<float>(static_cast<std::int8_t>(b)) / 127.0F; };
  return {component(bytes[0]), component(bytes[1]), component(bytes[2])};
}

}  // namespace dovuzeruro::models
