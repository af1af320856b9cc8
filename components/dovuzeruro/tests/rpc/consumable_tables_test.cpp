#include "dovuzeruro/rpc/consumable_tables.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using dovuzeruro::rpc::apply_consumable_table;
using dovuzeruro::rpc::consumable_table_for_version;
using dovuzeruro::rpc::ConsumableRow;
using dovuzeruro::rpc::GameConstants;
using krev_core::GameVersion;

std::optional<std::string> name_of(const std::vector<ConsumableRow>& table, std::uint32_t id) {
  for (const auto& row : table) {
    if (row.id == id) return std::string(row.name);
  }
  return std::nullopt;
}

// The newest numbering, written out whole; id 7 has no type.
const std::vector<ConsumableRow> kLatest = {
    {0, "crashCrew"},
    {1, "scout"},
    {2, "airDefenseDisp"},
    {3, "speedBoosters"},
    {4, "artilleryBoosters"},
    {5, "hangarBoosters"},
    {6, "smokeGenerator"},
    {8, "regenCrew"},
    {9, "fighter"},
    {10, "sonar"},
    {11, "torpedoReloader"},
    {12, "rls"},
    {13, "trigger1"},
    {14, "trigger2"},
    {15, "trigger3"},
    {16, "trigger4"},
    {17, "trigger5"},
    {18, "trigger6"},
    {19, "invulnerable"},
    {20, "healForsage"},
    {21, "activeManeuvering"},
    {22, "callFighters"},
    {23, "regenerateHealth"},
    {24, "subsOxygenRegen"},
    {25, "subsWaveGunBoost"},
    {26, "subsFourthState"},
    {27, "depthCharges"},
    {28, "trigger7"},
    {29, "trigger8"},
    {30, "trigger9"},
    {31, "buff"},
    {32, "buffsShift"},
    {33, "circleWave"},
    {34, "goDeep"},
    {35, "weaponReloadBooster"},
    {36, "hydrophone"},
    {37, "fastRudders"},
    {38, "subsEnergyFreeze"},
    {39, "groupAuraBuff"},
    {40, "affectedBuffAura"},
    {41, "invisibilityExtraBuffConsumable"},
    {42, "submarineLocator"},
    {43, "planeSmokeGenerator"},
    {44, "planeMinefield"},
    {45, "minefield"},
    {46, "tacticalTrigger1"},
    {47, "tacticalTrigger2"},
    {48, "tacticalTrigger3"},
    {49, "tacticalTrigger4"},
    {50, "tacticalTrigger5"},
    {51, "tacticalTrigger6"},
    {52, "reconnaissanceSquad"},
    {53, "smokePlane"},
    {54, "tacticalBuff"},
    {55, "planeTrigger1"},
    {56, "planeTrigger2"},
    {57, "planeTrigger3"},
    {58, "planeBuff"},
    {59, "planeTacticalFighters"},
    {60, "Any"},
    {61, "All"},
    {62, "Special"},
};

TEST(ConsumableTables, TheNewestTableAppliesFromItsVersionOn) {
  for (const auto& v : {GameVersion{15, 2, 0, 0}, GameVersion{16, 0, 0, 0}, GameVersion{UINT32_MAX, 0, 0, 0}}) {
    EXPECT_EQ(consumable_table_for_version(v.major, v.minor, v.patch), kLatest) << v.debug_string();
  }
  // The battle constants' built-in map names the same types by the same ids.
  std::map<std::uint32_t, std::string> latest;
  for (const auto& row : kLatest) latest.emplace(row.id, std::string(row.name));
  EXPECT_EQ(GameConstants::builtin().consumable_ids, latest);
}

TEST(ConsumableTables, EachVersionGetsTheNewestTableNotAboveIt) {
  // Each table's key, its row count, and the count of the table before it, which the version just below the
  // key still gets.
  struct Key {
    std::uint32_t major, minor, patch;
    std::size_t rows;
  } keys[] = {{0, 7, 0, 19},  {0, 7, 9, 20},   {0, 8, 1, 23},  {0, 9, 1, 27},  {0, 9, 5, 27},   {0, 9, 9, 29},
              {0, 9, 10, 34}, {0, 10, 1, 35},  {0, 10, 2, 36}, {0, 10, 7, 39}, {0, 10, 9, 42},  {0, 11, 7, 43},
              {12, 6, 0, 45}, {12, 10, 0, 44}, {13, 2, 0, 54}, {13, 4, 0, 56}, {13, 11, 0, 60}, {15, 2, 0, 62}};
  for (std::size_t i = 0; i < std::size(keys); ++i) {
    const auto& k = keys[i];
    const auto& table = consumable_table_for_version(k.major, k.minor, k.patch);
    EXPECT_EQ(table.size(), k.rows) << k.major << "." << k.minor << "." << k.patch;
    for (std::size_t r = 1; r < table.size(); ++r) EXPECT_LT(table[r - 1].id, table[r].id);
    if (i == 0) continue;
    const auto& below = k.patch > 0 ? consumable_table_for_version(k.major, k.minor, k.patch - 1)
                                    : consumable_table_for_version(k.major, k.minor - 1, UINT32_MAX);
    EXPECT_EQ(below.size(), keys[i - 1].rows) << "just below " << k.major << "." << k.minor << "." << k.patch;
  }

  struct Case {
    GameVersion version;
    std::uint32_t id;
    std::optional<std::string> name;
  } cases[] = {
      {{0, 6, 0, 0}, 8, std::nullopt},  // before the oldest table: the oldest one
      {{0, 6, 0, 0}, 19, "trigger6"},
      {{0, 9, 4, 0}, 24, "subsSnorkel"},
      {{0, 9, 5, 0}, 24, "subsOxygenRegen"},
      {{0, 9, 5, 0}, 27, "depthCharges"},
      {{0, 9, 10, 0}, 31, "beffsShift"},
      {{0, 9, 10, 0}, 33, "Any"},
      {{1, 0, 0, 0}, 41, "submarineLocator"},  // 1.0 to 12.5 keep the 0.11.7 table
      {{12, 5, 9, 0}, 42, "Any"},
      {{12, 9, 3, 0}, 4, "torpedoBoosters"},
      {{12, 9, 3, 0}, 7, "smokeGenerator"},
      {{12, 10, 0, 0}, 4, "artilleryBoosters"},
      {{12, 10, 0, 0}, 7, std::nullopt},
      {{12, 10, 0, 0}, 44, "All"},
      {{13, 1, 5, 0}, 30, "beffsShift"},  // 13.0 and 13.1 keep the 12.10.0 table
      {{13, 3, 0, 0}, 30, "buffsShift"},
      {{13, 3, 0, 0}, 54, "Special"},
      {{13, 4, 0, 0}, 30, "buff"},
      {{14, 9, 9, 0}, 57, "planeBuff"},  // 14.x keeps the 13.11.0 table
      {{15, 1, 9, 0}, 21, "callFighters"},
      {{15, 2, 0, 0}, 21, "activeManeuvering"},
      {{15, 2, 0, 0}, 7, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(name_of(consumable_table_for_version(c.version.major, c.version.minor, c.version.patch), c.id), c.name)
        << c.version.debug_string() << " id " << c.id;
  }
}

TEST(ConsumableTables, ApplyingReplacesTheWholeIdMapAndNothingElse) {
  GameConstants constants = GameConstants::builtin();
  constants.consumable_ids[70] = "rls";  // as a merged constants document may leave it
  constants.common.sections["EXTRA"] = {{1, "kept"}};
  GameConstants expected = constants;

  apply_consumable_table(constants, GameVersion{12, 9, 3, 7654321});
  std::map<std::uint32_t, std::string> table;
  for (const auto& row : consumable_table_for_version(12, 9, 3)) table.emplace(row.id, std::string(row.name));
  EXPECT_EQ(constants.consumable_ids, table);
  EXPECT_FALSE(constants.consumable_ids.contains(70));

  expected.consumable_ids = table;
  EXPECT_EQ(constants, expected);

  dovuzeruro::rpc::set_consumable_ids_for_version(constants, GameVersion{15, 2, 0, 0});
  EXPECT_EQ(constants.consumable_ids.at(21), "activeManeuvering");
  EXPECT_EQ(constants.consumable_ids.size(), 62u);
}

}  // namespace
