/*
 * Decodes the render sets of a visual's level of detail into meshes with positions, normals,
 * texture coordinates and indices. Both extraction routes filter render sets by name and pass the
 * rest to a shared decoder, which resolves mapping ids to blocks, unpacks them, checks the ranges
 * and reads the attributes. Geometry comes out with z negated, and an optional bone transform is
 * applied after that flip. One bad render set fails the whole extraction, so callers never receive
 * a partial list.
 */
#include "dovuzeruro/export/meshes.hpp"

#include "dovuzeruro/export/ship.hpp"

#include "data/le.hpp"

#include <algorithm>
#include <bit>
#include <compare>
#include <cstring>
#include <iterator>
#include <string_view>
#include <utility>
#include <variant>

#include <fmt/format.h>
#include "krev_core/stderr_line.hpp"

namespace dovuzeruro::model_export {
namespace {

using models::AttributeKind;
using models::VertexAttribute;
using models::VertexFormat;

// The text is taken first because the error is moved from on the next line; doing both in one call
// would leave their order open.
krev_core::ErrorReport report(ExportError error) {
  auto text = error.to_string();
  return krev_core::ErrorReport::from(std::move(error), std::move(text));
}

// The attribute of that kind when all of its bytes lie inside one vertex; a later one would read
// into the next vertex, or past the range for the last.
const VertexAttribute* attribute_in_stride(const VertexFormat& format, AttributeKind kind, std::uint64_t stride) {
  // For example, 12 bytes at offset 8 end at byte 20 and do not fit a stride of 16, so that
  // attribute is treated as absent.
  const auto* attribute = format.find(kind);
  if (attribute == nullptr || !data::le::fits(attribute->offset, models::encoding_size(attribute->encoding), stride))
    return nullptr;
  return attribute;
}

// Picks one of two alternative looks. Without cracks, the "_crack_" sets are dropped; with them,
// the "_patch_" and "_hide" sets are dropped instead. "_hide" has no closing underscore, so it
// also matches at the end of a name.
bool skipped(std::string_view name, bool keep_cracks) {
  if (!keep_cracks) return name.find("_crack_") != std::string_view::npos;
  return name.find("_patch_") != std::string_view::npos || name.find("_hide") != std::string_view::npos;
}

// Returns the first entry with that id, so a duplicate later in the table is ignored. The pointer
// is valid while the table is.
const models::MappingEntry* find_mapping(const std::vector<models::MappingEntry>& table, std::uint32_t id) {
  auto it = std::ranges::find(table, id, &models::MappingEntry::mapping_id);
  return it == table.end() ? nullptr : &*it;
}

// b / 127 for each byte b read as signed, as the vertex formats define a packed direction.
constexpr auto kSignedByteOver127 = [] {
  // Byte 127 maps to 1.0, 255 to about -0.008, and 128 to -128 / 127, slightly beyond -1. Decoded
  // normals are not rescaled afterwards.
  std::array<float, 256> table{};
  for (int b = 0; b < 256; ++b)
    table[static_cast<std::size_t>(b)] = static_cast<float>(static_cast<std::int8_t>(b)) / 127.0F;
  return table;
}();

// half + 0.5 for every half, the step of a packed texture coordinate; built on first use, 256 KiB.
const std::vector<float>& half_plus_half_table() {
  // A function-local static is initialized once even when several threads arrive together.
  // Indexing by the raw 16 bits needs no range check: 0x0000 gives 0.5, and 0x3C00, which is 1.0
  // as a half, gives 1.5.
  static const std::vector<float> table = [] {
    std::vector<float> t(65536);
    for (std::uint32_t h = 0; h < 65536; ++h) t[h] = models::half_to_float(static_cast<std::uint16_t>(h)) + 0.5F;
    return t;
  }();
  return table;
}

// Walks a vertex range stride bytes at a time, decoding one attribute per step, so a list is built
// from it in one allocation and one write per element (resize would fill it first).
template <class T, class Decode>
class AttributeIterator {
 public:
  using iterator_category = std::random_access_iterator_tag;
  using value_type = T;
  using difference_type = std::ptrdiff_t;
  using pointer = const T*;
  using reference = T;

  // `decode` is held by pointer, so the callable must outlive the iterator and its copies. The
  // stride must not be 0, since distances are divided by it.
  AttributeIterator(const std::uint8_t* at, std::size_t stride, const Decode* decode)
      : at_(at), stride_(stride), decode_(decode) {}
  // Decodes afresh on each call and returns a value, because no T exists in memory to refer to;
  // this is why `reference` is T itself.
  T operator*() const { return (*decode_)(at_); }
  T operator[](difference_type n) const { return *(*this + n); }
  AttributeIterator& operator+=(difference_type n) {
    at_ += n * static_cast<difference_type>(stride_);
    return *this;
  }
  AttributeIterator& operator-=(difference_type n) { return *this += -n; }
  AttributeIterator& operator++() { return *this += 1; }
  AttributeIterator& operator--() { return *this -= 1; }
  AttributeIterator operator++(int) {
    auto old = *this;
    ++*this;
    return old;
  }
  AttributeIterator operator--(int) {
    auto old = *this;
    --*this;
    return old;
  }
  friend AttributeIterator operator+(AttributeIterator it, difference_type n) { return it += n; }
  friend AttributeIterator operator+(difference_type n, AttributeIterator it) { return it += n; }
  friend AttributeIterator operator-(AttributeIterator it, difference_type n) { return it -= n; }
  // Distance in elements, not bytes: 100 bytes apart at stride 20 is 5. Both iterators must walk
  // the same range with the same stride.
  difference_type operator-(const AttributeIterator& other) const {
    return (at_ - other.at_) / static_cast<difference_type>(stride_);
  }
  auto operator<=>(const AttributeIterator& other) const { return at_ <=> other.at_; }
  bool operator==(const AttributeIterator& other) const { return at_ == other.at_; }

 private:
  const std::uint8_t* at_;
  std::size_t stride_;
  const Decode* decode_;
};

// Reads `count` values that lie `stride` bytes apart, starting at `offset`. The caller guarantees
// that `vertices` holds count × stride bytes and that the attribute lies within one stride;
// neither is checked here.
template <class T, class Decode>
std::vector<T> decode_attribute(std::span<const std::uint8_t> vertices, std::size_t count, std::size_t stride,
                                std::size_t offset, Decode decode) {
  // Both iterators point at the local `decode`, which lives until the vector has been filled.
  const AttributeIterator<T, Decode> first(vertices.data() + offset, stride, &decode);
  const AttributeIterator<T, Decode> last(vertices.data() + offset + count * stride, stride, &decode);
  return std::vector<T>(first, last);
}

struct MeshData {
  // Lists for attributes the vertex format lacks are empty, so their lengths can differ.
  MeshAttributes attributes;
  // Counted from the first vertex of this mesh, not of the shared block.
  std::vector<std::uint32_t> indices;
};

// A raw block is read where it lies; an encoded one is decoded into `storage`.
template <class Decode>
std::expected<std::span<const std::uint8_t>, std::string> block_bytes(const models::BlockData& data,
                                                                      std::vector<std::uint8_t>& storage,
                                                                      Decode decode) {
  // The returned span refers to the block itself or to `storage`, so both must outlive its use.
  if (const auto* raw = std::get_if<models::RawBlock>(&data)) return raw->bytes;
  auto decoded = decode();
  if (!decoded) return std::unexpected(decoded.error().to_string());
  storage = std::move(*decoded);
  return std::span<const std::uint8_t>(storage);
}

// Steps shared by both entry points, from the mapping look-ups to the bone transform.
std::expected<MeshData, ExportError> decode_render_set(const models::RenderSet& render_set,
                                                       const models::Geometry& geometry, bool warn_stride,
                                                       const PitchTransform* bone_transform) {
  // A render set names its data by mapping id. The mapping gives a block and a range of items
  // within it, and several mappings can share one block. The ids and block numbers come from the
  // data, so they are checked before they are used as subscripts.
  const auto* vertices_mapping = find_mapping(geometry.vertices_mapping, render_set.vertices_mapping_id);
  if (vertices_mapping == nullptr)
    return std::unexpected(ExportError::vertices_mapping_not_found(render_set.vertices_mapping_id));
  const auto* indices_mapping = find_mapping(geometry.indices_mapping, render_set.indices_mapping_id);
  if (indices_mapping == nullptr)
    return std::unexpected(ExportError::indices_mapping_not_found(render_set.indices_mapping_id));
  if (vertices_mapping->block_index >= geometry.vertex_blocks.size())
    return std::unexpected(
        ExportError::buffer_index_out_of_range(vertices_mapping->block_index, geometry.vertex_blocks.size()));
  if (indices_mapping->block_index >= geometry.index_blocks.size())
    return std::unexpected(
        ExportError::buffer_index_out_of_range(indices_mapping->block_index, geometry.index_blocks.size()));
  const auto& vertex_block = geometry.vertex_blocks[vertices_mapping->block_index];
  const auto& index_block = geometry.index_blocks[indices_mapping->block_index];

  // Declared at function level because the spans below may point into them until the mesh is
  // complete.
  std::vector<std::uint8_t> vertex_storage, index_storage;
  auto vertex_bytes =
      block_bytes(vertex_block.data, vertex_storage, [&] { return models::decode_vertices(vertex_block.data); });
  if (!vertex_bytes) return std::unexpected(ExportError::vertex_decode(std::move(vertex_bytes.error())));
  auto index_bytes = block_bytes(index_block.data, index_storage, [&] { return models::decode_indices(index_block); });
  if (!index_bytes) return std::unexpected(ExportError::index_decode(std::move(index_bytes.error())));

  const auto format = models::parse_vertex_format(vertex_block.format_name);
  const std::uint64_t stride = vertex_block.stride;
  // The flag controls the warning alone. The geometry's stride is used in either case, while
  // attribute offsets still come from the parsed format.
  if (warn_stride && format.stride != stride) {
    krev_core::write_stderr_line(
        fmt::format("Warning: format \"{}\" parsed stride {} != geometry stride {}; using geometry stride",
                    vertex_block.format_name, format.stride, stride));
  }
  // A stride of 0 would make every vertex the same bytes and the vertex count a division by zero.
  if (stride == 0) return std::unexpected(ExportError::vertex_decode("vertex stride is 0"));

  using data::le::add_sat, data::le::mul_sat;
  // Mapping offsets count items, not bytes: at stride 32, an offset of 100 with 50 vertices covers
  // bytes 3200 to 4800. The arithmetic saturates, so an overflowing range becomes huge and fails
  // the size test; wrapped around, it could look small and pass.
  const std::uint64_t vertex_count = vertices_mapping->items_count;
  const auto vertex_start = mul_sat(stride, vertices_mapping->items_offset);
  const auto vertex_end = mul_sat(stride, add_sat(vertices_mapping->items_offset, vertex_count));
  if (vertex_end > vertex_bytes->size()) {
    return std::unexpected(ExportError::vertex_decode(
        fmt::format("vertex range {}..{} exceeds buffer size {}", vertex_start, vertex_end, vertex_bytes->size())));
  }
  const std::uint64_t index_size = index_block.index_size;
  const auto index_start = mul_sat(index_size, indices_mapping->items_offset);
  const auto index_end = mul_sat(index_size, add_sat(indices_mapping->items_offset, indices_mapping->items_count));
  if (index_end > index_bytes->size()) {
    return std::unexpected(ExportError::index_decode(
        fmt::format("index range {}..{} exceeds buffer size {}", index_start, index_end, index_bytes->size())));
  }
  // An index size of 0 makes the byte range above empty, so it passes that test whatever the item
  // count. It has to be caught here, before the count is used to size the list.
  if (index_size != 2 && index_size != 4)
    return std::unexpected(ExportError::index_decode(fmt::format("unsupported index size: {}", index_size)));

  MeshData mesh;
  const auto index_range = index_bytes->subspan(index_start, index_end - index_start);
  // The range test has shown that the buffer really holds this many indices, so a made-up count
  // cannot ask for a huge allocation.
  mesh.indices.resize(indices_mapping->items_count);
  for (std::size_t k = 0; k < mesh.indices.size(); ++k) {
    // The value is relative to this mapping's first vertex, which is why the test below uses the
    // mapping's vertex count and not the size of the block.
    const std::uint32_t value = index_size == 2 ? data::le::u16(index_range, 2 * k) : data::le::u32(index_range, 4 * k);
    // Consumers index the mesh's vertex lists with these, so one past them is refused here.
    if (value >= vertex_count) {
      return std::unexpected(ExportError::index_decode(
          fmt::format("index {} at position {} is out of range for {} vertices", value, k, vertex_count)));
    }
    mesh.indices[k] = value;
  }

  // Exactly vertex_count strides long, so the decoder, which derives its count from the length,
  // agrees with the limit the indices were checked against.
  const auto vertex_range = vertex_bytes->subspan(vertex_start, vertex_end - vertex_start);
  mesh.attributes = decode_mesh_attributes(vertex_range, stride, format);
  // Must follow the decode: it changes the finished positions and normals, and goes back to the
  // raw vertex bytes for the bone numbers.
  if (bone_transform != nullptr) {
    apply_bone_transform(mesh.attributes.positions, mesh.attributes.normals, vertex_range, stride, format,
                         *bone_transform);
  }
  return mesh;
}

}  // namespace

// Each list either has one element per whole vertex or is empty, when the format lacks the
// attribute or it does not fit in the stride. Bytes left over at the end are ignored: 70 bytes at
// stride 32 give 2 vertices.
MeshAttributes decode_mesh_attributes(std::span<const std::uint8_t> vertices, std::uint64_t stride,
                                      const VertexFormat& format) {
  MeshAttributes out;
  if (stride == 0) return out;
  const std::size_t count = vertices.size() / stride;
  const auto* position = attribute_in_stride(format, AttributeKind::Position, stride);
  const auto* normal = attribute_in_stride(format, AttributeKind::Normal, stride);
  const auto* uv = attribute_in_stride(format, AttributeKind::TexCoord0, stride);
  if (position != nullptr) {
    out.positions = decode_attribute<Vec3>(vertices, count, stride, position->offset, [](const std::uint8_t* p) {
      float x, y, z;
      // Copied bytewise because an attribute may start at an address not aligned for float.
      std::memcpy(&x, p, 4);
      std::memcpy(&y, p + 4, 4);
      std::memcpy(&z, p + 8, 4);
      return Vec3{x, y, -z};
    });
  }
  if (normal != nullptr) {
    out.normals = decode_attribute<Vec3>(vertices, count, stride, normal->offset, [](const std::uint8_t* p) {
      // z is negated here as for positions, so normals stay consistent with the flipped surface.
      return Vec3{kSignedByteOver127[p[0]], kSignedByteOver127[p[1]], -kSignedByteOver127[p[2]]};
    });
  }
  if (uv != nullptr) {
    // Fetched once and captured as a pointer, so the per-vertex code does not go through the
    // static's initialization check.
    const float* const half_plus_half = half_plus_half_table().data();
    out.uvs = decode_attribute<Vec2>(vertices, count, stride, uv->offset, [half_plus_half](const std::uint8_t* p) {
      std::uint32_t value;
      std::memcpy(&value, p, 4);
      // The bytes are little-endian: the first two hold u and the next two v. Swapping on a
      // big-endian machine keeps u in the low 16 bits for the masks below.
      if constexpr (std::endian::native == std::endian::big) value = std::byteswap(value);
      return Vec2{half_plus_half[value & 0xFFFFU], half_plus_half[value >> 16]};
    });
  }
  return out;
}

// Moves the vertices of the listed bones in place and leaves the others alone. Positions have
// already had z negated, so the matrix acts on flipped coordinates and has to be expressed in that
// space. Without a bone attribute nothing moves.
void apply_bone_transform(std::vector<Vec3>& positions, std::vector<Vec3>& normals,
                          std::span<const std::uint8_t> vertices, std::uint64_t stride, const VertexFormat& format,
                          const PitchTransform& transform) {
  const auto* bones = attribute_in_stride(format, AttributeKind::BoneIndices, stride);
  if (bones == nullptr || positions.empty()) return;
  const auto& m = transform.matrix;
  const std::size_t count = std::min<std::size_t>(positions.size(), vertices.size() / stride);
  for (std::size_t i = 0; i < count; ++i) {
    // Just the first bone index of a vertex is read and no weights are applied, so a vertex moves
    // completely or not at all.
    const std::uint8_t bone = vertices[i * stride + bones->offset];
    if (std::ranges::find(transform.bones, bone) == transform.bones.end()) continue;
    const auto p = positions[i];
    // The matrix is stored by columns, with the translation in elements 12 to 14. An identity
    // matrix with m[13] = 2 takes (1, 1, 0) to (1, 3, 0).
    positions[i] = {m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12], m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
                    m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]};
    if (i < normals.size()) {
      const auto n = normals[i];
      // Normals are directions, so the translation is left out. They are not rescaled, so they
      // keep their length only if the matrix does not scale.
      normals[i] = {m[0] * n[0] + m[4] * n[1] + m[8] * n[2], m[1] * n[0] + m[5] * n[1] + m[9] * n[2],
                    m[2] * n[0] + m[6] * n[1] + m[10] * n[2]};
    }
  }
}

// The meshes follow the order of the level's render set names, less the skipped ones. `assets` and
// `path_index` may be null: without assets no names can be looked up, so nothing is skipped,
// materials get numeric names and no material path is set.
std::expected<std::vector<RenderSetMesh>, krev_core::ErrorReport> extract_render_set_meshes(
    const models::VisualPrototype& visual, const models::Geometry& geometry, const data::AssetsBin* assets,
    const data::PathIdIndex* path_index, const models::Lod& lod, bool keep_cracks,
    const PitchTransform* bone_transform) {
  std::vector<RenderSetMesh> meshes;
  for (const std::uint32_t name_id : lod.render_set_names) {
    auto it = std::ranges::find(visual.render_sets, name_id, &models::RenderSet::name_id);
    if (it == visual.render_sets.end()) return std::unexpected(report(ExportError::render_set_not_found(name_id)));
    const auto& render_set = *it;
    if (assets != nullptr) {
      // A name that cannot be resolved is no reason to skip; the render set is decoded as usual.
      if (auto name = assets->lookup_id(name_id); name && skipped(*name, keep_cracks)) continue;
    }
    auto data = decode_render_set(render_set, geometry, true, bone_transform);
    if (!data) return std::unexpected(report(std::move(data.error())));

    RenderSetMesh mesh;
    mesh.positions = std::move(data->attributes.positions);
    mesh.normals = std::move(data->attributes.normals);
    mesh.uvs = std::move(data->attributes.uvs);
    mesh.indices = std::move(data->indices);
    const auto material = assets != nullptr ? assets->lookup_id(render_set.material_name_id) : std::nullopt;
    // An unresolved id still gives a stable name, for example material_0x00001A2B for 0x1A2B.
    mesh.material_name =
        material ? std::string(*material) : fmt::format("material_0x{:08X}", render_set.material_name_id);
    if (render_set.material_mfm_path_id != 0 && path_index != nullptr && assets != nullptr) {
      if (auto entry = path_index->find(render_set.material_mfm_path_id); entry != path_index->end()) {
        // Takes the entry's own name without its .mfm ending, whereas extract_hull_meshes stores
        // the result of full_path with the ending left on. The two material_path values are not
        // interchangeable.
        std::string_view name = assets->path_entries()[entry->second].name;
        if (name.ends_with(".mfm")) name.remove_suffix(4);
        mesh.material_path = std::string(name);
      }
    }
    meshes.push_back(std::move(mesh));
  }
  return meshes;
}

// `path_index` must have been built from the same `assets`, because its entries are used to look
// up paths there. A bone transform, when given, is applied to each mesh extracted.
std::expected<std::vector<HullMesh>, krev_core::ErrorReport> extract_hull_meshes(
    const models::VisualPrototype& visual, const models::Geometry& geometry, const data::AssetsBin& assets,
    const data::PathIdIndex& path_index, std::size_t lod_index, bool keep_cracks,
    const PitchTransform* bone_transform) {
  std::vector<HullMesh> meshes;
  // A visual with fewer levels than asked for gives an empty list, not an error, so a part without
  // this level drops out while the rest of the ship is still built.
  if (lod_index >= visual.lods.size()) return meshes;
  for (const std::uint32_t name_id : visual.lods[lod_index].render_set_names) {
    auto it = std::ranges::find(visual.render_sets, name_id, &models::RenderSet::name_id);
    if (it == visual.render_sets.end()) return std::unexpected(report(ExportError::render_set_not_found(name_id)));
    const auto& render_set = *it;
    // The placeholder contains none of the skip markers, so a render set with an unresolved name
    // is kept under it.
    const std::string_view name = assets.lookup_id(name_id).value_or("<unknown>");
    if (skipped(name, keep_cracks)) continue;
    auto data = decode_render_set(render_set, geometry, false, bone_transform);
    if (!data) return std::unexpected(report(std::move(data.error())));

    HullMesh mesh;
    mesh.name = std::string(name);
    mesh.positions = std::move(data->attributes.positions);
    mesh.normals = std::move(data->attributes.normals);
    mesh.uvs = std::move(data->attributes.uvs);
    mesh.indices = std::move(data->indices);
    // Kept even when the index has no path for it, in which case material_path stays unset. An id
    // of 0 means no material reference.
    mesh.material_id = render_set.material_mfm_path_id;
    if (render_set.material_mfm_path_id != 0) {
      if (auto entry = path_index.find(render_set.material_mfm_path_id); entry != path_index.end())
        mesh.material_path = assets.full_path(entry->second, path_index);
    }
    meshes.push_back(std::move(mesh));
  }
  return meshes;
}

// Builds the path index for this one call. A caller with many parts should build it once and use
// the overload above, as build_hull_meshes does.
std::expected<std::vector<HullMesh>, krev_core::ErrorReport> extract_hull_meshes(
    const models::VisualPrototype& visual, const models::Geometry& geometry, const data::AssetsBin& assets,
    std::size_t lod_index, bool keep_cracks, const PitchTransform* bone_transform) {
  return extract_hull_meshes(visual, geometry, assets, assets.build_path_id_index(), lod_index, keep_cracks,
                             bone_transform);
}

}  // namespace dovuzeruro::model_export
