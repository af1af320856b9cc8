/*
 * Reads a skeleton extender record: a 16-bit count and three offsets, from the start of the span,
 * to arrays of name ids, parent ids and 4x4 matrices. The one count applies to all three arrays,
 * so a successful parse yields lists of equal length. A range that does not fit stops the parse,
 * and no partial result is returned.
 */
#include "dovuzeruro/models/skeleton_extender.hpp"

#include "data/le.hpp"
#include "dovuzeruro/data/parser_utils.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace dovuzeruro::models {
namespace le = data::le;

std::string SkeletonExtenderError::to_string() const {
  switch (kind) {
    case Kind::DataTooShort:
      return fmt::format("data too short: need {} bytes at offset 0x{:X}, have {}", need, offset, have);
    case Kind::OffsetOutOfBounds:
      return fmt::format("array offset 0x{:X} is out of bounds (data length 0x{:X})", offset, len);
    case Kind::ParseError: return fmt::format("parse error: {}", text);
  }
  return "skeleton extender error";
}

std::expected<SkeletonExtender, SkeletonExtenderError> SkeletonExtender::parse(std::span<const std::uint8_t> bytes) {
  const std::uint64_t size = bytes.size();
  if (size < kRecordSize) {
    SkeletonExtenderError e;
    e.kind = SkeletonExtenderError::Kind::DataTooShort;
    e.need = kRecordSize;
    e.have = size;
    return std::unexpected(e);
  }
  // Little-endian: bytes 0x2C 0x01 give 300.
  const std::uint64_t count = std::uint64_t{bytes[2]} | std::uint64_t{bytes[3]} << 8;
  SkeletonExtender out;
  // With no nodes the offsets are not looked at, so their values cannot cause an error.
  if (count == 0) return out;

  // The array at `offset` of count elements of `width` bytes, checked against the data first.
  auto array = [&](std::uint64_t offset, std::uint64_t width) -> std::expected<std::uint64_t, SkeletonExtenderError> {
    SkeletonExtenderError e;
    e.offset = offset;
    // Tested first so that size - offset in the message below cannot wrap. An offset equal to size
    // passes here and fails the next check.
    if (offset > size) {
      e.kind = SkeletonExtenderError::Kind::OffsetOutOfBounds;
      e.len = size;
      return std::unexpected(e);
    }
    // The product cannot overflow: at most 65535 * 64 bytes.
    if (!le::fits(offset, count * width, size)) {
      e.text = fmt::format("array at 0x{:X}: needs {} bytes, {} remain", offset, count * width, size - offset);
      return std::unexpected(e);
    }
    return offset;
  };
  for (auto [at, list] :
       {std::pair{le::u64(bytes, 8), &out.node_name_ids}, std::pair{le::u64(bytes, 16), &out.parent_name_ids}}) {
    auto start = array(at, 4);
    if (!start) return std::unexpected(start.error());
    list->reserve(std::min<std::uint64_t>(count, 16384));
    for (std::uint64_t i = 0; i < count; ++i) list->push_back(le::u32(bytes, *start + 4 * i));
  }
  auto start = array(le::u64(bytes, 24), 64);
  if (!start) return std::unexpected(start.error());
  // At most 64 KiB reserved up front; the check above already bounds the list by the data.
  out.matrices.reserve(std::min<std::uint64_t>(count, 1024));
  // Dereferenced without a test because array() has already shown that all count * 64 bytes lie
  // inside the data.
  for (std::uint64_t i = 0; i < count; ++i) out.matrices.push_back(*data::read_matrix4(bytes, *start + 64 * i));
  return out;
}

}  // namespace dovuzeruro::models
