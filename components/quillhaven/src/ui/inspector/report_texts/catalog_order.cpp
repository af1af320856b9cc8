/*
 * Sorts a nation's ship catalogue in place: entries inside each class by tier and then name, and
 * the classes by a fixed rank.
 */
#include "quillhaven/ui/inspector/report_texts/catalog_order.hpp"

#include <algorithm>

namespace quillhaven::ui::inspector::report_texts {

using dovuzeruro::game_params::Species;

// Species not listed share rank 5 and go last; the stable sort keeps their incoming order.
std::uint8_t ship_class_rank(Species species) {
  switch (species) {
    case Species::Destroyer: return 0;
    case Species::Cruiser: return 1;
    case Species::Battleship: return 2;
    case Species::AirCarrier: return 3;
    case Species::Submarine: return 4;
    default: return 5;
  }
}

bool ship_class_order(const ShipClassGroup& a, const ShipClassGroup& b) {
  return ship_class_rank(a.first) < ship_class_rank(b.first);
}

// Tier decides first, so a tier 5 "Z" precedes a tier 6 "A".
bool ship_entry_order(const ShipCatalogEntry& a, const ShipCatalogEntry& b) {
  if (a.ship_tier != b.ship_tier) return a.ship_tier < b.ship_tier;
  // std::string compares through char_traits<char>, which orders bytes as unsigned.
  return a.display_name < b.display_name;
}

void sort_nation_catalog(std::vector<ShipClassGroup>& classes) {
  for (auto& [species, entries] : classes) std::stable_sort(entries.begin(), entries.end(), ship_entry_order);
  std::stable_sort(classes.begin(), classes.end(), ship_class_order);
}

}  // namespace quillhaven::ui::inspector::report_texts
