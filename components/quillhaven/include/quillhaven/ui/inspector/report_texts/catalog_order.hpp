#pragma once
// The two orders of the ship catalog that the armor viewer's tree and the tactics board's ship search
// list: classes from destroyers to submarines (anything else last), and ships by tier, then by name.

#include "dovuzeruro/game_params/types.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quillhaven::ui::inspector::report_texts {

struct ShipCatalogEntry {
  std::string ship_index;
  std::string display_name;
  std::string search_key;
  std::uint32_t ship_tier = 0;
  friend bool operator==(const ShipCatalogEntry&, const ShipCatalogEntry&) = default;
};

using ShipClassGroup = std::pair<dovuzeruro::game_params::Species, std::vector<ShipCatalogEntry>>;

// Destroyer 0, Cruiser 1, Battleship 2, AirCarrier 3, Submarine 4, any other class 5.
std::uint8_t ship_class_rank(dovuzeruro::game_params::Species species);
// Strict orders for a stable sort: equal ranks, and equal tiers with equal names, keep their order.
bool ship_class_order(const ShipClassGroup& a, const ShipClassGroup& b);
// Lower tier first; then the names' UTF-8 bytes compared as unsigned, a prefix before the longer name.
bool ship_entry_order(const ShipCatalogEntry& a, const ShipCatalogEntry& b);

// Sorts every class's ships, then the classes, both stably.
void sort_nation_catalog(std::vector<ShipClassGroup>& classes);

}  // namespace quillhaven::ui::inspector::report_texts
