#pragma once
// A `.geometry` file: the vertex and index blocks of one visual, named model blobs and the armor
// models (triangles tagged with a collision material and a layer); also the `.splash` boxes that
// lie beside a hull's geometry.

#include "dovuzeruro/models/mat4.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace dovuzeruro::models {

using ByteView = std::span<const std::uint8_t>;

struct GeometryError {
  enum class Kind : std::uint8_t { InvalidStride, UnsupportedIndexSize, OutOfBounds, DecodeError, ParseError };
  Kind kind = Kind::ParseError;
  std::uint64_t value = 0;  // the stride, the index size or the offset
  std::string text;         // DecodeError and ParseError

  static GeometryError invalid_stride(std::uint64_t stride);
  static GeometryError unsupported_index_size(std::uint16_t size);
  static GeometryError out_of_bounds(std::uint64_t offset);
  static GeometryError decode_error(std::string name);
  static GeometryError parse_error(std::string text);

  // "invalid vertex stride: 68", "data extends beyond file at 0x1F", ...
  std::string to_string() const;
  friend bool operator==(const GeometryError&, const GeometryError&) = default;
};

// One row of a mapping table; a render set finds its range of a block through it.
struct MappingEntry {
  std::uint32_t mapping_id = 0;
  std::uint16_t block_index = 0;
  std::uint16_t extra = 0;
  std::uint32_t items_offset = 0;  // in elements of the block
  std::uint32_t items_count = 0;
  friend bool operator==(const MappingEntry&, const MappingEntry&) = default;
};

// A block's bytes as stored.
struct RawBlock {
  ByteView bytes;
};

// A block in meshoptimizer's encoding (the "ENCD" header removed).
struct EncodedBlock {
  std::uint16_t element_size = 0;  // the vertex stride or the index size
  std::uint32_t element_count = 0;
  ByteView bytes;
};

using BlockData = std::variant<RawBlock, EncodedBlock>;

struct VertexBlock {
  std::string format_name;
  BlockData data;
  std::uint32_t size = 0;  // as stored, compression header included
  std::uint16_t stride = 0;
  bool flag_a = false, flag_b = false;
};

struct IndexBlock {
  BlockData data;
  std::uint32_t size = 0;
  std::uint16_t index_size = 0;
};

struct GeometryModel {
  std::string name;
  ByteView bytes;
  std::uint32_t size = 0;
};

struct ArmorTriangle {
  std::array<Vec3, 3> vertices{};  // as stored, no change of axes
  std::array<Vec3, 3> normals{};   // normal i belongs to corner i
  std::uint8_t material_id = 0;    // collision material
  std::uint8_t layer = 0;
  friend bool operator==(const ArmorTriangle&, const ArmorTriangle&) = default;
};

struct ArmorModel {
  std::string name;
  std::vector<ArmorTriangle> triangles;
};

// Every byte view points into the bytes given to parse, which must outlive the Geometry.
struct Geometry {
  static constexpr std::uint64_t kHeaderSize = 72;

  std::vector<MappingEntry> vertices_mapping;
  std::vector<MappingEntry> indices_mapping;
  std::vector<VertexBlock> vertex_blocks;
  std::vector<IndexBlock> index_blocks;
  std::vector<GeometryModel> models;
  std::vector<ArmorModel> armors;

  [[nodiscard]] static std::expected<Geometry, GeometryError> parse(ByteView bytes);
};

// The vertices of a block, stride × count bytes; a raw block is copied as it is.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, GeometryError> decode_vertices(const BlockData& data);

// The indices of a block, index_size bytes each, little-endian; a raw block is copied as it is.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, GeometryError> decode_indices(const IndexBlock& block);

struct SplashBox {
  std::string name;
  Vec3 min{};
  Vec3 max{};
  friend bool operator==(const SplashBox&, const SplashBox&) = default;
};

// The boxes of a `.splash` file (it lies beside the hull's `.geometry`).
[[nodiscard]] std::expected<std::vector<SplashBox>, GeometryError> parse_splash_boxes(ByteView bytes);

}  // namespace dovuzeruro::models
