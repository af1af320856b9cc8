#pragma once
// Reading steps shared by the readers of the game's binary formats: packed strings and matrices.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

namespace dovuzeruro::data {

// Sixteen floats in stored order: a column-major 4x4 matrix with the translation in elements 12 to 14.
using Mat4 = std::array<float, 16>;

struct ParseError {
  enum class Kind { ParserFailure, PackedStringOutOfBounds };
  Kind kind = Kind::ParserFailure;
  std::uint64_t offset = 0;
  std::uint64_t needed = 0, available = 0;  // PackedStringOutOfBounds
  std::string detail;                       // ParserFailure

  std::string to_string() const;
};

// A packed string at `offset`: u32 size (terminating zero included), 4 unread bytes, u64 offset of
// the text counted from the packed string's own position. Invalid UTF-8 is replaced, not refused.
[[nodiscard]] std::expected<std::string, ParseError> read_packed_string(std::span<const std::uint8_t> bytes,
                                                                        std::uint64_t offset);

// Sixteen little-endian floats at `offset`; nothing when fewer than 64 bytes remain there.
std::optional<Mat4> read_matrix4(std::span<const std::uint8_t> bytes, std::uint64_t offset);

}  // namespace dovuzeruro::data
