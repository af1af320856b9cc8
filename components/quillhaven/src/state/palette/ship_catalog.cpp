/*
 * Turns the game's parameter data into a catalogue of ships grouped by nation and class, and
 * answers look-ups on it. Building filters the parameters down to ships of a known class, picks a
 * display name for each, and leaves the grouping, ordering and search keys to build_ship_list.
 * Searching folds the typed text the same way as those keys and walks the groups in their stored
 * order.
 */
#include "quillhaven/state/palette/ship_catalog.hpp"

#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/game_params/types.hpp"

#include <utility>
#include <variant>

namespace quillhaven::state::palette {

namespace gp = dovuzeruro::game_params;

namespace {

// Maps the game's species to the palette's own class. Nullopt covers both a species the provider
// does not recognise and a known one that is not a ship class, and the caller skips both alike.
std::optional<ShipClass> ship_class_of(const gp::ParamSpecies& species) {
  const gp::Species* known = species.known();
  if (known == nullptr) return std::nullopt;
  switch (*known) {
    case gp::Species::Destroyer: return ShipClass::Destroyer;
    case gp::Species::Cruiser: return ShipClass::Cruiser;
    case gp::Species::Battleship: return ShipClass::Battleship;
    case gp::Species::AirCarrier: return ShipClass::AirCarrier;
    case gp::Species::Submarine: return ShipClass::Submarine;
    case gp::Species::Auxiliary: return ShipClass::Auxiliary;
    default: return std::nullopt;
  }
}

}  // namespace

// A linear scan by exact identifier; the first match wins, and nullopt means no ship has that key.
std::optional<std::string> ShipCatalog::display_name(std::string_view ship_key) const {
  for (const auto& nation : nations) {
    for (const auto& group : nation.classes) {
      for (const auto& ship : group.ships) {
        if (ship.identifier == ship_key) return ship.display_name;
      }
    }
  }
  return std::nullopt;
}

ShipCatalog build_ship_catalog(const gp::GameMetadataProvider& metadata) {
  std::vector<ShipListSource> sources;
  for (const gp::SharedParam& param : metadata.params()) {
    if (!param || !param->species) continue;
    const auto* vehicle = std::get_if<gp::Vehicle>(&param->data);
    // get_if gives null for parameters that are not vehicles; that test must come first, since the
    // group is read through the pointer.
    if (vehicle == nullptr || vehicle->group == "clan") continue;
    const auto ship_class = ship_class_of(*param->species);
    if (!ship_class) continue;
    // Without a translation the parameter's internal name is shown, so the ship can still be
    // found.
    std::string name = metadata.localized_param_name(*param).value_or(param->name);
    sources.push_back({param->index, std::move(name), param->nation, *ship_class, vehicle->level});
  }
  return ShipCatalog{build_ship_list(std::move(sources))};
}

// The pointers refer to entries inside the catalogue, so they hold only while it lives and its
// vectors are not changed.
std::vector<const ShipEntry*> search_ship_catalog(const ShipCatalog& catalog, std::string_view text,
                                                  std::size_t limit) {
  const std::string needle = ship_search_key(text);
  std::vector<const ShipEntry*> found;
  // The limit is tested after each push, so a limit of 0 would let one hit through without this
  // early return.
  if (limit == 0) return found;
  for (const auto& nation : catalog.nations) {
    for (const auto& group : nation.classes) {
      for (const auto& ship : group.ships) {
        // An empty needle is found at position 0 of any key, so blank text lists the first ships
        // up to the limit. The same happens when folding removes every character typed.
        if (ship.search_key.find(needle) == std::string::npos) continue;
        found.push_back(&ship);
        if (found.size() >= limit) return found;
      }
    }
  }
  return found;
}

}  // namespace quillhaven::state::palette
