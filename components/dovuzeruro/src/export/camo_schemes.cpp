/*
 * Builds the list of camouflage schemes that fit one ship directory, and the list of distinct
 * materials a visual uses. assemble_camo_schemes finds the vehicle through its model path, then
 * has one GroupBuilder per group resolve camouflage names against the catalogue and append to a
 * shared vector. Groups are filled in the order 0, 1, 2, and a last pass relies on that order to
 * decide which of two equal names stays. The material list is independent of the schemes: it
 * follows path ids from the render sets through an index into the assets.
 */
#include "dovuzeruro/export/camo_schemes.hpp"

#include <fmt/format.h>

#include <unordered_set>
#include <utility>

#include "krev_core/unicode.hpp"

namespace dovuzeruro::model_export {
namespace {

namespace gp = game_params;

// The parameter of the first vehicle whose model path contains `ship_dir`, or null.
const gp::Param* vehicle_param_by_dir(std::span<const gp::SharedParam> params, std::string_view ship_dir) {
  // This is a substring match and the first hit wins, so a `ship_dir` that is part of several
  // model paths gives the vehicle that comes first in `params`.
  for (const gp::SharedParam& param : params) {
    const auto* vehicle = std::get_if<gp::Vehicle>(&param->data);
    if (vehicle != nullptr && vehicle->model_path && vehicle->model_path->contains(ship_dir)) return param.get();
  }
  return nullptr;
}

bool species_is(const gp::Param& param, gp::Species species) {
  return param.species && param.species->known() != nullptr && *param.species->known() == species;
}

bool species_text_is(const gp::Param& param, std::string_view text) {
  return param.species && param.species->unknown() != nullptr && *param.species->unknown() == text;
}

std::optional<std::string> translate_upper(const gp::GameMetadataProvider& provider, std::string_view key) {
  return provider.translate("IDS_" + krev_core::to_upper_unicode(key));
}

// Fills one group. It keeps references to the catalogue and the output and a view of the ship
// name, so all three must outlive it. `taken_` belongs to one builder: a name that another group
// already added is appended again here and left to the final pass of assemble_camo_schemes.
class GroupBuilder {
 public:
  GroupBuilder(const CamoCatalogue& catalogue, std::optional<std::string_view> ship, std::uint8_t group,
               std::vector<CamoScheme>& out)
      : catalogue_(catalogue), ship_(ship), group_(group), out_(out) {}

  // Appends the scheme of `camo_name` unless this group has it or the catalogue gives no
  // textured definition; `display_name` is asked only for a scheme that is kept.
  template <class DisplayName>
  void add(const std::string& camo_name, DisplayName&& display_name) {
    // The name is recorded before the lookup, so one that the catalogue cannot serve is not looked
    // up again for this group.
    if (!taken_.insert(camo_name).second) return;
    const CamoDefinition* def = catalogue_.find(camo_name, ship_);
    if (def == nullptr || def->textures.empty()) return;
    CamoScheme scheme;
    scheme.display_name = display_name();
    scheme.camo_name = camo_name;
    scheme.textures = def->textures;
    scheme.uv = def->uv;
    // A colour scheme name without an entry leaves `colors` unset, and decode_catalogue then
    // treats the textures as plain images instead of masks.
    if (def->color_scheme) {
      if (const CamoColorScheme* colors = catalogue_.color_scheme(*def->color_scheme)) scheme.colors = colors->colors;
    }
    scheme.tiled = def->tiled;
    scheme.use_color_scheme = def->use_color_scheme;
    scheme.group = group_;
    out_.push_back(std::move(scheme));
  }

 private:
  const CamoCatalogue& catalogue_;
  std::optional<std::string_view> ship_;
  std::uint8_t group_;
  std::vector<CamoScheme>& out_;
  std::unordered_set<std::string> taken_;
};

}  // namespace

std::expected<const gp::Vehicle*, krev_core::ErrorReport> find_vehicle_param_by_dir(
    std::span<const gp::SharedParam> params, std::string_view ship_dir) {
  // std::get cannot throw here, because vehicle_param_by_dir returns only parameters that hold a
  // Vehicle.
  if (const gp::Param* param = vehicle_param_by_dir(params, ship_dir)) return &std::get<gp::Vehicle>(param->data);
  return std::unexpected(krev_core::ErrorReport(fmt::format("Ship '{}' not found in GameParams", ship_dir)));
}

std::vector<CamoScheme> assemble_camo_schemes(const CamoCatalogue* catalogue, const gp::GameMetadataProvider& provider,
                                              std::string_view ship_dir) {
  std::vector<CamoScheme> schemes;
  if (catalogue == nullptr) return schemes;
  std::span<const gp::SharedParam> params = provider.params();
  const gp::Param* vehicle_param = vehicle_param_by_dir(params, ship_dir);
  std::optional<std::string_view> ship;
  // Without a vehicle `ship` stays empty; CamoCatalogue::find then takes an unrestricted
  // definition or, failing that, the first one.
  if (vehicle_param != nullptr) ship = vehicle_param->name;

  // The vehicle that gives the identifier also lists the ship's own camouflages.
  if (vehicle_param != nullptr) {
    GroupBuilder own(*catalogue, ship, 0, schemes);
    for (const std::string& key : std::get<gp::Vehicle>(vehicle_param->data).permoflages) {
      auto param = provider.game_param_by_name(key);
      if (!param) param = provider.game_param_by_index(key);
      if (!param) continue;
      const gp::Param& p = **param;
      const auto* exterior = std::get_if<gp::Exterior>(&p.data);
      if (species_text_is(p, "ShipDestruction") || exterior == nullptr) continue;
      const std::optional<std::string>& camo =
          exterior->camouflage ? exterior->camouflage : exterior->unpeculiar_camouflage;
      if (!camo) continue;
      // The name shown is the translated key, else the parameter's localized name, else the
      // camouflage identifier itself.
      own.add(*camo, [&] {
        if (auto text = translate_upper(provider, key)) return std::move(*text);
        if (auto text = provider.localized_param_name(p)) return std::move(*text);
        return *camo;
      });
    }
  }

  auto add_group = [&](std::uint8_t group, auto&& offered) {
    GroupBuilder builder(*catalogue, ship, group, schemes);
    for (const gp::SharedParam& param : params) {
      const auto* exterior = std::get_if<gp::Exterior>(&param->data);
      if (exterior == nullptr || !exterior->camouflage || !offered(*param, *exterior)) continue;
      const std::string& camo = *exterior->camouflage;
      builder.add(camo, [&] { return translate_upper(provider, param->name).value_or(camo); });
    }
  };
  add_group(
      1, [](const gp::Param& p, const gp::Exterior& e) { return species_is(p, gp::Species::MSkin) && e.is_tileflage; });
  add_group(
      2, [](const gp::Param& p, const gp::Exterior& e) { return species_is(p, gp::Species::Camouflage) && !e.hidden; });

  // A camouflage the ship owns keeps its own entry over the tiled and consumable ones.
  std::unordered_set<std::string> seen;
  // The first entry of a name stays: one present in groups 0 and 2 keeps only its group 0 entry.
  // `seen` is captured by reference, so copies of the predicate share it.
  std::erase_if(schemes, [&](const CamoScheme& scheme) { return !seen.insert(scheme.camo_name).second; });
  return schemes;
}

// Builds the index for this one call; a caller with many visuals should build it once and use the
// other overload.
std::vector<CamoMaterial> collect_visual_materials(const models::VisualPrototype& visual,
                                                   const data::AssetsBin& assets) {
  return collect_visual_materials(visual, assets, assets.build_path_id_index());
}

std::vector<CamoMaterial> collect_visual_materials(const models::VisualPrototype& visual, const data::AssetsBin& assets,
                                                   const data::PathIdIndex& index) {
  std::vector<CamoMaterial> materials;
  std::unordered_set<std::string_view> names;  // views into `assets`
  for (const models::RenderSet& render_set : visual.render_sets) {
    if (render_set.material_mfm_path_id == 0) continue;
    auto found = index.find(render_set.material_mfm_path_id);
    if (found == index.end()) continue;
    std::string_view name = assets.path_entries()[found->second].name;
    if (name.ends_with(".mfm")) name.remove_suffix(4);
    // Names are compared without ".mfm", so of two materials with the same file name only the
    // first path is kept.
    if (!names.insert(name).second) continue;
    materials.push_back({std::string(name), assets.full_path(found->second, index)});
  }
  return materials;
}

}  // namespace dovuzeruro::model_export
