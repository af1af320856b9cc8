#pragma once
// The render sets of one level of detail of a visual as meshes: positions, normals and texture
// coordinates in the export's axes (z negated), triangle indices, a name and a material reference.
// extract_render_set_meshes serves the GLB export, extract_hull_meshes the armor viewer.

#include "dovuzeruro/data/assets_bin.hpp"
#include "dovuzeruro/export/export_types.hpp"
#include "dovuzeruro/models/geometry.hpp"
#include "dovuzeruro/models/mat4.hpp"
#include "dovuzeruro/models/vertex_format.hpp"
#include "dovuzeruro/models/visual.hpp"

#include <krev_core/error_report.hpp>

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace dovuzeruro::model_export {

using Vec2 = std::array<float, 2>;
using Vec3 = models::Vec3;
using Rgba = std::array<float, 4>;

// Where a mesh sits relative to the ship, already in the meshes' axes (z flipped).
struct MountInfo {
  models::Mat4 transform{};
  friend bool operator==(const MountInfo&, const MountInfo&) = default;
};

struct RenderSetMesh {
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;
  std::vector<Vec2> uvs;
  std::vector<std::uint32_t> indices;  // three per triangle, numbering this mesh's vertices
  std::string material_name;
  std::optional<std::string> material_path;  // the material file's name without ".mfm"
};

struct HullMesh {
  std::string name;
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;
  std::vector<Vec2> uvs;
  std::vector<std::uint32_t> indices;
  std::vector<Rgba> colors;                  // empty as extracted
  std::optional<std::string> material_path;  // the material file's full path, ".mfm" kept
  std::uint64_t material_id = 0;             // the material file's path id, kept without a path
  std::optional<MountInfo> mount;
  MeshCategory category = MeshCategory::Hull;
};

struct PitchTransform;  // export/ship.hpp

struct MeshAttributes {
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;
  std::vector<Vec2> uvs;
};

// The first position, normal and texture coordinate of each vertex in `vertices` (stride bytes
// apart). A kind the format lacks, or places past the stride, stays empty.
[[nodiscard]] MeshAttributes decode_mesh_attributes(std::span<const std::uint8_t> vertices, std::uint64_t stride,
                                                    const models::VertexFormat& format);

// Moves the vertices whose first bone index is one of the pitch's bones by its matrix (normals
// without the translation). Works on converted coordinates; does nothing when the format has no bone
// indices inside the stride.
void apply_bone_transform(std::vector<Vec3>& positions, std::vector<Vec3>& normals,
                          std::span<const std::uint8_t> vertices, std::uint64_t stride,
                          const models::VertexFormat& format, const PitchTransform& transform);

// The meshes of `lod`'s render sets in its order, or the first ExportError in the report. Without
// `assets` every mesh is named after its material name id and has no material path.
[[nodiscard]] std::expected<std::vector<RenderSetMesh>, krev_core::ErrorReport> extract_render_set_meshes(
    const models::VisualPrototype& visual, const models::Geometry& geometry, const data::AssetsBin* assets,
    const data::PathIdIndex* path_index, const models::Lod& lod, bool keep_cracks,
    const PitchTransform* bone_transform);

// The meshes of level `lod_index` for the armor viewer; a level the visual lacks gives none. Pass the
// index of `assets` when several parts of one ship are extracted, so it is built once.
[[nodiscard]] std::expected<std::vector<HullMesh>, krev_core::ErrorReport> extract_hull_meshes(
    const models::VisualPrototype& visual, const models::Geometry& geometry, const data::AssetsBin& assets,
    const data::PathIdIndex& path_index, std::size_t lod_index, bool keep_cracks, const PitchTransform* bone_transform);
[[nodiscard]] std::expected<std::vector<HullMesh>, krev_core::ErrorReport> extract_hull_meshes(
    const models::VisualPrototype& visual, const models::Geometry& geometry, const data::AssetsBin& assets,
    std::size_t lod_index, bool keep_cracks, const PitchTransform* bone_transform);

}  // namespace dovuzeruro::model_export
