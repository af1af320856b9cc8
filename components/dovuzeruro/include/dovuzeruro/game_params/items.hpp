#pragma once
// What the views show about things fitted to a ship (item titles, descriptions and effects) and
// the ranges drawn around a ship.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dovuzeruro/game_params/modifiers.hpp"
#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/game_params/types.hpp"

namespace dovuzeruro::game_params {

struct DescriptionContext {
  const GameDataLookup& lookup;
  FormatContext format;
  std::optional<Species> species;  // the ship class whose values are shown
};

struct ItemDescription {
  std::vector<DisplayModifier> modifiers;
  std::vector<ModifierLine> lines;
  std::optional<std::string> title;
  std::optional<std::string> description;
};

// Consumables, modernizations, exteriors and modules; any other parameter gives an empty description.
ItemDescription describe_item(const Param& param, const DescriptionContext& context);
// The build views' name for the same description.
inline ItemDescription describe_param(const Param& param, const DescriptionContext& context) {
  return describe_item(param, context);
}
std::optional<std::string> item_title(const Param& param, const DescriptionContext& context);

// What decides whether an upgrade can be mounted on a ship.
struct ShipIdentity {
  std::string_view name;     // the ship parameter's name
  std::uint32_t tier = 0;
  std::string_view species;  // the game's species name
  std::string_view nation;
  std::string_view group;
};

// Never when the ship is excluded by name; yes when its tier, species, nation and group are all listed
// (an empty list lists nothing); else only when the ship is listed by name.
bool modernization_fits_ship(const Modernization& modernization, const ShipIdentity& ship);

struct ShipRanges {
  std::optional<float> detection_km;
  std::optional<float> air_detection_km;
  std::optional<float> main_battery_m;
  std::optional<float> secondary_battery_m;
  std::optional<float> torpedo_range;
  std::optional<float> radar_range;
  std::optional<float> sonar_range;
  friend bool operator==(const ShipRanges&, const ShipRanges&) = default;
};

// The ship's ranges for one hull configuration (the first of its table when `hull_name` is none or
// unknown). Torpedo, radar and sonar reach need `lookup` to follow ammunition and consumables.
ShipRanges ship_ranges(const Vehicle& ship, const GameParamLookup* lookup, std::optional<std::string_view> hull_name);

}  // namespace dovuzeruro::game_params
