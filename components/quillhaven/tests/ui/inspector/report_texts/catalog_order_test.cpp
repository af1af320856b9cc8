/*
 * Checks that sort_nation_catalog sorts in place on two levels: class groups by rank, and the
 * ships inside each group by tier and then name. Ships travel with their group, so the tests read
 * nation[0] only after sorting. Ties must keep their input order on both levels.
 */
#include "quillhaven/ui/inspector/report_texts/catalog_order.hpp"

#include <gtest/gtest.h>

namespace {

using namespace quillhaven::ui::inspector::report_texts;
using dovuzeruro::game_params::Species;

// The suffix makes ship_index distinct from the names, and names() reports that field to identify
// each entry.
ShipCatalogEntry ship(std::string name, std::uint32_t tier) { return {name + "_idx", name, name, tier}; }

std::vector<std::string> names(const std::vector<ShipCatalogEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.ship_index);
  return out;
}

TEST(ShipCatalogOrder, ClassesThenTiersThenNameBytes) {
  std::vector<ShipClassGroup> nation = {
      {Species::Submarine, {ship("U", 8)}},
      {Species::Auxiliary, {ship("Tender", 1)}},
      {Species::Destroyer,
       {ship("Kiii", 8), ship("alpha", 8), ship("Zao", 8), ship("Kii", 8), ship("\xC3\x84gir", 8), ship("Zulu", 3),
        ship("Yak", 2)}},
      {Species::Battleship, {ship("B", 5)}},
      {Species::AirCarrier, {ship("C", 5)}},
      {Species::Cruiser, {ship("D", 5)}},
  };
  sort_nation_catalog(nation);
  std::vector<Species> classes;
  for (const auto& [species, entries] : nation) classes.push_back(species);
  EXPECT_EQ(classes, (std::vector<Species>{Species::Destroyer, Species::Cruiser, Species::Battleship,
                                           Species::AirCarrier, Species::Submarine, Species::Auxiliary}));
  // Yak (tier 2) and Zulu (tier 3) lead despite their late names. Within tier 8, Kii precedes Kiii
  // as its prefix, then bytes decide: Z is 0x5A, a is 0x61 and the last name starts with 0xC3.
  // Bytes must compare as unsigned, or 0xC3 would be negative and sort first.
  EXPECT_EQ(names(nation[0].second), (std::vector<std::string>{"Yak_idx", "Zulu_idx", "Kii_idx", "Kiii_idx", "Zao_idx",
                                                               "alpha_idx", "\xC3\x84gir_idx"}))
      << "tier before name; upper case before lower case; non-ASCII after every ASCII character";
}

TEST(ShipCatalogOrder, EqualKeysKeepTheirOrder) {
  std::vector<ShipClassGroup> nation = {
      {Species::Cruiser, {{"first", "Same", "same", 6}, {"second", "Same", "same", 6}}},
      {Species::Auxiliary, {}},
      {Species::Airship, {}},
  };
  sort_nation_catalog(nation);
  EXPECT_EQ(names(nation[0].second), (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(nation[1].first, Species::Auxiliary) << "two classes of rank 5 keep their order";
  // False both ways means equivalent, which a stable sort needs to leave the pair alone; true both
  // ways would break the strict ordering that standard sorts require.
  EXPECT_FALSE(ship_entry_order(nation[0].second[0], nation[0].second[1]));
  EXPECT_FALSE(ship_entry_order(nation[0].second[1], nation[0].second[0]));
}

}  // namespace
