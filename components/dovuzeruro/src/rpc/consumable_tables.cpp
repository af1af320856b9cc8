/*
 * Answers which consumable has which id in a given game version. One list of names is edited step
 * by step from the oldest version to the newest, and a snapshot of numbered rows is taken after
 * each step. A lookup binary-searches these snapshots for the last one that is not newer than the
 * version asked for. The snapshots are built once, on first use, and stay unchanged afterwards.
 */
#include "dovuzeruro/rpc/consumable_tables.hpp"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>

namespace dovuzeruro::rpc {
namespace {

// A table as the game numbers it: the position is the id, an empty name an id that is not assigned. Inserting
// or removing a name moves every later name, unassigned ids included, one id up or down.
using Names = std::vector<std::string_view>;

// The rows apply from this version, inclusive, up to the next table's version.
struct Table {
  ConsumableVersionKey from;
  std::vector<ConsumableRow> rows;
};

void append(Names& names, std::initializer_list<std::string_view> added) { names.insert(names.end(), added); }

// The new names take the anchor's position in the given order, and the anchor moves up by their
// number.
void insert_before(Names& names, std::string_view anchor, std::initializer_list<std::string_view> added) {
  names.insert(std::ranges::find(names, anchor), added);
}

// The name must be in the list: the end iterator of a failed search cannot be erased. The same
// holds for the dereference in rename.
void remove(Names& names, std::string_view name) { names.erase(std::ranges::find(names, name)); }

void rename(Names& names, std::string_view from, std::string_view to) { *std::ranges::find(names, from) = to; }

// Skipped entries still count as positions, so the ids of the names after them are unaffected.
std::vector<ConsumableRow> rows_of(const Names& names) {
  std::vector<ConsumableRow> rows;
  for (std::size_t id = 0; id < names.size(); ++id) {
    if (!names[id].empty()) rows.push_back({static_cast<std::uint32_t>(id), names[id]});
  }
  return rows;
}

// Each version's table is the one before it with that version's changes; the tables come out oldest first.
std::vector<Table> build_tables() {
  std::vector<Table> tables;
  Names names = {"crashCrew",
                 "scout",
                 "airDefenseDisp",
                 "speedBoosters",
                 "torpedoBoosters",
                 "artilleryBoosters",
                 "hangarBoosters",
                 "smokeGenerator",
                 "",
                 "regenCrew",
                 "fighter",
                 "sonar",
                 "torpedoReloader",
                 "rls",
                 "trigger1",
                 "trigger2",
                 "trigger3",
                 "trigger4",
                 "trigger5",
                 "trigger6"};
  // Copies the list as it stands, so edits belong to the next keep call below them. Versions must
  // be passed in ascending order, because the lookup relies on sorted tables.
  auto keep = [&](ConsumableVersionKey from) { tables.push_back({from, rows_of(names)}); };
  keep({0, 7, 0});
  append(names, {"invulnerable"});
  keep({0, 7, 9});
  append(names, {"healForsage", "callFighters", "regenerateHealth"});
  keep({0, 8, 1});
  append(names, {"subsSnorkel", "subsOxygenRegen", "subsWaveGunBoost", "subsFourthState"});
  keep({0, 9, 1});
  // subsSnorkel had id 24, so subsOxygenRegen drops from 25 to 24 and subsFourthState from 27 to
  // 26. depthCharges then takes 27.
  remove(names, "subsSnorkel");
  append(names, {"depthCharges"});
  keep({0, 9, 5});
  // These two stay behind most later additions, so their ids keep growing: Any is 28 here and 33
  // once the next step puts five names before it.
  append(names, {"Any", "All"});
  keep({0, 9, 9});
  // The game's own spelling until 13.2.
  insert_before(names, "Any", {"trigger7", "trigger8", "trigger9", "beffsShift", "circleWave"});
  keep({0, 9, 10});
  insert_before(names, "Any", {"goDeep"});
  keep({0, 10, 1});
  insert_before(names, "Any", {"weaponReloadBooster"});
  keep({0, 10, 2});
  insert_before(names, "Any", {"hydrophone", "fastRudders", "subsEnergyFreeze"});
  keep({0, 10, 7});
  insert_before(names, "Any", {"groupAuraBuff", "affectedBuffAura", "invisibilityExtraBuffConsumable"});
  keep({0, 10, 9});
  insert_before(names, "Any", {"submarineLocator"});
  keep({0, 11, 7});
  insert_before(names, "Any", {"planeSmokeGenerator", "planeMinefield"});
  keep({12, 6, 0});
  // Every name after position 4 moves down by one, artilleryBoosters from 5 to 4 for instance.
  remove(names, "torpedoBoosters");
  keep({12, 10, 0});
  // A rename keeps the id. It has to precede the 13.4 step, which uses the new spelling as its
  // anchor.
  rename(names, "beffsShift", "buffsShift");
  insert_before(names, "Any",
                {"minefield", "tacticalTrigger1", "tacticalTrigger2", "tacticalTrigger3", "tacticalTrigger4",
                 "tacticalTrigger5", "tacticalTrigger6", "reconnaissanceSquad", "smokePlane"});
  append(names, {"Special"});
  keep({13, 2, 0});
  insert_before(names, "buffsShift", {"buff"});
  insert_before(names, "Any", {"tacticalBuff"});
  keep({13, 4, 0});
  insert_before(names, "Any", {"planeTrigger1", "planeTrigger2", "planeTrigger3", "planeBuff"});
  keep({13, 11, 0});
  // activeManeuvering takes id 21 and pushes callFighters to 22, along with everything behind it
  // up by one.
  insert_before(names, "callFighters", {"activeManeuvering"});
  insert_before(names, "Any", {"planeTacticalFighters"});
  keep({15, 2, 0});
  return tables;
}

const std::vector<Table>& tables() {
  static const std::vector<Table> built = build_tables();
  return built;
}

}  // namespace

// Version 0.8.0 lies between the tables of 0.7.9 and 0.8.1 and gets the former; 0.8.1 itself gets
// its own. Versions before 0.7.0 use the oldest table. The reference stays valid because the
// tables are never rebuilt.
const std::vector<ConsumableRow>& consumable_table_for_version(std::uint32_t major, std::uint32_t minor,
                                                               std::uint32_t patch) {
  const auto& all = tables();
  const ConsumableVersionKey version{major, minor, patch};
  // The first table newer than the version; the one before it applies.
  const auto newer = std::ranges::upper_bound(all, version, {}, &Table::from);
  return newer == all.begin() ? all.front().rows : std::prev(newer)->rows;
}

// Replaces the whole map, including ids that came from game files or merge_versioned_json, so a
// merge that should survive has to run after this.
void apply_consumable_table(GameConstants& constants, const krev_core::GameVersion& version) {
  std::map<std::uint32_t, std::string> ids;
  for (const auto& row : consumable_table_for_version(version.major, version.minor, version.patch)) {
    ids.emplace(row.id, std::string(row.name));
  }
  constants.consumable_ids = std::move(ids);
}

}  // namespace dovuzeruro::rpc
