/*
 * Gathers what is needed to texture a ship: its distinct materials, its catalogue schemes and the
 * camouflages that exist only as texture files. The materials come first, since their names drive
 * the search for those files.
 */
#include <set>

#include "dovuzeruro/export/camo_textures.hpp"
#include "dovuzeruro/export/ship.hpp"

namespace dovuzeruro::model_export {

CamoSource build_camo_source(const ShipModel& model, const data::AssetsBin& assets) {
  const data::PathIdIndex index = assets.build_path_id_index();
  std::vector<CamoMaterial> materials;
  // collect_visual_materials removes duplicates only within one visual; this set does so across
  // hull, turrets and misc parts.
  std::set<std::string, std::less<>> seen;
  const auto add_visual = [&](const models::VisualPrototype& visual) {
    for (auto& material : collect_visual_materials(visual, assets, index)) {
      if (seen.insert(material.name).second) materials.push_back(std::move(material));
    }
  };
  for (const auto& part : model.hull_parts) add_visual(part.visual);
  for (const auto& turret : model.turrets) {
    // A turret whose index lies outside `turret_models` adds nothing.
    if (turret.model_index < model.turret_models.size()) add_visual(model.turret_models[turret.model_index].visual);
  }
  for (const auto& part : model.misc_models) add_visual(part.visual);

  // Paths the catalogue uses, passed on so that list_texture_only_camos does not offer the same
  // camouflage twice.
  TexturePathSet known;
  for (const auto& scheme : model.camo_schemes) {
    for (const auto& [key, path] : scheme.textures) known.insert(path);
  }
  std::vector<std::string> names;
  names.reserve(materials.size());
  // Copied, because `materials` is moved into the source afterwards.
  for (const auto& material : materials) names.push_back(material.name);
  auto texture_only = list_texture_only_camos(model.vfs, names, known);
  return CamoSource::create(model.vfs, std::move(materials), std::move(texture_only), model.camo_schemes,
                            model.texture_request);
}

std::expected<CamoSource, krev_core::ErrorReport> load_camo_source(const ShipModel& model) {
  auto assets = data::AssetsBin::parse(model.assets_bin.span());
  if (!assets) {
    return std::unexpected(krev_core::ErrorReport::from(assets.error(), assets.error().to_string())
                               .context("Failed to parse assets.bin for camo source"));
  }
  return build_camo_source(model, *assets);
}

}  // namespace dovuzeruro::model_export
