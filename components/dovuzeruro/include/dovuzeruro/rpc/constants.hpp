#pragma once
// The battle constants of one build: tables naming the numeric ids that replays carry, in five
// groups read from gui/data/constants/{battle,ships,weapons,common,channel}.xml.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "dovuzeruro/rpc/enums.hpp"
#include "dovuzeruro/rpc/error.hpp"
#include "dovuzeruro/rpc/file_source.hpp"
#include "krev_core/game_version.hpp"

namespace dovuzeruro::rpc {

// Numeric id to name.
using IdNameTable = std::map<std::uint32_t, std::string>;

// One constants file: named sections, each an id-to-name table.
struct ConstantsGroup {
  std::map<std::string, IdNameTable, std::less<>> sections;

  const IdNameTable* section(std::string_view name) const;
  // The name of `id` in `section`, or null when either is absent.
  std::optional<std::string_view> name_of(std::string_view section, std::uint32_t id) const;
  friend bool operator==(const ConstantsGroup&, const ConstantsGroup&) = default;
};

// battle.xml. Its INTERACTIVE_ZONE_TYPE, CONTROL_POINT_TYPE and FINISH_TYPE sections are held in
// their own tables, and BATTLE_STAGES becomes the stage map; the other sections stay in `sections`.
struct BattleConstants : ConstantsGroup {
  IdNameTable interactive_zone_types;
  IdNameTable control_point_types;
  IdNameTable finish_types;
  // The game's numeric stage id to the BattleStage code; names that are not stages are left out.
  std::map<std::int32_t, std::uint8_t> stages;

  std::optional<BattleStage> stage(std::int32_t id) const;
  friend bool operator==(const BattleConstants&, const BattleConstants&) = default;
};

struct GameConstants {
  BattleConstants battle;
  ConstantsGroup ships;    // DEATH_REASON, WEAPON_TYPE, DEPTH_STATE
  ConstantsGroup weapons;  // HIT_TYPE, SHELL_HIT_TYPE, DAMAGE_STAT_WEAPON, DAMAGE_STAT_CATEGORY
  ConstantsGroup common;   // CONSUMABLE_TYPE is held in consumable_ids
  ConstantsGroup channel;
  // Consumable type id to its name; ConsumableType values are read by id from here. Replaced whole
  // by the per-version consumable tables.
  std::map<std::uint32_t, std::string> consumable_ids;

  // The built-in tables of all five groups, built once per process; they name every known value of
  // the enumerations.
  static const GameConstants& builtin();

  // Reads the five files; a group whose file is missing or malformed keeps its built-in tables
  // (logged at warning level). Never fails.
  static GameConstants from_files(const GameFileSource& files);
  static GameConstants from_vfs(const data::BuildVfs& vfs);

  // Merges a constants JSON document: "/CONSUMABLE_IDS" (name to whole-number id) into
  // consumable_ids and "/BATTLE_STAGES" (stage name to whole-number id) into the stage map.
  // Members of other shapes and unknown stage names are skipped; text that is not a JSON object
  // changes nothing. Never fails.
  void merge_versioned_json(std::string_view document, const krev_core::GameVersion& version);

  friend bool operator==(const GameConstants&, const GameConstants&) = default;
};

// The file of each group, relative to the build's root.
inline constexpr std::string_view kBattleConstantsPath = "gui/data/constants/battle.xml";
inline constexpr std::string_view kShipsConstantsPath = "gui/data/constants/ships.xml";
inline constexpr std::string_view kWeaponsConstantsPath = "gui/data/constants/weapons.xml";
inline constexpr std::string_view kCommonConstantsPath = "gui/data/constants/common.xml";
inline constexpr std::string_view kChannelConstantsPath = "gui/data/constants/channel.xml";

// One constants file parsed into its sections.
[[nodiscard]] std::expected<ConstantsGroup, GameFileError> parse_constants_xml(std::span<const std::uint8_t> bytes,
                                                                               std::string_view file);
// Moves battle.xml's special sections into their tables.
[[nodiscard]] std::expected<BattleConstants, GameFileError> battle_constants_from(ConstantsGroup group,
                                                                                  std::string_view file);

}  // namespace dovuzeruro::rpc
