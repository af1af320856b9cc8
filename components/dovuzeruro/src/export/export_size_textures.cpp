// The texture side of the size model: the resolutions of the base textures and of the camouflage
// schemes, read once from the texture headers so that the estimate never touches a file.
#include "dovuzeruro/export/camo_textures.hpp"
#include "dovuzeruro/export/export_size.hpp"
#include "dovuzeruro/export/material_texture.hpp"

#include <utility>

namespace dovuzeruro::model_export {
namespace {

template <class E>
krev_core::ErrorReport report(E error) {
  // Taken before the error is moved on the next line.
  auto text = error.to_string();
  return krev_core::ErrorReport::from(std::move(error), std::move(text));
}

std::expected<data::AssetsBin, krev_core::ErrorReport> parse_assets(const ShipModel& model) {
  auto parsed = data::AssetsBin::parse(model.assets_bin.span());
  if (!parsed) return std::unexpected(report(std::move(parsed.error())).context("Failed to parse assets.bin"));
  return std::move(*parsed);
}

// The scheme's textures on the named materials with their resolutions; a texture that cannot be
// sized (not a ".dds", unreadable, a bad header) is left out.
std::expected<TextureResolutions, krev_core::ErrorReport> scheme_resolutions(const CamoSource& source,
                                                                             const GamePath& vfs, CamoSchemeId id,
                                                                             const MaterialNameSet& materials) {
  auto paths = source.scheme_texture_paths(id, materials);
  if (!paths) return std::unexpected(report(std::move(paths.error())));
  TextureResolutions out;
  out.reserve(paths->size());
  for (auto& path : *paths) {
    // A texture without resolutions is passed over quietly, whereas a failure to list the paths
    // above ends the call with an error.
    if (auto resolutions = resolve_dds_variants(vfs, path)) out.emplace_back(std::move(path), std::move(*resolutions));
  }
  return out;
}

}  // namespace

// Gathers all that an ExportSizeModel needs in one pass over the ship. The part stats come first
// because their material names decide which base and scheme textures matter at all.
std::expected<ExportSizeModel, krev_core::ErrorReport> build_export_size_model(const ShipModel& model) {
  const auto assets = parse_assets(model);
  if (!assets) return std::unexpected(assets.error());
  const auto index = assets->build_path_id_index();
  const auto stats = ship_part_stats(model, *assets, index);
  if (!stats) return std::unexpected(stats.error());
  const CamoSource source = build_camo_source(model, *assets);

  ExportSizeModel::TextureMap base;
  for (const CamoMaterial& material : source.items) {
    // Materials that no counted render set uses would only inflate the estimate.
    if (!stats->material_names.contains(material.name)) continue;
    auto path = find_material_texture_path(model.vfs, material.material_path);
    // Several materials may share one texture file; the first that can be sized enters it, and
    // later ones skip the header reading.
    if (!path || base.contains(*path)) continue;
    if (auto resolutions = resolve_dds_variants(model.vfs, *path))
      base.emplace(std::move(*path), std::move(*resolutions));
  }

  auto sizes = size_model_from_stats(model, *stats, std::move(base));
  // Schemes already chosen on the model are registered here, so an estimate with that same choice
  // works right away. One failing scheme fails the whole build.
  if (const auto* ids = std::get_if<std::vector<CamoSchemeId>>(&model.camo)) {
    for (const CamoSchemeId id : *ids) {
      auto textures = scheme_resolutions(source, model.vfs, id, stats->material_names);
      if (!textures) return std::unexpected(std::move(textures.error()));
      sizes.set_scheme_textures(id, std::move(*textures));
    }
  }
  return sizes;
}

// Reads the texture sizes of further schemes without changing a size model; each pair returned has
// what set_scheme_textures takes. Results follow the order of ids, repeats included, and the first
// failure discards them all. Each call parses the assets and counts the parts again, so asking for
// several ids in one call costs less than one call per id.
std::expected<std::vector<std::pair<CamoSchemeId, TextureResolutions>>, krev_core::ErrorReport> list_camo_schemes(
    const ShipModel& model, std::span<const CamoSchemeId> ids) {
  const auto assets = parse_assets(model);
  if (!assets) return std::unexpected(assets.error());
  const auto stats = ship_part_stats(model, *assets, assets->build_path_id_index());
  if (!stats) return std::unexpected(stats.error());
  const CamoSource source = build_camo_source(model, *assets);

  std::vector<std::pair<CamoSchemeId, TextureResolutions>> out;
  out.reserve(ids.size());
  for (const CamoSchemeId id : ids) {
    auto textures = scheme_resolutions(source, model.vfs, id, stats->material_names);
    if (!textures) return std::unexpected(std::move(textures.error()));
    out.emplace_back(id, std::move(*textures));
  }
  return out;
}

}  // namespace dovuzeruro::model_export
