/*
 * Checks what is shown for an item and for a ship: titles, descriptions and modifier lines by kind
 * of parameter, ranges gathered from hull, ammunition and consumables, and whether an upgrade
 * fits. Ammunition and consumables are stored on the ship as names and resolved through a metadata
 * provider, so the fixture registers the parameters first and then builds a ship that refers to
 * them. Names that resolve to nothing usable are included on purpose and must be skipped.
 */
#include "dovuzeruro/game_params/items.hpp"

#include <gtest/gtest.h>

namespace dovuzeruro::game_params {
namespace {

Param param_of(std::string name, ParamData data) {
  static std::uint64_t next_id = 1;
  // Braced initializers are evaluated left to right, so the index text reads name before the next
  // element moves it away. The static counter gives each parameter a different id within the run.
  return Param{GameParamId{next_id++}, "IDX" + name, std::move(name), std::nullopt, "", std::move(data)};
}

TEST(DescribeItem, ByKind) {
  auto provider = GameMetadataProvider::from_parts({}, {});
  provider->set_translations(gettext::MessageCatalog::from_map({
      {"IDS_DOCK_CONSUME_TITLE_PCY009", "Damage Control"},
      {"IDS_DOCK_CONSUME_DESCRIPTION_PCY009", "Repairs"},
      {"IDS_TITLE_PCM001", "Aiming Systems"},
      {"IDS_DESC_PCM001", "Better aim"},
      {"IDS_PERCENT", "%"},
      {"IDS_PCH001", "Hull module"},
      {"IDS_CAMO_TITLE", "Camouflage"},
  }));
  const DescriptionContext context{*provider, {*provider, {12, 3, 0, 0}}, Species::Cruiser};

  Ability ability;
  // This modifier is there to be left out: a consumable's description carries no modifiers or
  // lines.
  ability.categories["Basic"].modifiers = {CrewSkillModifier::uniform("visibilityFactor", 0.5F, {})};
  const auto consumable = describe_item(param_of("PCY009", ability), context);
  EXPECT_EQ(consumable.title, "Damage Control");
  EXPECT_EQ(consumable.description, "Repairs");
  EXPECT_TRUE(consumable.modifiers.empty());
  EXPECT_TRUE(consumable.lines.empty());

  Modernization modernization;
  // The context's species, Cruiser, selects the 0.9 among the per-species values, and 0.9 - 1
  // gives "-10%". The modifier has no translation in the catalog, so its raw name is printed.
  modernization.modifiers = {{"GMShotDelay", 1, 1, 1, 0.9F, 1, 1, {}}};
  const auto upgrade_param = param_of("PCM001", modernization);
  const auto upgrade = describe_item(upgrade_param, context);
  EXPECT_EQ(upgrade.title, "Aiming Systems");
  EXPECT_EQ(upgrade.description, "Better aim");
  ASSERT_EQ(upgrade.lines.size(), 1U);
  EXPECT_EQ(upgrade.lines[0].text, "-10% GMShotDelay");
  EXPECT_EQ(item_title(upgrade_param, context), upgrade.title);

  Exterior exterior;
  // An exterior is titled through its own title key, not through a key derived from its name.
  exterior.title = "IDS_CAMO_TITLE";
  EXPECT_EQ(describe_item(param_of("PCEC001", exterior), context).title, "Camouflage");

  const auto unit = describe_item(param_of("PCH001", Unit{}), context);
  EXPECT_EQ(unit.title, "Hull module");
  EXPECT_EQ(unit.description, std::nullopt);

  for (const ParamData& data : {ParamData{Vehicle{}}, ParamData{Crew{}}, ParamData{Projectile{}}}) {
    // PCM001 has both texts in the catalog, so the absent values come from the kind and not from a
    // failed translation.
    const auto other = describe_item(param_of("PCM001", data), context);
    EXPECT_EQ(other.title, std::nullopt);
    EXPECT_EQ(other.description, std::nullopt);
    EXPECT_TRUE(other.lines.empty());
  }
}

class ShipRangesTest : public ::testing::Test {
 protected:
  static Param torpedo(std::string name, std::optional<float> max_dist) {
    Projectile projectile;
    projectile.max_dist = max_dist;
    return param_of(std::move(name), projectile);
  }
  static AbilityCategory category(std::string type, std::optional<float> wave, std::optional<float> dist_ship) {
    AbilityCategory c;
    c.consumable_type = std::move(type);
    c.hydrophone_wave_radius = wave;
    c.dist_ship = dist_ship;
    return c;
  }

  // Runs before each test on a new fixture object, so the swaps and clears made in one test do not
  // reach another.
  void SetUp() override {
    Ability radar;
    // Both categories have a dist_ship, but a wave radius takes precedence and is used as it
    // stands.
    radar.categories["Wave"] = category("rls", 9000.0F, 100.0F);
    radar.categories["Dist"] = category("rls", std::nullopt, 100.0F);
    Ability sonar;
    sonar.categories["A"] = category("sonar", std::nullopt, 200.0F);
    sonar.categories["B"] = category("sonar", std::nullopt, 150.0F);
    // An unrecognised consumable type contributes no range, even though its distances are set.
    sonar.categories["Odd"] = category("notAType", 1.0F, 1.0F);
    provider_ = GameMetadataProvider::from_parts(
        {torpedo("T200", 200.0F), torpedo("T300", 300.0F), torpedo("TNone", std::nullopt),
         param_of("NotProjectile", Unit{}), param_of("Radar", radar), param_of("Sonar", sonar)},
        {});

    VehicleConfigData config;
    config.hull_upgrades["A_Hull"].detection_km = 11.0F;
    config.hull_upgrades["A_Hull"].air_detection_km = 6.0F;
    config.main_battery_m = 15000.0F;
    // The last three entries have no distance, are not a projectile or are not registered. The
    // range comes from T300: 300 * 30 = 9000.
    config.torpedo_ammo = {"T200", "T300", "TNone", "NotProjectile", "Missing"};
    ship_.config_data = config;
    // Category Z does not exist and is skipped, so B is the last usable sonar pair: 150 * 30 =
    // 4500, although A reaches further.
    ship_.abilities = std::vector<AbilitySlot>{{{"Radar", "Dist"}, {"Radar", "Wave"}, {"Missing", "Dist"}},
                                               {{"Sonar", "A"}, {"Sonar", "Odd"}, {"Sonar", "B"}, {"Sonar", "Z"}}};
  }

  std::shared_ptr<GameMetadataProvider> provider_;
  Vehicle ship_;
};

TEST_F(ShipRangesTest, FollowsAmmunitionAndConsumables) {
  const auto ranges = ship_ranges(ship_, provider_.get(), "A_Hull");
  EXPECT_EQ(ranges, (ShipRanges{11.0F, 6.0F, 15000.0F, std::nullopt, 9000.0F, 9000.0F, 4500.0F}));
  // An unknown hull name falls back to the table's hull, not to absent values.
  EXPECT_EQ(ship_ranges(ship_, provider_.get(), "B_Hull").detection_km, 11.0F);

  // The last pair of a type wins, a reach from dist_ship included.
  std::swap((*ship_.abilities)[0][0], (*ship_.abilities)[0][1]);
  // After the swap Dist comes last, giving 100 * 30 = 3000 although Wave reaches 9000.
  EXPECT_EQ(ship_ranges(ship_, provider_.get(), std::nullopt).radar_range, 3000.0F);
}

TEST_F(ShipRangesTest, WithoutLookupOrConfiguration) {
  // Without a provider, the values stored in the configuration remain and those that need a lookup
  // are absent.
  EXPECT_EQ(ship_ranges(ship_, nullptr, std::nullopt),
            (ShipRanges{11.0F, 6.0F, 15000.0F, std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
  ship_.config_data->torpedo_ammo = {"TNone"};
  EXPECT_EQ(ship_ranges(ship_, provider_.get(), std::nullopt).torpedo_range, std::nullopt);
  // Without a hull the main battery range goes too, although main_battery_m is still set; sonar
  // stays because it comes from the abilities.
  ship_.config_data->hull_upgrades.clear();
  const auto no_hulls = ship_ranges(ship_, provider_.get(), std::nullopt);
  EXPECT_EQ(no_hulls.detection_km, std::nullopt);
  EXPECT_EQ(no_hulls.main_battery_m, std::nullopt);
  EXPECT_EQ(no_hulls.sonar_range, 4500.0F);
}

TEST(ModernizationFitsShip, ListsExclusionsAndNames) {
  Modernization upgrade;
  upgrade.ship_levels = {8, 9};
  upgrade.ship_types = {"Cruiser"};
  upgrade.nations = {"NationA"};
  upgrade.groups = {"upgradeable"};
  upgrade.ships = {"PXSC009_Named"};
  upgrade.excludes = {"PXSC008_Excluded"};
  struct Case {
    ShipIdentity ship;
    bool fits;
  };
  // The excluded ship meets each criterion and is still refused, while the named one meets none
  // and is accepted.
  const Case cases[] = {
      {{"PXSC008_Any", 8, "Cruiser", "NationA", "upgradeable"}, true},
      {{"PXSC007_Low", 7, "Cruiser", "NationA", "upgradeable"}, false},
      {{"PXSC008_Group", 8, "Cruiser", "NationA", "demoWithoutStats"}, false},
      {{"PXSC008_Excluded", 8, "Cruiser", "NationA", "upgradeable"}, false},
      {{"PXSC009_Named", 3, "Destroyer", "NationB", ""}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(modernization_fits_ship(upgrade, c.ship), c.fits) << c.ship.name;

  // An empty list lists nothing: only a named ship fits.
  upgrade.groups.clear();
  // This ship fitted before the group list was emptied.
  EXPECT_FALSE(modernization_fits_ship(upgrade, cases[0].ship));
  EXPECT_TRUE(modernization_fits_ship(upgrade, cases[4].ship));
}

}  // namespace
}  // namespace dovuzeruro::game_params
