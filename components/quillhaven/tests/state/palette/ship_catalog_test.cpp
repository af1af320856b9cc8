// The ship catalogue built from a small set of game parameters, and its search.
#include "quillhaven/state/palette/ship_catalog.hpp"

#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/game_params/types.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

namespace gp = dovuzeruro::game_params;
using quillhaven::state::palette::build_ship_catalog;
using quillhaven::state::palette::search_ship_catalog;
using quillhaven::state::palette::ShipCatalog;
using quillhaven::state::palette::ShipClass;

// Makes a parameter whose data is a vehicle. Tests vary species, nation, level and group, the
// values that decide whether and where a ship appears in the catalogue.
gp::Param ship(std::uint64_t id, std::string index, std::string name, gp::Species species, std::string nation,
               std::uint32_t level, std::string group = "upgradeable") {
  gp::Vehicle vehicle;
  vehicle.level = level;
  vehicle.group = std::move(group);
  return gp::Param{gp::GameParamId{id},       std::move(index),  std::move(name),
                   gp::ParamSpecies{species}, std::move(nation), vehicle};
}

// Identifiers in catalogue order.
std::vector<std::string> order(const ShipCatalog& catalog) {
  // Flattens the nested nations, classes and ships into one list, so a single comparison covers
  // the order at all three levels as well as what was left out.
  std::vector<std::string> out;
  for (const auto& nation : catalog.nations) {
    for (const auto& group : nation.classes) {
      for (const auto& entry : group.ships) out.push_back(nation.nation + "/" + entry.identifier);
    }
  }
  return out;
}

TEST(ShipCatalog, KeepsPlayableShipsGroupedAndOrdered) {
  // The input is deliberately out of catalogue order: usa comes before japan and level 8 before
  // level 6, so keeping the input order would fail.
  std::vector<gp::Param> params{
      ship(1, "PUSB001", "Battle", gp::Species::Battleship, "usa", 5),
      ship(2, "PJSC008", "Eight", gp::Species::Cruiser, "japan", 8),
      ship(3, "PJSC006", "Zuiho", gp::Species::Cruiser, "japan", 6),
      ship(4, "PJSC016", "Aoba", gp::Species::Cruiser, "japan", 6),
      ship(5, "PJSX001", "Supply", gp::Species::Auxiliary, "japan", 1),
      ship(6, "PJSS001", "Sub", gp::Species::Submarine, "japan", 6),
      ship(7, "PJSA001", "Carrier", gp::Species::AirCarrier, "japan", 6),
      ship(8, "PJSD001", "Destroyer", gp::Species::Destroyer, "japan", 10),
      ship(9, "PJSB001", "Clan Ship", gp::Species::Battleship, "japan", 10, "clan"),
      ship(10, "PJSB002", "Clan Ship", gp::Species::Battleship, "japan", 10, "special"),
      ship(11, "PJUA001", "Plane", gp::Species::Fighter, "japan", 10),
  };
  gp::Param not_a_vehicle = ship(12, "PAPA001", "Shell", gp::Species::Artillery, "japan", 1);
  // The helper makes vehicles, so the data is replaced to get a parameter that is no vehicle at
  // all. The plane above is the other case: vehicle data with a species that is no ship class.
  not_a_vehicle.data = gp::Projectile{};
  params.push_back(not_a_vehicle);
  const auto provider = gp::GameMetadataProvider::from_parts(std::move(params), {});
  const ShipCatalog catalog = build_ship_catalog(*provider);
  // Nations by name; classes destroyers, cruisers, battleships, carriers, submarines, auxiliaries; ships by
  // level, then name. The clan ship is gone, its twin of another group stays; planes and shells are no ships.
  EXPECT_EQ(order(catalog), (std::vector<std::string>{"japan/PJSD001", "japan/PJSC016", "japan/PJSC006",
                                                      "japan/PJSC008", "japan/PJSB002", "japan/PJSA001",
                                                      "japan/PJSS001", "japan/PJSX001", "usa/PUSB001"}));
  ASSERT_EQ(catalog.nations[0].classes.size(), 6U);
  // Japan has ships in all six classes, so index 3 is the carriers, after destroyers, cruisers and
  // battleships.
  EXPECT_EQ(catalog.nations[0].classes[3].ship_class, ShipClass::AirCarrier);
  EXPECT_EQ(catalog.nations[0].classes[1].ships[0].tier, 6U);
}

// A translation is looked up under IDS_ followed by the ship's index, here IDS_PGSB001. Without
// one, the parameter's name is shown, not its index.
TEST(ShipCatalog, NamesShipsByTranslationWithFoldedSearchKeys) {
  const auto provider = gp::GameMetadataProvider::from_parts(
      {ship(1, "PGSB001", "PGSB001_Grosser", gp::Species::Battleship, "germany", 10),
       ship(2, "PFSC001", "PFSC001_Emile", gp::Species::Cruiser, "france", 6)},
      {});
  // Translations have to be set before the catalogue is built, because the display names and
  // search keys are stored in its entries.
  provider->set_translations(dovuzeruro::gettext::MessageCatalog::from_map({{"IDS_PGSB001", "Großer Kurfürst"}}));
  const ShipCatalog catalog = build_ship_catalog(*provider);
  ASSERT_EQ(catalog.nations.size(), 2U);
  // France sorts before germany, so the German ship is in the second nation although it was passed
  // first.
  const auto& german = catalog.nations[1].classes[0].ships[0];
  EXPECT_EQ(german.display_name, "Großer Kurfürst");
  // Folding lowers the case, strips accents and expands one letter into two: ß becomes ss and ü
  // becomes u. The key can therefore be longer in letters than the name.
  EXPECT_EQ(german.search_key, "grosser kurfurst");
  EXPECT_EQ(catalog.nations[0].classes[0].ships[0].display_name, "PFSC001_Emile") << "untranslated: its own name";
  EXPECT_EQ(catalog.display_name("PGSB001"), "Großer Kurfürst");
  // An unknown identifier gives no name rather than the identifier itself, so the caller chooses
  // what to show.
  EXPECT_EQ(catalog.display_name("PXXX"), std::nullopt);
}

// Fourteen destroyers of one nation, named "Ship 10" .. "Ship 23" with tiers 1 to 11 and beyond.
ShipCatalog fourteen_ships() {
  std::vector<gp::Param> params;
  for (std::uint64_t i = 0; i < 14; ++i) {
    // Level and number rise together, so sorting by level and sorting by name give the same order
    // and the expected lists stay simple.
    params.push_back(ship(i + 1, "PXSD" + std::to_string(10 + i), "Ship " + std::to_string(10 + i),
                          gp::Species::Destroyer, "x", static_cast<std::uint32_t>(1 + i)));
  }
  // A fifteenth ship in nation y, which sorts after x. It is last in the catalogue in spite of its
  // level 1 and lies beyond the first ten.
  params.push_back(ship(99, "PYSD001", "Émile Bertin", gp::Species::Destroyer, "y", 1));
  // The provider is a temporary and is gone after this statement, so the catalogue has to hold
  // what it needs by itself.
  return build_ship_catalog(*gp::GameMetadataProvider::from_parts(std::move(params), {}));
}

// Search walks the catalogue in order and stops once the limit is reached, so results are the
// first matches and are not ranked.
TEST(ShipCatalog, SearchStopsAtTheLimitInCatalogueOrder) {
  const ShipCatalog catalog = fourteen_ships();
  struct Case {
    const char* what;
    std::string query;
    std::size_t limit;
    std::vector<std::string> expected;
  };
  const std::vector<std::string> first_ten{"Ship 10", "Ship 11", "Ship 12", "Ship 13", "Ship 14",
                                           "Ship 15", "Ship 16", "Ship 17", "Ship 18", "Ship 19"};
  // "ship" matches fourteen names, of which Ship 20 to Ship 23 fall past the limit of ten. "p 2"
  // spans the space in the name and reaches just those four. A query that folds to nothing behaves
  // like an empty one and does not come back without results.
  const std::vector<Case> cases{
      {"more than ten matches give ten", "ship", 10, first_ten},
      {"an empty query matches every ship", "", 10, first_ten},
      {"a query beyond U+FFFE folds to nothing", "\xf0\x9f\x9a\xa2\xef\xbf\xbf", 10, first_ten},
      {"case and accents do not matter", "EMILE", 10, {"Émile Bertin"}},
      {"a substring anywhere", "p 2", 10, {"Ship 20", "Ship 21", "Ship 22", "Ship 23"}},
      {"the limit", "ship", 2, {"Ship 10", "Ship 11"}},
      {"no match", "yamato", 10, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names;
    // The results are pointers, so the names are copied out while the catalogue is still alive.
    for (const auto* entry : search_ship_catalog(catalog, c.query, c.limit)) names.push_back(entry->display_name);
    EXPECT_EQ(names, c.expected) << c.what;
  }
}

}  // namespace
