/*
 * Turns the bytes of a geometry file into mappings, vertex and index blocks, models and armor
 * triangles, and unpacks compressed blocks on request. Geometry::parse reads the header and hands
 * each table to a Reader, which tests entries and data ranges against the file size before reading
 * them. Block and model data stay views into the input, so those bytes must outlive the result.
 * Compressed blocks are merely recognised during parsing; the two decode functions expand them
 * later into buffers of their own. Splash boxes are parsed from a separate input and share only
 * the error type.
 */
#include "dovuzeruro/models/geometry.hpp"

#include "data/le.hpp"
#include "dovuzeruro/data/parser_utils.hpp"
#include "krev_core/utf8.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <utility>

#include <fmt/format.h>
#include <meshoptimizer.h>

namespace dovuzeruro::models {
namespace le = data::le;

// Numeric kinds carry their number in value; the two textual ones leave it 0 and carry text.
// to_string prints just the one that its kind fills.
GeometryError GeometryError::invalid_stride(std::uint64_t stride) { return {Kind::InvalidStride, stride, {}}; }
GeometryError GeometryError::unsupported_index_size(std::uint16_t size) {
  return {Kind::UnsupportedIndexSize, size, {}};
}
GeometryError GeometryError::out_of_bounds(std::uint64_t offset) { return {Kind::OutOfBounds, offset, {}}; }
GeometryError GeometryError::decode_error(std::string name) { return {Kind::DecodeError, 0, std::move(name)}; }
GeometryError GeometryError::parse_error(std::string text) { return {Kind::ParseError, 0, std::move(text)}; }

std::string GeometryError::to_string() const {
  switch (kind) {
    case Kind::InvalidStride: return fmt::format("invalid vertex stride: {}", value);
    case Kind::UnsupportedIndexSize: return fmt::format("unsupported index size: {}", value);
    case Kind::OutOfBounds: return fmt::format("data extends beyond file at 0x{:X}", value);
    case Kind::DecodeError: return fmt::format("meshopt decode error: {}", text);
    case Kind::ParseError: return fmt::format("parse error: {}", text);
  }
  return "geometry error";
}

namespace {

// Lists reserve at most this many entries before reading; a larger count grows as the data allows.
constexpr std::uint64_t kMaxReserve = 4096;
constexpr std::uint64_t kArmorUnit = 16;

// The decoders' error names.
constexpr std::string_view kInvalidHeader = "InvalidHeader";
constexpr std::string_view kUnsupportedVersion = "UnsupportedVersion";
constexpr std::string_view kExtraBytes = "ExtraBytes";
constexpr std::string_view kUnexpectedEof = "UnexpectedEof";

// A position past the end reports 0 remaining instead of a wrapped difference. For 16 bytes at
// 0x60 in a 104-byte file the text says that 8 remain.
std::string short_read(std::uint64_t need, std::uint64_t at, std::uint64_t size) {
  return fmt::format("need {} bytes at 0x{:X}, {} remain", need, at, at < size ? size - at : 0);
}

// The position of entry i of a table, saturated so that a wrapped sum never passes a bounds test.
std::uint64_t entry_position(std::uint64_t table, std::uint64_t i, std::uint64_t entry_size) {
  return le::add_sat(table, le::mul_sat(i, entry_size));
}

BlockData block_data(ByteView data, std::uint16_t element_size) {
  // An encoded block starts with the four letters, then a 32-bit element count, then the payload
  // from byte 8. Anything shorter than 8 bytes or without the letters is taken as raw, and its
  // element size is dropped.
  if (data.size() > 7 && std::memcmp(data.data(), "ENCD", 4) == 0)
    return EncodedBlock{element_size, le::u32(data, 4), data.subspan(8)};
  return RawBlock{data};
}

std::string decoder_error_name(int rc) {
  switch (rc) {
    case -1: return std::string(kInvalidHeader);
    case -2: return std::string(kUnexpectedEof);
    case -3: return std::string(kExtraBytes);
    default: return fmt::format("error {}", rc);
  }
}

struct Reader {
  ByteView bytes;
  // Initialised from bytes, so it has to stay declared after it.
  std::uint64_t size = bytes.size();

  // The data range of an entry: start = entry + offset; the whole range must lie in the file.
  std::expected<ByteView, GeometryError> data_range(std::uint64_t entry, std::uint64_t offset,
                                                    std::uint64_t length) const {
    // Offsets count from the entry that holds them, not from the start of the file: 0x40 in an
    // entry at 0x100 means 0x140. The sum saturates, so a huge offset can't wrap around to a
    // position inside the file.
    const std::uint64_t start = le::add_sat(entry, offset);
    if (!le::fits(start, length, size)) return std::unexpected(GeometryError::out_of_bounds(start));
    return bytes.subspan(start, length);
  }

  std::expected<std::string, GeometryError> name(std::uint64_t at, std::string_view label, std::uint64_t i) const {
    auto text = data::read_packed_string(bytes, at);
    if (!text)
      return std::unexpected(
          GeometryError::parse_error(fmt::format("{}[{}] packed string: {}", label, i, text.error().to_string())));
    return std::move(*text);
  }

  // The entries of a table, count of entry_size bytes from `table`; `read(at, i)` reads entry i at
  // `at`. A short entry fails with the table's label: an entry's index in brackets, or for the
  // mapping tables (label empty) the table's offset.
  template <class Read>
  auto entries(std::uint64_t table, std::uint64_t count, std::uint64_t entry_size, std::string_view label,
               Read read) const {
    using T = typename std::invoke_result_t<Read, std::uint64_t, std::uint64_t>::value_type;
    // Starts out as a success with an empty list, which is what a count of 0 returns without
    // looking at the table offset.
    std::expected<std::vector<T>, GeometryError> out;
    out->reserve(std::min(count, kMaxReserve));
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::uint64_t at = entry_position(table, i, entry_size);
      // Covers the full entry, so the read callbacks can fetch its fixed fields without tests of
      // their own.
      if (!le::fits(at, entry_size, size)) {
        const std::string where =
            label.empty() ? fmt::format("mapping entries at 0x{:X}", table) : fmt::format("{}[{}]", label, i);
        // The return type is deduced, so every return has to have the same expected type; a bare
        // std::unexpected would not compile.
        return decltype(out)(std::unexpect,
                             GeometryError::parse_error(where + ": " + short_read(entry_size, at, size)));
      }
      auto entry = read(at, i);
      if (!entry) return decltype(out)(std::unexpect, std::move(entry.error()));
      out->push_back(std::move(*entry));
    }
    return out;
  }

  auto mapping(std::uint64_t table, std::uint64_t count) const {
    return entries(table, count, 16, "", [&](std::uint64_t at, std::uint64_t) {
      return std::expected<MappingEntry, GeometryError>(MappingEntry{le::u32(bytes, at), le::u16(bytes, at + 4),
                                                                     le::u16(bytes, at + 6), le::u32(bytes, at + 8),
                                                                     le::u32(bytes, at + 12)});
    });
  }

  auto vertex_blocks(std::uint64_t table, std::uint64_t count) const {
    return entries(table, count, 32, "vertices",
                   [&](std::uint64_t at, std::uint64_t i) -> std::expected<VertexBlock, GeometryError> {
                     auto format_name = name(at + 8, "vertices", i);
                     if (!format_name) return std::unexpected(std::move(format_name.error()));
                     VertexBlock block;
                     block.format_name = std::move(*format_name);
                     // Bytes 24 to 31 hold the size (4), the stride (2) and two flag bytes, in
                     // which any non-zero value counts as true.
                     block.size = le::u32(bytes, at + 24);
                     block.stride = le::u16(bytes, at + 28);
                     block.flag_a = bytes[at + 30] != 0;
                     block.flag_b = bytes[at + 31] != 0;
                     auto data = data_range(at, le::u64(bytes, at), block.size);
                     if (!data) return std::unexpected(std::move(data.error()));
                     // The stride goes along into an encoded block because decode_vertices
                     // receives the block data alone.
                     block.data = block_data(*data, block.stride);
                     return block;
                   });
  }

  auto index_blocks(std::uint64_t table, std::uint64_t count) const {
    return entries(table, count, 16, "indices",
                   [&](std::uint64_t at, std::uint64_t) -> std::expected<IndexBlock, GeometryError> {
                     IndexBlock block;
                     block.size = le::u32(bytes, at + 8);
                     block.index_size = le::u16(bytes, at + 14);
                     auto data = data_range(at, le::u64(bytes, at), block.size);
                     if (!data) return std::unexpected(std::move(data.error()));
                     block.data = block_data(*data, block.index_size);
                     return block;
                   });
  }

  auto models(std::uint64_t table, std::uint64_t count) const {
    return entries(table, count, 32, "model",
                   [&](std::uint64_t at, std::uint64_t i) -> std::expected<GeometryModel, GeometryError> {
                     auto model_name = name(at + 8, "model", i);
                     if (!model_name) return std::unexpected(std::move(model_name.error()));
                     GeometryModel model;
                     model.name = std::move(*model_name);
                     model.size = le::u32(bytes, at + 24);
                     auto data = data_range(at, le::u64(bytes, at), model.size);
                     if (!data) return std::unexpected(std::move(data.error()));
                     model.bytes = *data;
                     return model;
                   });
  }

  // The BVH nodes of an armor entry's range, 16-byte units, the first two of them skipped.
  std::expected<std::vector<ArmorTriangle>, GeometryError> armor_triangles(ByteView range) const {
    std::vector<ArmorTriangle> out;
    // The division drops a partial unit at the end of the range.
    const std::uint64_t units = range.size() / kArmorUnit;
    // Besides covering ranges with no nodes, this keeps units - unit below from wrapping.
    if (units < 2) return out;
    // Every triangle takes three units of the file, so this stays within what the data holds.
    out.reserve(units / 3);
    std::uint64_t unit = 2;
    // A node needs its two header units, so a single unit left over ends the loop. With 7 units, a
    // node at 2 leaves 7 - 2 - 2 = 3 for vertices; a count of 3 gives one triangle and moves unit
    // to 7.
    while (units - unit >= 2) {
      const std::size_t node = unit * kArmorUnit;
      const std::uint8_t material_id = range[node];
      const std::uint8_t layer = range[node + 2];
      const std::uint64_t count = le::u32(range, node + kArmorUnit + 12);
      const std::uint64_t remaining = units - unit - 2;
      // This bound keeps every vertex read inside the range and stops unit from passing units,
      // which the unsigned subtraction in the loop condition depends on.
      if (count > remaining)
        return std::unexpected(GeometryError::parse_error(
            fmt::format("armor BVH node claims {} vertices but only {} entries remain", count, remaining)));
      const std::size_t first = (unit + 2) * kArmorUnit;
      // Vertices beyond the last full group of three are left out: a count of 5 gives one
      // triangle, and unit still moves past all 5.
      for (std::uint64_t t = 0; t + 3 <= count; t += 3) {
        ArmorTriangle tri;
        tri.material_id = material_id;
        tri.layer = layer;
        for (std::size_t c = 0; c < 3; ++c) {
          const std::size_t v = first + (t + c) * kArmorUnit;
          tri.vertices[c] = {le::f32(range, v), le::f32(range, v + 4), le::f32(range, v + 8)};
          // Maps a byte to -1..1: 0 gives -1 and 255 gives 255 / 127.5 - 1 = 1. The sixteenth byte
          // of the vertex is not read.
          for (std::size_t k = 0; k < 3; ++k) tri.normals[c][k] = static_cast<float>(range[v + 12 + k]) / 127.5F - 1.0F;
        }
        out.push_back(tri);
      }
      unit += 2 + count;
    }
    return out;
  }

  auto armors(std::uint64_t table, std::uint64_t count) const {
    return entries(
        table, count, 32, "armor", [&](std::uint64_t at, std::uint64_t i) -> std::expected<ArmorModel, GeometryError> {
          auto armor_name = name(at + 8, "armor", i);
          if (!armor_name) return std::unexpected(std::move(armor_name.error()));
          // Unlike the other sections, the armor's failure names the end of its data.
          const std::uint64_t end = le::add_sat(le::add_sat(at, le::u64(bytes, at)), le::u32(bytes, at + 24));
          if (end > size) return std::unexpected(GeometryError::out_of_bounds(end));
          ArmorModel armor;
          armor.name = std::move(*armor_name);
          // Triangle data begins right behind the 32-byte entry; the stored offset only helps to
          // set the end. An entry at 0x100 with offset 0x20 and size 0x70 ends at 0x190, so 0x120
          // to 0x190 is read, which is 7 units.
          const std::uint64_t start = at + 32;
          // An end at or before the start is no error and leaves the armor without triangles.
          if (end > start) {
            auto triangles = armor_triangles(bytes.subspan(start, end - start));
            if (!triangles) return std::unexpected(std::move(triangles.error()));
            armor.triangles = std::move(*triangles);
          }
          return armor;
        });
  }
};

}  // namespace

std::expected<Geometry, GeometryError> Geometry::parse(ByteView bytes) {
  const Reader r{bytes};
  if (r.size < kHeaderSize)
    return std::unexpected(GeometryError::parse_error("header: " + short_read(kHeaderSize, 0, r.size)));
  std::array<std::uint64_t, 6> counts{}, offsets{};
  for (std::size_t k = 0; k < 6; ++k) {
    // Six 32-bit counts fill bytes 0 to 23 and six 64-bit offsets bytes 24 to 71.
    counts[k] = le::u32(bytes, 4 * k);
    offsets[k] = le::u64(bytes, 24 + 8 * k);
  }
  Geometry g;
  // Counts and offsets are not in the same order: the counts list the blocks first (0 and 1) and
  // the mappings after them (2 and 3), the offsets the other way round. Pairing them by equal
  // index would read tables with the wrong length.
  auto vertices_mapping = r.mapping(offsets[0], counts[2]);
  if (!vertices_mapping) return std::unexpected(std::move(vertices_mapping.error()));
  g.vertices_mapping = std::move(*vertices_mapping);
  auto indices_mapping = r.mapping(offsets[1], counts[3]);
  if (!indices_mapping) return std::unexpected(std::move(indices_mapping.error()));
  g.indices_mapping = std::move(*indices_mapping);
  auto vertex_blocks = r.vertex_blocks(offsets[2], counts[0]);
  if (!vertex_blocks) return std::unexpected(std::move(vertex_blocks.error()));
  g.vertex_blocks = std::move(*vertex_blocks);
  auto index_blocks = r.index_blocks(offsets[3], counts[1]);
  if (!index_blocks) return std::unexpected(std::move(index_blocks.error()));
  g.index_blocks = std::move(*index_blocks);
  auto models = r.models(offsets[4], counts[4]);
  if (!models) return std::unexpected(std::move(models.error()));
  g.models = std::move(*models);
  auto armors = r.armors(offsets[5], counts[5]);
  if (!armors) return std::unexpected(std::move(armors.error()));
  g.armors = std::move(*armors);
  return g;
}

std::expected<std::vector<std::uint8_t>, GeometryError> decode_vertices(const BlockData& data) {
  if (const auto* raw = std::get_if<RawBlock>(&data))
    return std::vector<std::uint8_t>(raw->bytes.begin(), raw->bytes.end());
  const auto& block = std::get<EncodedBlock>(data);
  // Widened to 64 bits so that stride * count below can't overflow: it is at most 64 times a
  // 32-bit count.
  const std::uint64_t stride = block.element_size;
  if (stride == 0 || stride > 64 || stride % 4 != 0) return std::unexpected(GeometryError::invalid_stride(stride));
  const ByteView in = block.bytes;
  if (in.empty()) return std::unexpected(GeometryError::decode_error(std::string(kUnexpectedEof)));
  // The high half of the first byte marks a vertex stream, the low half its version; only version
  // 0 is taken.
  if ((in[0] & 0xF0) != 0xA0) return std::unexpected(GeometryError::decode_error(std::string(kInvalidHeader)));
  if ((in[0] & 0x0F) != 0) return std::unexpected(GeometryError::decode_error(std::string(kUnsupportedVersion)));
  // The encoding spends at least two bits on a group of 16 bytes, so no honest block expands more
  // than 64 times; a larger claim is cut short data, refused before the count sizes any memory.
  const std::uint64_t count = block.element_count;
  // With a stride of 32 and 1000 input bytes the limit is 64000, so 2000 vertices pass and 2001
  // don't.
  if (stride * count > 64 * static_cast<std::uint64_t>(in.size()))
    return std::unexpected(GeometryError::decode_error(std::string(kUnexpectedEof)));
  std::vector<std::uint8_t> out(stride * count);
  const int rc = meshopt_decodeVertexBuffer(out.data(), count, stride, in.data(), in.size());
  if (rc != 0) return std::unexpected(GeometryError::decode_error(decoder_error_name(rc)));
  return out;
}

std::expected<std::vector<std::uint8_t>, GeometryError> decode_indices(const IndexBlock& block) {
  if (const auto* raw = std::get_if<RawBlock>(&block.data))
    return std::vector<std::uint8_t>(raw->bytes.begin(), raw->bytes.end());
  const auto& encoded = std::get<EncodedBlock>(block.data);
  const ByteView in = encoded.bytes;
  const std::uint64_t count = encoded.element_count;
  // A triangle list takes at least one byte per triangle.
  if (count % 3 != 0 || in.empty()) return std::unexpected(GeometryError::decode_error(std::string(kUnexpectedEof)));
  if ((in[0] & 0xF0) != 0xE0) return std::unexpected(GeometryError::decode_error(std::string(kInvalidHeader)));
  if ((in[0] & 0x0F) > 1) return std::unexpected(GeometryError::decode_error(std::string(kUnsupportedVersion)));
  // Also bounds the allocations below: 100 input bytes admit at most 300 indices.
  if (count / 3 > in.size()) return std::unexpected(GeometryError::decode_error(std::string(kUnexpectedEof)));
  const std::uint16_t index_size = block.index_size;
  const bool supported = index_size == 2 || index_size == 4;
  // The decoder writes host-order indices, a 2-byte one keeping the low 16 bits: on a
  // little-endian host that is the output as it stands.
  if (supported && std::endian::native == std::endian::little) {
    std::vector<std::uint8_t> out(count * index_size);
    const int rc = meshopt_decodeIndexBuffer(out.data(), count, index_size, in.data(), in.size());
    if (rc != 0) return std::unexpected(GeometryError::decode_error(decoder_error_name(rc)));
    return out;
  }
  // Elsewhere, and to tell bad data from a bad size in that order, decode at 32 bits first.
  std::vector<std::uint32_t> indices(count);
  const int rc = meshopt_decodeIndexBuffer(indices.data(), count, sizeof(std::uint32_t), in.data(), in.size());
  if (rc != 0) return std::unexpected(GeometryError::decode_error(decoder_error_name(rc)));
  // A wrong size is reported only once the data proved decodable. On a little-endian host each
  // call that gets this far ends here, since the supported sizes returned above.
  if (!supported) return std::unexpected(GeometryError::unsupported_index_size(index_size));
  std::vector<std::uint8_t> out(count * index_size);
  for (std::size_t i = 0; i < count; ++i) {
    // Writes the low byte first whatever the host order; 0x1234 at two bytes becomes 34 12.
    for (std::size_t k = 0; k < index_size; ++k)
      out[index_size * i + k] = static_cast<std::uint8_t>(indices[i] >> (8 * k));
  }
  return out;
}

std::expected<std::vector<SplashBox>, GeometryError> parse_splash_boxes(ByteView bytes) {
  const auto eof = [] { return std::unexpected(GeometryError::parse_error("splash: unexpected end of data")); };
  const std::uint64_t size = bytes.size();
  if (size < 4) return eof();
  // The count is only a claim: if the data ends sooner, the loop fails and no partial list is
  // returned.
  const std::uint64_t count = le::u32(bytes, 0);
  std::vector<SplashBox> out;
  out.reserve(std::min(count, kMaxReserve));
  std::uint64_t at = 4;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (!le::fits(at, 4, size)) return eof();
    const std::uint64_t length = le::u32(bytes, at);
    at += 4;
    // Each test comes before at moves on, so at never exceeds size and its sums can't wrap. A
    // record whose name has 5 bytes takes 4 + 5 + 24 = 33.
    if (!le::fits(at, length, size)) return eof();
    const std::string_view name(reinterpret_cast<const char*>(bytes.data()) + at, length);
    if (!krev_core::is_valid_utf8(name))
      return std::unexpected(GeometryError::parse_error("splash: invalid UTF-8 name"));
    at += length;
    if (!le::fits(at, 24, size)) return eof();
    SplashBox box;
    box.name = std::string(name);
    for (std::size_t k = 0; k < 3; ++k) {
      // The three minimum coordinates come first, the three maximum ones 12 bytes later.
      box.min[k] = le::f32(bytes, at + 4 * k);
      box.max[k] = le::f32(bytes, at + 12 + 4 * k);
    }
    at += 24;
    out.push_back(std::move(box));
  }
  // Bytes after the last counted box are ignored.
  return out;
}

}  // namespace dovuzeruro::models
