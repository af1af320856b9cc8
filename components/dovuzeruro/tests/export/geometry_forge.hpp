/*
 * Builds a `.geometry` file in memory from a plain description, so that a test can state blocks,
 * mappings and armor without hand-written bytes. write_geometry fills a 72-byte header, puts the
 * tables behind it, then the armor data, and appends the vertex and index blocks with their
 * strings last. The table positions follow from the counts alone, so an entry can be filled in
 * later, once the place of its data is known.
 */
#pragma once
// Writes small `.geometry` files for tests: mapping tables, raw vertex and index blocks and at most one
// armor model, laid out as the format describes (entry offsets relative to the entry, packed strings
// relative to themselves).

#include "dovuzeruro/models/geometry.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace geometry_forge {

using Bytes = std::vector<std::uint8_t>;

struct VertexBlockDesc {
  std::string format;
  std::uint16_t stride = 0;
  Bytes data;
};

struct IndexBlockDesc {
  std::uint16_t index_size = 2;
  Bytes data;
};

// One corner of an armor node: a position and normal bytes (each read back as byte / 127.5 - 1).
struct ArmorVertex {
  std::array<float, 3> position{};
  // Byte 255 reads back as 1 and byte 0 as -1. No byte gives exactly 0; 127 and 128 come nearest.
  std::array<std::uint8_t, 3> normal{};
};

struct ArmorNode {
  std::uint8_t material_id = 0;
  std::uint8_t layer = 0;
  std::vector<ArmorVertex> vertices;
};

struct ArmorDesc {
  std::string name;
  std::vector<ArmorNode> nodes;
};

struct GeometryDesc {
  std::vector<dovuzeruro::models::MappingEntry> vertices_mapping, indices_mapping;
  std::vector<VertexBlockDesc> vertex_blocks;
  std::vector<IndexBlockDesc> index_blocks;
  std::optional<ArmorDesc> armor;
};

inline Bytes write_geometry(const GeometryDesc& desc) {
  // The header is six 4-byte counts and six 8-byte offsets: 24 + 48 = 72.
  Bytes out(72, 0);
  // Writes the low `width` bytes of v, least significant first, and grows the buffer when needed.
  // It takes a position, not a pointer, because a resize may move the bytes.
  auto at = [&](std::size_t pos, std::uint64_t v, int width) {
    if (out.size() < pos + width) out.resize(pos + width, 0);
    for (int i = 0; i < width; ++i) out[pos + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  auto f32 = [&](std::size_t pos, float v) { at(pos, std::bit_cast<std::uint32_t>(v), 4); };
  // Tables first, data after them; each data write records where it went.
  const std::size_t vm = 72, im = vm + 16 * desc.vertices_mapping.size(), vb = im + 16 * desc.indices_mapping.size(),
                    ib = vb + 32 * desc.vertex_blocks.size(), ab = ib + 16 * desc.index_blocks.size();
  const std::size_t counts[] = {
      desc.vertex_blocks.size(), desc.index_blocks.size(), desc.vertices_mapping.size(), desc.indices_mapping.size(), 0,
      desc.armor ? 1u : 0u};
  // The order differs from that of the counts, which start with the blocks while the offsets start
  // with the mapping tables. The fifth kind has count 0 and shares its offset with the armor
  // entry.
  const std::size_t offsets[] = {vm, im, vb, ib, ab, ab};
  for (int k = 0; k < 6; ++k) {
    at(4 * k, counts[k], 4);
    at(24 + 8 * k, offsets[k], 8);
  }
  auto mapping = [&](std::size_t pos, const dovuzeruro::models::MappingEntry& e) {
    at(pos, e.mapping_id, 4);
    at(pos + 4, e.block_index, 2);
    at(pos + 6, e.extra, 2);
    at(pos + 8, e.items_offset, 4);
    at(pos + 12, e.items_count, 4);
  };
  for (std::size_t i = 0; i < desc.vertices_mapping.size(); ++i) mapping(vm + 16 * i, desc.vertices_mapping[i]);
  for (std::size_t i = 0; i < desc.indices_mapping.size(); ++i) mapping(im + 16 * i, desc.indices_mapping[i]);

  std::size_t heap = ab + (desc.armor ? 32 : 0);
  if (desc.armor) {
    // The triangle range starts right after the entry with two skipped units, then the nodes.
    std::size_t pos = heap + 32;
    for (const auto& node : desc.armor->nodes) {
      at(pos, node.material_id, 1);
      at(pos + 2, node.layer, 1);
      at(pos + 16 + 12, node.vertices.size(), 4);
      pos += 32;
      for (const auto& v : node.vertices) {
        for (int c = 0; c < 3; ++c) f32(pos + 4 * c, v.position[c]);
        for (int c = 0; c < 3; ++c) at(pos + 12 + c, v.normal[c], 1);
        pos += 16;
      }
    }
    // Adds trailing bytes that no write reached, such as the pad byte after the last normal.
    out.resize(pos, 0);
    at(ab, 32, 8);
    // The length includes the two skipped units: one node with three corners gives 32 + 32 + 48 =
    // 112 bytes.
    at(ab + 24, pos - heap, 4);
    heap = pos;
  }
  // Appends the data and returns where it starts. The rounding keeps the next blob on a multiple
  // of 8, so 5 bytes take up 8.
  auto blob = [&](const Bytes& data) {
    const std::size_t pos = out.size();
    out.insert(out.end(), data.begin(), data.end());
    out.resize((out.size() + 7) / 8 * 8, 0);
    return pos;
  };
  auto packed = [&](std::size_t pos, const std::string& text) {
    Bytes chars_and_nul(text.begin(), text.end());
    chars_and_nul.push_back(0);
    const auto chars = blob(chars_and_nul);
    at(pos, chars_and_nul.size(), 4);
    at(pos + 8, chars - pos, 8);
  };
  // Blobs go to the end of the buffer, so it must first cover the block tables, which are still
  // unwritten; otherwise the first blob would land inside them.
  out.resize(heap, 0);
  if (desc.armor) packed(ab + 8, desc.armor->name);
  for (std::size_t i = 0; i < desc.vertex_blocks.size(); ++i) {
    const auto entry = vb + 32 * i;
    const auto& block = desc.vertex_blocks[i];
    // The argument is evaluated before `at` runs, so the blob is already appended when its offset,
    // counted from this entry, is stored.
    at(entry, blob(block.data) - entry, 8);
    at(entry + 24, block.data.size(), 4);
    at(entry + 28, block.stride, 2);
    packed(entry + 8, block.format);
  }
  for (std::size_t i = 0; i < desc.index_blocks.size(); ++i) {
    const auto entry = ib + 16 * i;
    const auto& block = desc.index_blocks[i];
    at(entry, blob(block.data) - entry, 8);
    at(entry + 8, block.data.size(), 4);
    at(entry + 14, block.index_size, 2);
  }
  return out;
}

}  // namespace geometry_forge
