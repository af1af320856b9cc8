#pragma once
// Visual prototypes of assets.bin (".visual"): a model's skeleton, its render sets, its levels of
// detail and the path id of its merged geometry; and the look-up of the visual behind a resource path.

#include "dovuzeruro/data/assets_bin.hpp"
#include "dovuzeruro/models/mat4.hpp"

#include <krev_core/error_report.hpp>

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace dovuzeruro::models {

struct VisualError {
  enum class Kind { DataTooShort, ParseError };
  Kind kind = Kind::ParseError;
  std::uint64_t offset = 0, need = 0, have = 0;  // DataTooShort
  std::string text;                              // ParseError

  std::string to_string() const;
};

// Five parallel lists, one entry per node. Name look-ups go through the name map (entry k of
// name_map_name_ids names node name_map_node_ids[k]); a parent of 0xFFFF marks a root.
struct VisualNodes {
  std::vector<std::uint32_t> name_map_name_ids;
  std::vector<std::uint16_t> name_map_node_ids;
  std::vector<std::uint32_t> name_ids;
  std::vector<Mat4> matrices;
  std::vector<std::uint16_t> parent_ids;

  void write_json(nlohmann::ordered_json& out) const;
};

struct BoundingBox {
  std::array<float, 3> min{};
  std::array<float, 3> max{};

  void write_json(nlohmann::ordered_json& out) const;
};

struct RenderSet {
  static constexpr std::uint64_t kSize = 40;

  std::uint32_t name_id = 0;
  std::uint32_t material_name_id = 0;
  std::uint32_t vertices_mapping_id = 0;
  std::uint32_t indices_mapping_id = 0;
  std::uint64_t material_mfm_path_id = 0;
  bool skinned = false;
  std::vector<std::uint32_t> node_name_ids;

  void write_json(nlohmann::ordered_json& out) const;
};

struct Lod {
  static constexpr std::uint64_t kSize = 16;

  float extent = 0;
  bool casts_shadow = false;
  std::vector<std::uint32_t> render_set_names;  // string ids of render sets

  void write_json(nlohmann::ordered_json& out) const;
};

struct VisualPrototype {
  static constexpr std::uint64_t kRecordSize = 112;
  static constexpr std::uint16_t kNoParent = 0xFFFF;

  VisualNodes nodes;
  std::uint64_t merged_geometry_path_id = 0;
  bool underwater_model = false;
  bool abovewater_model = false;
  BoundingBox bounding_box;
  std::vector<RenderSet> render_sets;
  std::vector<Lod> lods;

  // `bytes` run from the record's first byte to the end of its database's data.
  [[nodiscard]] static std::expected<VisualPrototype, VisualError> parse(std::span<const std::uint8_t> bytes);

  // The node of the first name-map entry whose name is `name`; nothing when the entry's node index
  // has no matrix (at or beyond the node count).
  std::optional<std::uint16_t> find_node(std::string_view name, const data::AssetsBin& assets) const;
  std::optional<Mat4> node_local_matrix(std::string_view name, const data::AssetsBin& assets) const;
  // The node's matrix with its ancestors' on the left, root first. A parent chain that loops (longer
  // than the node count) gives nothing.
  std::optional<Mat4> node_world_matrix(std::string_view name, const data::AssetsBin& assets) const;

  void write_json(nlohmann::ordered_json& out) const;
};

// The bytes of the visual record behind `path`, a ".visual" resource or a ".model" whose visual it
// follows; ready for VisualPrototype::parse.
[[nodiscard]] std::expected<std::span<const std::uint8_t>, krev_core::ErrorReport> resolve_model_visual(
    const data::AssetsBin& assets, std::string_view path, const data::PathIdIndex& index);

}  // namespace dovuzeruro::models
