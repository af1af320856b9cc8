#pragma once
// How large the GLB of an export will be, without exporting: the counts and texture sizes of one ship,
// gathered once, from which the export dialog gets a figure for any choice of contents, level of
// detail, texture size and camouflage schemes while it draws.
//
//   auto sizes = build_export_size_model(model);   // on the dialog's loader thread
//   auto figure = sizes->estimate(options);        // every frame; missing schemes are priced with
//                                                  // list_camo_schemes and stored with set_scheme_textures

#include "dovuzeruro/data/assets_bin.hpp"
#include "dovuzeruro/export/camo_scheme_id.hpp"
#include "dovuzeruro/export/export_types.hpp"
#include "dovuzeruro/export/ship.hpp"
#include "dovuzeruro/export/texture.hpp"
#include "dovuzeruro/models/geometry.hpp"
#include "dovuzeruro/models/visual.hpp"

#include <krev_core/error_report.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace dovuzeruro::model_export {

struct LodStats {
  std::uint64_t vertices = 0;
  std::uint64_t indices = 0;
  friend bool operator==(const LodStats&, const LodStats&) = default;
};

using MaterialNameSet = std::set<std::string, std::less<>>;

struct RenderSetStats {
  std::uint64_t vertices = 0;
  std::uint64_t indices = 0;
  MaterialNameSet material_names;  // material file names without ".mfm"
};

struct ModelPartStats {
  std::vector<LodStats> lods;  // one per level of the part's visual
  MaterialNameSet material_names;
  std::uint64_t armor_vertices = 0;
  std::uint64_t armor_indices = 0;
};

// (texture path, its resolutions), as a priced camouflage scheme lists them.
using TextureResolutions = std::vector<std::pair<std::string, ResolutionList>>;

// A scheme whose pricing is under way.
struct PendingScheme {
  friend bool operator==(const PendingScheme&, const PendingScheme&) = default;
};
using SchemeTextures = std::variant<PendingScheme, TextureResolutions>;

struct SizeEstimate {
  std::uint64_t geometry_bytes = 0;
  std::uint64_t texture_bytes = 0;
  friend bool operator==(const SizeEstimate&, const SizeEstimate&) = default;
};

// A listed scheme that has no texture list yet; `pending` when its pricing is under way.
struct MissingScheme {
  CamoSchemeId scheme_id;
  bool pending = false;
  friend bool operator==(const MissingScheme&, const MissingScheme&) = default;
};

// Bytes of one item as the GLB export writes it.
inline constexpr std::uint64_t kMeshVertexBytes = 32;   // position, normal, texture coordinate
inline constexpr std::uint64_t kArmorVertexBytes = 40;  // position, normal, RGBA colour
inline constexpr std::uint64_t kIndexBytes = 4;
inline constexpr std::uint64_t kTexelBytes = 4;
inline constexpr double kPngBytesPerRawByte = 0.2004;

// The size in which a texture with these resolutions is exported for the request; nothing for an
// empty list.
[[nodiscard]] std::optional<std::pair<std::uint32_t, std::uint32_t>> exported_texture_size(
    const ResolutionList& resolutions, TextureRequest request);
// Its RGBA bytes before PNG encoding, saturating; 0 for an empty list.
[[nodiscard]] std::uint64_t raw_texture_bytes(const ResolutionList& resolutions, TextureRequest request);

// The counts of one ship, built once; only the scheme textures change afterwards. Not for use from
// two threads at once: the estimate keeps scratch marks between calls so that it allocates nothing.
class ExportSizeModel {
 public:
  using TextureMap = std::map<std::string, ResolutionList, std::less<>>;

  ExportSizeModel() = default;
  // `sub_models`: the levels of every hull part, then of every turret instance, then of every misc
  // part. `base_textures`: the colour textures of the materials that the export uses.
  ExportSizeModel(std::vector<std::vector<LodStats>> sub_models, TextureMap base_textures, std::uint64_t armor_vertices,
                  std::uint64_t armor_indices);

  const std::vector<std::vector<LodStats>>& sub_models() const { return sub_models_; }
  const TextureMap& base_textures() const { return base_textures_; }
  const std::map<CamoSchemeId, SchemeTextures>& scheme_textures() const { return scheme_textures_; }
  std::uint64_t armor_vertices() const { return armor_vertices_; }
  std::uint64_t armor_indices() const { return armor_indices_; }

  // The figure, or, when the options list camouflage schemes that are not priced yet, those schemes
  // in list order. Reads no file and allocates nothing on the way to a figure.
  [[nodiscard]] std::expected<SizeEstimate, std::vector<MissingScheme>> estimate(const ShipModelOptions& options) const;
  // The figure, counting the listed schemes that are priced and leaving out the others.
  [[nodiscard]] SizeEstimate estimate_bytes(const ShipModelOptions& options) const;

  // Stores a finished pricing, replacing any entry.
  void set_scheme_textures(CamoSchemeId id, TextureResolutions textures);
  // Records that a pricing is under way, replacing any entry.
  void mark_scheme_pending(CamoSchemeId id);
  // Undoes a pending mark, so that the scheme is missing again; a priced scheme keeps its list.
  void clear_pending_scheme(CamoSchemeId id);

 private:
  std::uint32_t texture_slot(std::string_view path);
  void grow_marks();

  std::vector<std::vector<LodStats>> sub_models_;
  TextureMap base_textures_;
  std::map<CamoSchemeId, SchemeTextures> scheme_textures_;
  std::uint64_t armor_vertices_ = 0;
  std::uint64_t armor_indices_ = 0;

  // Every texture path gets a number once, so that the estimate can count a texture that several
  // lists share once by marking numbers instead of building a map of paths.
  std::map<std::string, std::uint32_t, std::less<>> slots_;
  std::vector<std::uint32_t> base_slots_;                            // in base_textures_ order
  std::map<CamoSchemeId, std::vector<std::uint32_t>> scheme_slots_;  // parallel to each priced list
  mutable std::vector<std::uint32_t> marks_;                         // per slot: the pass that counted it
  mutable std::uint32_t pass_ = 0;
};

// The counts of one level's render sets, found as the mesh extraction finds them but without
// decoding any vertex or index data.
[[nodiscard]] std::expected<RenderSetStats, ExportError> render_set_stats(
    const models::VisualPrototype& visual, const models::Geometry& geometry, const data::AssetsBin& assets,
    const data::PathIdIndex& path_index, std::span<const std::uint32_t> render_set_names, bool keep_cracks);

// The levels, material names and armor counts of one part of the model.
[[nodiscard]] std::expected<ModelPartStats, krev_core::ErrorReport> model_part_stats(
    const ShipModel& model, const ModelPart& part, const data::AssetsBin& assets, const data::PathIdIndex& path_index);

// The statistics of every part of a model, in the model's order, and their material names united.
struct ShipPartStats {
  std::vector<ModelPartStats> hull_parts;
  std::vector<ModelPartStats> turret_models;
  std::vector<ModelPartStats> misc_models;
  MaterialNameSet material_names;
};
[[nodiscard]] std::expected<ShipPartStats, krev_core::ErrorReport> ship_part_stats(const ShipModel& model,
                                                                                   const data::AssetsBin& assets,
                                                                                   const data::PathIdIndex& path_index);

// The size model of the export from its parts' statistics, before any scheme is priced: the levels of
// every hull part, then of the model of every turret instance and of every misc part (a turret model
// on four mounts counts four times), and the armor of the hull parts and of every turret instance.
[[nodiscard]] ExportSizeModel size_model_from_stats(const ShipModel& model, const ShipPartStats& stats,
                                                    ExportSizeModel::TextureMap base_textures);

// The size model of an assembled ship: the statistics of its parts, the resolutions of the colour
// textures of the materials it uses, and those of the schemes that its camouflage choice lists.
[[nodiscard]] std::expected<ExportSizeModel, krev_core::ErrorReport> build_export_size_model(const ShipModel& model);

// Prices camouflage schemes for the export dialog: for each id, in the order given, the scheme's
// textures on the ship's materials with their resolutions. An id the ship lacks fails the whole call.
[[nodiscard]] std::expected<std::vector<std::pair<CamoSchemeId, TextureResolutions>>, krev_core::ErrorReport>
list_camo_schemes(const ShipModel& model, std::span<const CamoSchemeId> ids);

}  // namespace dovuzeruro::model_export
