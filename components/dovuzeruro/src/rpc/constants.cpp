/*
 * Supplies the id-to-name tables used to read RPC data, starting from built-in defaults. Game
 * files are then laid over them: an XML file that reads and parses replaces its whole group, and
 * one that fails leaves the built-in group in place with a warning. A versioned JSON document can
 * afterwards be merged entry by entry, adding or overwriting ids without clearing the rest.
 * Parsing reports errors to its caller, while the loading and merging steps log them and carry on.
 */
#include "dovuzeruro/rpc/constants.hpp"

#include "dovuzeruro/rpc/consumable_tables.hpp"
#include "krev_core/json_depth.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "krev_core/logging.hpp"
#include "krev_core/try.hpp"
#include "section_names.hpp"
#include "xml_reader.hpp"

namespace dovuzeruro::rpc {
namespace {

// The nesting limit of every JSON document the program keeps: a stored document that nests its unread
// members deeper than a reader would still gives its tables.
constexpr int kMaxJsonDepth = 512;

auto logger() { return krev_core::logging::get("dovuzeruro::rpc::constants"); }

// A table naming each kind by its code.
template <class Kind>
IdNameTable table_by_code() {
  // The position in the names array becomes the id, so the order of that array is part of the
  // result: the third name gets id 2.
  IdNameTable table;
  const auto& names = EnumNames<Kind>::names;
  for (std::size_t i = 0; i < names.size(); ++i) table.emplace(static_cast<std::uint32_t>(i), std::string(names[i]));
  return table;
}

GameConstants make_builtin() {
  GameConstants constants;
  BattleConstants& battle = constants.battle;
  battle.finish_types = table_by_code<FinishTypeKind>();
  battle.interactive_zone_types = table_by_code<InteractiveZoneTypeKind>();
  // Control-point ids start at 1 in the game's numbering.
  for (auto [code, name] : table_by_code<ControlPointTypeKind>()) battle.control_point_types.emplace(code + 1, name);
  battle.sections.emplace(sections::kGameMode, table_by_code<GameModeKind>());
  using enum BattleStageKind;
  // The left number is the id looked up later, the right one the program's own stage code. The two
  // numberings are independent, so ids must go through this map and not be cast to the enum.
  for (auto [id, stage] : {std::pair{0, BATTLE}, {1, WAITING}, {2, FINISHING}, {3, ENDED}, {4, RESULTS}}) {
    battle.stages.emplace(id, static_cast<std::uint8_t>(stage));
  }

  constants.ships.sections.emplace(sections::kDeathReason, table_by_code<DeathReasonKind>());
  constants.ships.sections.emplace(sections::kWeaponType, table_by_code<WeaponTypeKind>());
  constants.ships.sections.emplace(sections::kDepthState, IdNameTable{{0, "INVALID_STATE"},
                                                                      {1, "SURFACE"},
                                                                      {2, "PERISCOPE"},
                                                                      {3, "WORKING"},
                                                                      {4, "DEEP_WATER"},
                                                                      {5, "INVULNERABLE"}});

  constants.weapons.sections.emplace(sections::kHitType, table_by_code<HitKindKind>());
  constants.weapons.sections.emplace(sections::kShellHitType, table_by_code<ShellHitTypeKind>());
  constants.weapons.sections.emplace(sections::kDamageStatWeapon, table_by_code<DamageStatWeaponKind>());
  constants.weapons.sections.emplace(sections::kDamageStatCategory, table_by_code<DamageStatCategoryKind>());

  // The newest numbering the built-in tables know.
  for (const auto& row : consumable_table_for_version(UINT32_MAX, UINT32_MAX, UINT32_MAX)) {
    // With UINT32_MAX in all three version parts the lookup runs past the last table's key and so
    // returns that last table.
    constants.consumable_ids.emplace(row.id, std::string(row.name));
  }
  return constants;
}

// A failed read is wrapped with the path and its cause, while a parse error passes through
// unchanged, so callers handle both alike.
[[nodiscard]] std::expected<ConstantsGroup, GameFileError> read_group(const GameFileSource& files,
                                                                      std::string_view path) {
  auto bytes = files.read_file(path);
  if (!bytes)
    return std::unexpected(GameFileError{GameFileError::Kind::Read, std::string(path), {}, {}, bytes.error()});
  return parse_constants_xml(*bytes, path);
}

void warn_fallback(const GameFileError& error) {
  logger()->warn("using the built-in constants for {}: {}", error.file, error.to_string());
}

// Whole numbers only, in [min, max]; 3.0 counts, 2.5 and "3" do not.
std::optional<std::int64_t> whole_number(const nlohmann::json& value, std::int64_t min, std::int64_t max) {
  std::int64_t number = 0;
  // Unsigned has to be tested first, because nlohmann's is_number_integer is also true for
  // unsigned numbers. A value above the signed 64-bit range would turn negative in the cast, so it
  // is compared with max beforehand; max must therefore not be negative.
  if (value.is_number_unsigned()) {
    auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(max)) return std::nullopt;
    number = static_cast<std::int64_t>(u);
  } else if (value.is_number_integer()) {
    number = value.get<std::int64_t>();
  } else if (value.is_number_float()) {
    double d = value.get<double>();
    // The range is checked while the number is still a double, since converting one that does not
    // fit the integer type is undefined behaviour. The finite test also drops NaN.
    if (!std::isfinite(d) || d != std::floor(d) || d < static_cast<double>(min) || d > static_cast<double>(max)) {
      return std::nullopt;
    }
    number = static_cast<std::int64_t>(d);
  } else {
    return std::nullopt;
  }
  // Integers meet the lower bound here; the unsigned branch has only checked the upper one.
  if (number < min || number > max) return std::nullopt;
  return number;
}

}  // namespace

// The pointer refers into this group and is valid until that section is erased or the group is
// replaced.
const IdNameTable* ConstantsGroup::section(std::string_view name) const {
  auto it = sections.find(name);
  return it == sections.end() ? nullptr : &it->second;
}

// An unknown section and an unknown id both give nullopt. The returned view refers to the string
// stored in the table.
std::optional<std::string_view> ConstantsGroup::name_of(std::string_view section_name, std::uint32_t id) const {
  const IdNameTable* table = section(section_name);
  if (!table) return std::nullopt;
  auto it = table->find(id);
  if (it == table->end()) return std::nullopt;
  return it->second;
}

std::optional<BattleStage> BattleConstants::stage(std::int32_t id) const {
  auto it = stages.find(id);
  if (it == stages.end()) return std::nullopt;
  return BattleStage(static_cast<BattleStageKind>(it->second));
}

// Stops at the first error and returns no partial group. Error positions look like
// section[NAME].entry[2].id, where the entry index counts from 0 within its section.
std::expected<ConstantsGroup, GameFileError> parse_constants_xml(std::span<const std::uint8_t> bytes,
                                                                 std::string_view file) {
  pugi::xml_document doc;
  auto root = KREV_TRY(xml::load(doc, bytes, file, "constants"));
  ConstantsGroup group;
  for (pugi::xml_node section : root.children("section")) {
    auto name = KREV_TRY(xml::required(section, "name", file, "section"));
    std::string field = fmt::format("section[{}]", name);
    if (group.sections.contains(name)) return std::unexpected(xml::field_error(file, field, "declared twice"));
    IdNameTable table;
    std::size_t index = 0;
    for (pugi::xml_node entry : section.children("entry")) {
      std::string entry_field = fmt::format("{}.entry[{}]", field, index++);
      auto id_text = KREV_TRY(xml::required(entry, "id", file, entry_field));
      auto id = KREV_TRY(xml::number(id_text, UINT32_MAX, file, entry_field + ".id"));
      auto entry_name = KREV_TRY(xml::required(entry, "name", file, entry_field));
      // emplace leaves an existing id untouched and reports it, so a repeated id becomes an error
      // instead of one name silently winning.
      if (!table.emplace(static_cast<std::uint32_t>(id), std::string(entry_name)).second) {
        return std::unexpected(xml::field_error(file, entry_field + ".id", fmt::format("id {} is used twice", id)));
      }
    }
    group.sections.emplace(std::string(name), std::move(table));
  }
  return group;
}

// Splits a parsed group into the typed battle tables and the remaining generic sections. The
// result starts from a fresh BattleConstants, so a section the file lacks is not filled in from
// the built-in tables.
std::expected<BattleConstants, GameFileError> battle_constants_from(ConstantsGroup group, std::string_view file) {
  BattleConstants battle;
  // Moves a section out and erases it, so it is reachable through its typed table only and not a
  // second time through section().
  auto take = [&](std::string_view name, IdNameTable& into) {
    if (auto it = group.sections.find(name); it != group.sections.end()) {
      into = std::move(it->second);
      group.sections.erase(it);
    }
  };
  take(sections::kInteractiveZoneType, battle.interactive_zone_types);
  take(sections::kControlPointType, battle.control_point_types);
  take(sections::kFinishType, battle.finish_types);
  IdNameTable stages;
  take(sections::kBattleStages, stages);
  for (const auto& [id, name] : stages) {
    // File ids are unsigned 32-bit but the stage map has signed keys; 2147483648 would wrap to a
    // negative id.
    if (id > static_cast<std::uint32_t>(INT32_MAX)) {
      return std::unexpected(xml::field_error(file,
                                              fmt::format("section[{}].entry[id={}]", sections::kBattleStages, id),
                                              "a stage id is at most 2147483647"));
    }
    // A stage name the program does not know is skipped without an error, and stage() then returns
    // nullopt for its id.
    if (auto kind = kind_from_name<BattleStageKind>(name)) {
      battle.stages.emplace(static_cast<std::int32_t>(id), static_cast<std::uint8_t>(*kind));
    }
  }
  // Assigns only the base part of battle, leaving the typed tables filled above alone. It has to
  // come after the take calls, which still use group.
  static_cast<ConstantsGroup&>(battle) = std::move(group);
  return battle;
}

// Built on first use, which C++ makes thread-safe for a local static, and shared as read-only from
// then on.
const GameConstants& GameConstants::builtin() {
  static const GameConstants constants = make_builtin();
  return constants;
}

// Works on a copy of the built-in tables, so the shared ones never change. Files are independent:
// a broken ships file does not stop the weapons file from being used.
GameConstants GameConstants::from_files(const GameFileSource& files) {
  GameConstants constants = builtin();
  if (auto group = read_group(files, kBattleConstantsPath)) {
    if (auto battle = battle_constants_from(std::move(*group), kBattleConstantsPath)) {
      constants.battle = std::move(*battle);
    } else {
      warn_fallback(battle.error());
    }
  } else {
    warn_fallback(group.error());
  }
  for (auto [path, into] :
       {std::pair{kShipsConstantsPath, &constants.ships}, std::pair{kWeaponsConstantsPath, &constants.weapons},
        std::pair{kChannelConstantsPath, &constants.channel}}) {
    if (auto group = read_group(files, path)) {
      *into = std::move(*group);
    } else {
      warn_fallback(group.error());
    }
  }
  if (auto group = read_group(files, kCommonConstantsPath)) {
    // Without this section the common group is still replaced, but the built-in consumable ids
    // stay.
    if (auto it = group->sections.find(sections::kConsumableType); it != group->sections.end()) {
      constants.consumable_ids = std::move(it->second);
      group->sections.erase(it);
    }
    constants.common = std::move(*group);
  } else {
    warn_fallback(group.error());
  }
  return constants;
}

GameConstants GameConstants::from_vfs(const data::BuildVfs& vfs) { return from_files(VfsFileSource(vfs)); }

// The document maps names to ids, the reverse of the tables: {"CONSUMABLE_IDS":{"scout":7}} sets
// id 7 to "scout". Ids it does not mention keep their names, so an older id for "scout" remains as
// well.
void GameConstants::merge_versioned_json(std::string_view document, const krev_core::GameVersion& version) {
  if (!krev_core::json_nesting_within(document, kMaxJsonDepth)) {
    logger()->warn("constants document skipped: nested deeper than {}", kMaxJsonDepth);
    return;
  }
  // With exceptions off, malformed text gives a discarded value, which is not an object and so
  // ends in the warning below.
  nlohmann::json json = nlohmann::json::parse(document, nullptr, /*allow_exceptions=*/false);
  if (!json.is_object()) {
    logger()->warn("constants document skipped: not a JSON object");
    return;
  }
  std::size_t consumables = 0;
  std::size_t stage_count = 0;
  if (auto it = json.find("CONSUMABLE_IDS"); it != json.end() && it->is_object()) {
    for (const auto& [name, value] : it->items()) {
      // An unusable id skips that one entry, not the whole document. If two names share an id, the
      // one that sorts last wins, because nlohmann::json iterates its objects in key order.
      if (auto id = whole_number(value, 0, UINT32_MAX)) {
        consumable_ids[static_cast<std::uint32_t>(*id)] = name;
        ++consumables;
      }
    }
  }
  if (auto it = json.find("BATTLE_STAGES"); it != json.end() && it->is_object()) {
    for (const auto& [name, value] : it->items()) {
      auto kind = kind_from_name<BattleStageKind>(name);
      auto id = whole_number(value, INT32_MIN, INT32_MAX);
      // Both the name and the id must be usable. Negative stage ids are accepted here, although
      // the XML form refuses them.
      if (kind && id) {
        battle.stages[static_cast<std::int32_t>(*id)] = static_cast<std::uint8_t>(*kind);
        ++stage_count;
      }
    }
  }
  logger()->debug("merged constants for {}.{}.{}.{}: consumables={} stages={}", version.major, version.minor,
                  version.patch, version.build, consumables, stage_count);
}

}  // namespace dovuzeruro::rpc
