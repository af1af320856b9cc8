/*
 * Reads strings and matrices out of a byte buffer and words the errors. Bounds are tested before
 * the bytes are touched: read_packed_string answers a bad range with a ParseError, read_matrix4
 * with nullopt. ParseError::to_string turns the recorded offsets into text.
 */
#include "dovuzeruro/data/parser_utils.hpp"

#include "krev_core/utf8.hpp"
#include "le.hpp"

#include <bit>
#include <string_view>

#include <fmt/format.h>

namespace dovuzeruro::data {

std::string ParseError::to_string() const {
  switch (kind) {
    case Kind::ParserFailure: return fmt::format("at 0x{:X}: {}", offset, detail);
    case Kind::PackedStringOutOfBounds:
      return fmt::format("packed string at 0x{:X} extends beyond file (need 0x{:X}, have 0x{:X})", offset, needed,
                         available);
  }
  return "parse error";
}

// The header is a u32 size, four bytes that are not read, and a u64 distance counted from the
// header itself. A header at 0x10 with distance 0x20 and size 5 covers 0x30 up to 0x35.
std::expected<std::string, ParseError> read_packed_string(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
  const std::uint64_t length = bytes.size();
  if (!le::fits(offset, 16, length)) {
    ParseError e;
    e.offset = offset;
    e.detail = fmt::format("a packed string needs 16 bytes, {} remain", offset < length ? length - offset : 0);
    return std::unexpected(std::move(e));
  }
  const std::uint32_t size = le::u32(bytes, offset);
  if (size == 0) return std::string();
  const std::uint64_t relative = le::u64(bytes, offset + 8);
  // Saturating sums: a wrapped start or end would pass the bounds test.
  const std::uint64_t start = le::add_sat(offset, relative);
  const std::uint64_t end = le::add_sat(start, size);
  if (end > length) {
    ParseError e;
    e.kind = ParseError::Kind::PackedStringOutOfBounds;
    e.offset = start;
    e.needed = end;
    e.available = length;
    return std::unexpected(std::move(e));
  }
  std::string_view text(reinterpret_cast<const char*>(bytes.data()) + start, size);
  // Size 0 has already returned, so back() has a byte to look at; a single closing NUL is dropped.
  if (text.back() == '\0') text.remove_suffix(1);
  return krev_core::utf8_lossy(text);
}

std::optional<Mat4> read_matrix4(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
  if (!le::fits(offset, 64, bytes.size())) return std::nullopt;
  Mat4 m;
  for (std::size_t k = 0; k < 16; ++k) m[k] = std::bit_cast<float>(le::u32(bytes, offset + 4 * k));
  return m;
}

}  // namespace dovuzeruro::data
