/*
 * Builds what an item view shows: title, description, modifier lines and a ship's ranges.
 * describe_item chooses its text lookups by the kind of data in the param and formats the
 * collected modifiers in one place at the end. ship_ranges combines hull data with projectile and
 * ability params found by name, leaving empty the ranges it cannot determine. The lookup is
 * optional there, but without it only the ranges stored in the ship's config are filled.
 */
#include "dovuzeruro/game_params/items.hpp"

#include <algorithm>

#include "dovuzeruro/game_params/text_keys.hpp"
#include "dovuzeruro/rpc/enums.hpp"

namespace dovuzeruro::game_params {

ItemDescription describe_item(const Param& param, const DescriptionContext& context) {
  ItemDescription out;
  const auto& lookup = context.lookup;
  if (std::holds_alternative<Ability>(param.data)) {
    out.title = lookup_consumable_title(param.name, lookup);
    out.description = lookup_consumable_description(param.name, lookup);
  } else if (const auto* modernization = std::get_if<Modernization>(&param.data)) {
    out.modifiers = to_display_modifiers(modernization->modifiers);
    auto texts = translate_title_desc(param.name, lookup);
    out.title = std::move(texts.title);
    out.description = std::move(texts.description);
  } else if (const auto* exterior = std::get_if<Exterior>(&param.data)) {
    out.modifiers = to_display_modifiers(exterior->modifiers);
    auto texts = translate_with_description(param.name, exterior->title, lookup);
    out.title = std::move(texts.title);
    out.description = std::move(texts.description);
  } else if (std::holds_alternative<Unit>(param.data)) {
    // A unit gets only a title; it has no description or modifiers here.
    out.title = lookup_ids_text(param.name, lookup);
  } else {
    // Other kinds of param return an empty description, so item_title gives nullopt for them.
    return out;
  }
  // Has to follow the branches, since it formats the modifiers they collected; abilities and units
  // arrive with none.
  out.lines = describe_param_values(out.modifiers, context.format, context.species);
  return out;
}

std::optional<std::string> item_title(const Param& param, const DescriptionContext& context) {
  return describe_item(param, context).title;
}

// Applies the same rule as modernization_applies, with the ship's properties in one struct:
// exclusion first, then the four lists together, then the listing by name.
bool modernization_fits_ship(const Modernization& modernization, const ShipIdentity& ship) {
  const auto listed = [](const std::vector<std::string>& list, std::string_view value) {
    return std::ranges::find(list, value) != list.end();
  };
  if (listed(modernization.excludes, ship.name)) return false;
  if (std::ranges::find(modernization.ship_levels, ship.tier) != modernization.ship_levels.end() &&
      listed(modernization.ship_types, ship.species) && listed(modernization.nations, ship.nation) &&
      listed(modernization.groups, ship.group)) {
    return true;
  }
  return listed(modernization.ships, ship.name);
}

ShipRanges ship_ranges(const Vehicle& ship, const GameParamLookup* lookup, std::optional<std::string_view> hull_name) {
  ShipRanges out;
  const auto& config = ship.config_data;
  if (config && !config->hull_upgrades.empty()) {
    // The first hull in the container's order is the default, used when no name is given and also
    // when the name is unknown.
    auto hull = config->hull_upgrades.begin();
    if (hull_name) {
      if (auto named = config->hull_upgrades.find(std::string(*hull_name)); named != config->hull_upgrades.end()) {
        hull = named;
      }
    }
    out.detection_km = hull->second.detection_km;
    out.air_detection_km = hull->second.air_detection_km;
    out.main_battery_m = config->main_battery_m;
    out.secondary_battery_m = config->secondary_battery_m;
    if (lookup == nullptr) return out;
    for (const auto& ammo : config->torpedo_ammo) {
      auto param = lookup->game_param_by_name(ammo);
      // Both the lookup result and the pointer inside it can be empty, so both are tested before
      // the variant is read. A param of another kind gives a null projectile and is skipped.
      const auto* projectile = param && *param ? std::get_if<Projectile>(&(*param)->data) : nullptr;
      if (projectile == nullptr || !projectile->max_dist) continue;
      const float range = *projectile->max_dist * 30.0F;
      // Keeps the longest torpedo range: distances of 300 and 400 become 9000 and 12000, and 12000
      // remains.
      out.torpedo_range = out.torpedo_range ? std::max(*out.torpedo_range, range) : range;
    }
  }
  // Abilities are handled outside the hull block, so a ship without config data can still get
  // sonar and radar ranges.
  if (lookup == nullptr || !ship.abilities) return out;
  for (const auto& slot : *ship.abilities) {
    for (const auto& [ability_name, category_name] : slot) {
      auto param = lookup->game_param_by_name(ability_name);
      const auto* ability = param && *param ? std::get_if<Ability>(&(*param)->data) : nullptr;
      if (ability == nullptr || ability->categories.empty()) continue;
      auto category = ability->categories.find(category_name);
      if (category == ability->categories.end()) continue;
      const auto type = rpc::ConsumableType::from_str(category->second.consumable_type);
      const auto kind = type.known();
      // Only sonar and rls consumables have a reach to report; unrecognised types are passed over
      // as well.
      if (!kind || (*kind != rpc::ConsumableTypeKind::sonar && *kind != rpc::ConsumableTypeKind::rls)) continue;
      // A wave radius takes precedence and is not scaled; dist_ship is the fallback, so 100 gives
      // 3000. If several abilities of one kind match, the last one sets the range.
      std::optional<float> reach = category->second.hydrophone_wave_radius;
      if (!reach && category->second.dist_ship) reach = *category->second.dist_ship * 30.0F;
      (*kind == rpc::ConsumableTypeKind::sonar ? out.sonar_range : out.radar_range) = reach;
    }
  }
  return out;
}

}  // namespace dovuzeruro::game_params
