#pragma once
// How a render set finds its data in a geometry file, shared by the mesh extraction and the size
// model so that the size estimate fails and skips exactly where an export would.

#include "dovuzeruro/data/assets_bin.hpp"
#include "dovuzeruro/export/export_types.hpp"
#include "dovuzeruro/models/geometry.hpp"
#include "dovuzeruro/models/visual.hpp"

#include <algorithm>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

namespace dovuzeruro::model_export::detail {

// Crack sets are left out unless cracks are kept; the patches and hidden sets that cover the cracks
// are left out when they are.
inline bool skip_render_set(std::string_view name, bool keep_cracks) {
  if (!keep_cracks) return name.contains("_crack_");
  return name.contains("_patch_") || name.contains("_hide");
}

inline const models::MappingEntry* find_mapping(const std::vector<models::MappingEntry>& table, std::uint32_t id) {
  const auto it = std::ranges::find(table, id, &models::MappingEntry::mapping_id);
  return it == table.end() ? nullptr : &*it;
}

// A render set's ranges and the blocks they lie in.
struct RenderSetRanges {
  const models::MappingEntry* vertices = nullptr;
  const models::MappingEntry* indices = nullptr;
  const models::VertexBlock* vertex_block = nullptr;
  const models::IndexBlock* index_block = nullptr;
};

inline std::expected<RenderSetRanges, ExportError> find_render_set_ranges(const models::RenderSet& render_set,
                                                                          const models::Geometry& geometry) {
  const auto* vertices = find_mapping(geometry.vertices_mapping, render_set.vertices_mapping_id);
  if (vertices == nullptr)
    return std::unexpected(ExportError::vertices_mapping_not_found(render_set.vertices_mapping_id));
  const auto* indices = find_mapping(geometry.indices_mapping, render_set.indices_mapping_id);
  if (indices == nullptr) return std::unexpected(ExportError::indices_mapping_not_found(render_set.indices_mapping_id));
  if (vertices->block_index >= geometry.vertex_blocks.size()) {
    return std::unexpected(
        ExportError::buffer_index_out_of_range(vertices->block_index, geometry.vertex_blocks.size()));
  }
  if (indices->block_index >= geometry.index_blocks.size()) {
    return std::unexpected(ExportError::buffer_index_out_of_range(indices->block_index, geometry.index_blocks.size()));
  }
  return RenderSetRanges{vertices, indices, &geometry.vertex_blocks[vertices->block_index],
                         &geometry.index_blocks[indices->block_index]};
}

// The name of the render set's material file without ".mfm"; nothing without a material or when the
// index lacks its path id. The view points into `assets`.
inline std::optional<std::string_view> material_file_stem(const models::RenderSet& render_set,
                                                          const data::AssetsBin& assets,
                                                          const data::PathIdIndex& path_index) {
  if (render_set.material_mfm_path_id == 0) return std::nullopt;
  const auto entry = path_index.find(render_set.material_mfm_path_id);
  if (entry == path_index.end()) return std::nullopt;
  std::string_view name = assets.path_entries()[entry->second].name;
  if (name.ends_with(".mfm")) name.remove_suffix(4);
  return name;
}

}  // namespace dovuzeruro::model_export::detail
