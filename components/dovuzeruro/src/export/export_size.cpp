/*
 * Estimates how many bytes an export will take, from vertex and index counts and texture
 * resolutions alone. The stats functions count each part's render sets and armor zones,
 * size_model_from_stats spreads those counts over the placed instances, and the resulting
 * ExportSizeModel answers estimates for changing options. Texture paths are numbered with slots,
 * so that a texture shared by base materials and schemes is counted once. A scheme must be
 * registered through set_scheme_textures before estimate accepts it. Sums and products of bytes
 * saturate instead of wrapping.
 */
#include "dovuzeruro/export/export_size.hpp"

#include "dovuzeruro/game_params/ttx/armor_materials.hpp"
#include "dovuzeruro/models/vertex_format.hpp"

#include "data/le.hpp"
#include "export/render_set_lookup.hpp"

#include <krev_core/saturating_cast.hpp>

#include <algorithm>
#include <string_view>

namespace dovuzeruro::model_export {
namespace {

using data::le::add_sat;
using data::le::mul_sat;

template <class E>
krev_core::ErrorReport report(E error) {
  // The text has to be taken first, because the next line moves the error away.
  auto text = error.to_string();
  return krev_core::ErrorReport::from(std::move(error), std::move(text));
}

}  // namespace

// Picks the size a texture will have in the export, or nothing for an empty list. The list must
// run from the largest size to the smallest: front() serves as the highest, back() as the
// smallest, and the first entry that fits is taken as the best one.
std::optional<std::pair<std::uint32_t, std::uint32_t>> exported_texture_size(const ResolutionList& resolutions,
                                                                             TextureRequest request) {
  if (resolutions.empty()) return std::nullopt;
  switch (request.kind) {
    case TextureRequest::Kind::Highest: return resolutions.front();
    case TextureRequest::Kind::SkipVariants:
      // Skipping past the end yields the last entry: with 3 sizes, a skip of 5 reads index 2. The
      // minimum is taken in 64 bits, before the cast could cut the number.
      return resolutions[static_cast<std::size_t>(std::min<std::uint64_t>(request.skip, resolutions.size() - 1))];
    case TextureRequest::Kind::MaxDimension: {
      const auto fits = [&](std::pair<std::uint32_t, std::uint32_t> size) {
        return std::max(size.first, size.second) <= request.max;
      };
      if (const auto it = std::ranges::find_if(resolutions, fits); it != resolutions.end()) return *it;
      // Even the smallest file is too large: the export shrinks it by halves, as the decoder does.
      auto size = resolutions.back();
      // With max = 100, 1024x512 goes through 512x256, 256x128 and 128x64 to 64x32. The loop also
      // ends once a side is down to 1, so no side becomes 0 and the result may still exceed max,
      // as 2048x1 would.
      while (size.second >= 2 && size.first > 1 && !fits(size)) {
        size.first /= 2;
        size.second /= 2;
      }
      return size;
    }
  }
  return resolutions.front();
}

std::uint64_t raw_texture_bytes(const ResolutionList& resolutions, TextureRequest request) {
  const auto size = exported_texture_size(resolutions, request);
  if (!size) return 0;
  // Widening the first factor keeps the product of two 32-bit sides within 64 bits; only the
  // factor for the texel size can overflow, and mul_sat caps that.
  return mul_sat(std::uint64_t{size->first} * size->second, kTexelBytes);
}

// base_slots_ is filled in the iteration order of base_textures_, and estimate_bytes walks both
// side by side with a counter. The map must therefore stay unchanged after construction, or the
// slots would belong to other textures.
ExportSizeModel::ExportSizeModel(std::vector<std::vector<LodStats>> sub_models, TextureMap base_textures,
                                 std::uint64_t armor_vertices, std::uint64_t armor_indices)
    : sub_models_(std::move(sub_models)),
      base_textures_(std::move(base_textures)),
      armor_vertices_(armor_vertices),
      armor_indices_(armor_indices) {
  base_slots_.reserve(base_textures_.size());
  for (const auto& [path, resolutions] : base_textures_) base_slots_.push_back(texture_slot(path));
  grow_marks();
}

// Gives each distinct path the next free number, so slots run from 0 without gaps and can index
// marks_. A caller must run grow_marks() after adding paths and before the next estimate.
std::uint32_t ExportSizeModel::texture_slot(std::string_view path) {
  if (const auto it = slots_.find(path); it != slots_.end()) return it->second;
  const auto slot = static_cast<std::uint32_t>(slots_.size());
  slots_.emplace(std::string(path), slot);
  return slot;
}

// A new mark is 0, which no pass uses as its number, so a new texture starts out as not yet
// counted.
void ExportSizeModel::grow_marks() { marks_.resize(slots_.size(), 0); }

// Refuses the estimate while a chosen scheme has no textures registered. It goes through the whole
// list first, so the caller learns of all such schemes at once, each with a flag that is true when
// its textures are pending and false when the scheme is unknown.
std::expected<SizeEstimate, std::vector<MissingScheme>> ExportSizeModel::estimate(
    const ShipModelOptions& options) const {
  if (const auto* ids = std::get_if<std::vector<CamoSchemeId>>(&options.camo)) {
    std::vector<MissingScheme> missing;
    for (const CamoSchemeId id : *ids) {
      const auto it = scheme_textures_.find(id);
      if (it == scheme_textures_.end()) {
        missing.push_back({id, false});
      } else if (std::holds_alternative<PendingScheme>(it->second)) {
        missing.push_back({id, true});
      }
    }
    if (!missing.empty()) return std::unexpected(std::move(missing));
  }
  return estimate_bytes(options);
}

// Adds up geometry and textures without checking for missing schemes; one that is unknown or
// pending adds nothing. Although const, it advances pass_ and writes marks_ when schemes are
// chosen, so calls on one model must not run at the same time.
SizeEstimate ExportSizeModel::estimate_bytes(const ShipModelOptions& options) const {
  SizeEstimate out;
  if (includes_mesh(options.contents)) {
    for (const auto& lods : sub_models_) {
      // An empty list is skipped also because size() - 1 below would wrap. A level beyond the last
      // one uses the last: lod 5 of 3 levels reads index 2.
      if (lods.empty()) continue;
      const LodStats& level = lods[std::min<std::size_t>(options.lod, lods.size() - 1)];
      out.geometry_bytes = add_sat(
          out.geometry_bytes, add_sat(mul_sat(level.vertices, kMeshVertexBytes), mul_sat(level.indices, kIndexBytes)));
    }
  }
  if (includes_armor(options.contents)) {
    out.geometry_bytes = add_sat(
        out.geometry_bytes, add_sat(mul_sat(armor_vertices_, kArmorVertexBytes), mul_sat(armor_indices_, kIndexBytes)));
  }
  // Textures go with the mesh, so an export of armor alone ends here and texture_bytes keeps its
  // initial value.
  if (!includes_mesh(options.contents) || !options.textures) return out;

  std::uint64_t total = 0;
  const auto* ids = std::get_if<std::vector<CamoSchemeId>>(&options.camo);
  // Without a scheme list just the base textures count, and as map keys their paths are distinct
  // already, so no marks are needed.
  if (ids == nullptr) {
    for (const auto& [path, resolutions] : base_textures_) {
      total = add_sat(total, raw_texture_bytes(resolutions, options.texture_request));
    }
  } else {
    // A texture is counted at its first place: the base textures, then the schemes in list order.
    if (++pass_ == 0) {
      std::ranges::fill(marks_, 0);
      pass_ = 1;
    }
    auto count = [&](std::uint32_t slot, const ResolutionList& resolutions) {
      if (marks_[slot] == pass_) return;
      marks_[slot] = pass_;
      total = add_sat(total, raw_texture_bytes(resolutions, options.texture_request));
    };
    std::size_t n = 0;
    for (const auto& [path, resolutions] : base_textures_) count(base_slots_[n++], resolutions);
    for (const CamoSchemeId id : *ids) {
      const auto it = scheme_textures_.find(id);
      const auto* textures = it == scheme_textures_.end() ? nullptr : std::get_if<TextureResolutions>(&it->second);
      if (textures == nullptr) continue;
      // The lookup is not tested because set_scheme_textures fills both maps together. Slot k
      // belongs to texture k of the same list, so the two must be replaced together.
      const auto& slots = scheme_slots_.find(id)->second;
      for (std::size_t k = 0; k < textures->size(); ++k) count(slots[k], (*textures)[k].second);
    }
  }
  // The total is scaled as a double, which is exact only up to 2^53, enough for an estimate; the
  // cast back saturates.
  out.texture_bytes = krev_core::saturating_cast<std::uint64_t>(static_cast<double>(total) * kPngBytesPerRawByte);
  return out;
}

// Registers a scheme's textures, replacing a pending mark or an earlier list. The slots are taken
// before the list is moved into the map, and marks_ grows at once so that each new slot has a
// mark.
void ExportSizeModel::set_scheme_textures(CamoSchemeId id, TextureResolutions textures) {
  std::vector<std::uint32_t> slots;
  slots.reserve(textures.size());
  for (const auto& [path, resolutions] : textures) slots.push_back(texture_slot(path));
  grow_marks();
  scheme_slots_.insert_or_assign(id, std::move(slots));
  scheme_textures_.insert_or_assign(id, std::move(textures));
}

// Also drops textures registered earlier, so estimate reports the scheme as pending until
// set_scheme_textures is called again.
void ExportSizeModel::mark_scheme_pending(CamoSchemeId id) {
  scheme_slots_.erase(id);
  scheme_textures_.insert_or_assign(id, PendingScheme{});
}

// Removes just the pending mark: textures that have arrived in the meantime stay. Afterwards
// estimate reports the scheme as missing but not pending.
void ExportSizeModel::clear_pending_scheme(CamoSchemeId id) {
  const auto it = scheme_textures_.find(id);
  if (it != scheme_textures_.end() && std::holds_alternative<PendingScheme>(it->second)) scheme_textures_.erase(it);
}

// Sums the counts of the named render sets and collects their distinct material names. A name
// without a render set is an error even if the set would be skipped, since the search comes before
// the skip test.
std::expected<RenderSetStats, ExportError> render_set_stats(
    const models::VisualPrototype& visual, const models::Geometry& geometry, const data::AssetsBin& assets,
    const data::PathIdIndex& path_index, std::span<const std::uint32_t> render_set_names, bool keep_cracks) {
  RenderSetStats out;
  for (const std::uint32_t name_id : render_set_names) {
    const auto set = std::ranges::find(visual.render_sets, name_id, &models::RenderSet::name_id);
    if (set == visual.render_sets.end()) return std::unexpected(ExportError::render_set_not_found(name_id));
    // An id that has no known name cannot be tested, so its set is counted.
    if (const auto name = assets.lookup_id(name_id); name && detail::skip_render_set(*name, keep_cracks)) continue;
    const auto ranges = detail::find_render_set_ranges(*set, geometry);
    if (!ranges) return std::unexpected(ranges.error());

    // Only the format's name is read: the counts come from the mapping tables.
    const auto format = models::parse_vertex_format(ranges->vertex_block->format_name);
    // Sets whose format has no position add no vertices, yet their indices still count.
    if (format.find(models::AttributeKind::Position) != nullptr) out.vertices += ranges->vertices->items_count;
    out.indices += ranges->indices->items_count;

    const auto material = detail::material_file_stem(*set, assets, path_index);
    if (material && !out.material_names.contains(*material)) out.material_names.emplace(*material);
  }
  return out;
}

std::expected<ModelPartStats, krev_core::ErrorReport> model_part_stats(const ShipModel& model, const ModelPart& part,
                                                                       const data::AssetsBin& assets,
                                                                       const data::PathIdIndex& path_index) {
  const auto geometry = models::Geometry::parse(part.geometry);
  if (!geometry) return std::unexpected(report(geometry.error()).context("Failed to parse geometry"));

  ModelPartStats out;
  out.lods.reserve(part.visual.lods.size());
  // One entry is added per level, in the visual's order, so that the estimate can use the level
  // number as an index.
  for (const models::Lod& lod : part.visual.lods) {
    auto stats = render_set_stats(part.visual, *geometry, assets, path_index, lod.render_set_names, model.keep_cracks);
    if (!stats) return std::unexpected(report(std::move(stats.error())));
    out.lods.push_back({stats->vertices, stats->indices});
    out.material_names.merge(stats->material_names);
  }

  // Null when the ship has no hull armor; the grouping is then called without a map.
  const auto* hull_map = model.hull_armor ? &*model.hull_armor : nullptr;
  for (const models::ArmorModel& armor : geometry->armors) {
    for (const auto& zone : game_params::ttx::group_armor_by_zone(armor, hull_map, nullptr)) {
      out.armor_vertices += zone.positions.size();
      out.armor_indices += zone.indices.size();
    }
  }
  return out;
}

std::expected<ShipPartStats, krev_core::ErrorReport> ship_part_stats(const ShipModel& model,
                                                                     const data::AssetsBin& assets,
                                                                     const data::PathIdIndex& path_index) {
  ShipPartStats out;
  const auto collect = [&](const std::vector<ModelPart>& parts,
                           std::vector<ModelPartStats>& into) -> std::optional<krev_core::ErrorReport> {
    into.reserve(parts.size());
    for (const ModelPart& part : parts) {
      auto stats = model_part_stats(model, part, assets, path_index);
      if (!stats) return std::move(stats.error());
      // The names are copied before the next line moves the stats away.
      for (const auto& name : stats->material_names) out.material_names.insert(name);
      into.push_back(std::move(*stats));
    }
    return std::nullopt;
  };
  if (auto error = collect(model.hull_parts, out.hull_parts)) return std::unexpected(std::move(*error));
  if (auto error = collect(model.turret_models, out.turret_models)) return std::unexpected(std::move(*error));
  if (auto error = collect(model.misc_models, out.misc_models)) return std::unexpected(std::move(*error));
  return out;
}

// Counts per placed instance, not per model: a turret model used by three instances enters
// sub_models three times, and its armor is added three times. Misc parts contribute their levels
// but no armor.
ExportSizeModel size_model_from_stats(const ShipModel& model, const ShipPartStats& stats,
                                      ExportSizeModel::TextureMap base_textures) {
  std::vector<std::vector<LodStats>> sub_models;
  sub_models.reserve(stats.hull_parts.size() + model.turrets.size() + model.misc_parts.size());
  std::uint64_t armor_vertices = 0, armor_indices = 0;
  for (const ModelPartStats& hull : stats.hull_parts) {
    sub_models.push_back(hull.lods);
    armor_vertices = add_sat(armor_vertices, hull.armor_vertices);
    armor_indices = add_sat(armor_indices, hull.armor_indices);
  }
  // An index the assembly did not give out stands for no model: such an instance counts nothing.
  for (const TurretInstance& turret : model.turrets) {
    if (turret.model_index >= stats.turret_models.size()) continue;
    const ModelPartStats& turret_model = stats.turret_models[turret.model_index];
    sub_models.push_back(turret_model.lods);
    armor_vertices = add_sat(armor_vertices, turret_model.armor_vertices);
    armor_indices = add_sat(armor_indices, turret_model.armor_indices);
  }
  for (const MiscPart& misc : model.misc_parts) {
    if (misc.model_index < stats.misc_models.size()) sub_models.push_back(stats.misc_models[misc.model_index].lods);
  }
  return ExportSizeModel(std::move(sub_models), std::move(base_textures), armor_vertices, armor_indices);
}

}  // namespace dovuzeruro::model_export
