/*
 * Checks the tables that turn numeric ids from game data into named constants. The tables come
 * from three sources: a builtin set, XML files read through a file source, and JSON merged on top
 * of an existing set. The tests look ids up through the typed from_id functions and compare the
 * result with the known constants. They also establish how far a bad input reaches: an unusable
 * XML file costs only its own group, a bad JSON entry only itself, and an unreadable JSON document
 * changes nothing.
 */
#include "dovuzeruro/rpc/constants.hpp"

#include <gtest/gtest.h>

#include "memory_source.hpp"
#include "qh_test_paths/paths.hpp"

namespace {

using namespace dovuzeruro::rpc;
using rpc_test::MemorySource;

// A view, not a copy: the text must outlive the returned span, so callers keep it in a named
// string.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Checks both directions: each name in the table must be a known kind, and each known kind must
// occur in the table. A failed ASSERT leaves only this helper, so the calling test goes on to the
// next table.
template <class Kind>
void expect_every_kind_named(const IdNameTable* table) {
  ASSERT_NE(table, nullptr);
  // Indexed by the enum's numeric value, which requires the enumerators to count from 0 in the
  // order of the names array.
  std::vector<bool> seen(EnumNames<Kind>::names.size());
  for (const auto& [id, name] : *table) {
    auto kind = kind_from_name<Kind>(name);
    ASSERT_TRUE(kind) << name;
    seen[static_cast<std::size_t>(*kind)] = true;
  }
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_TRUE(seen[i]) << EnumNames<Kind>::names[i];
}

TEST(GameConstants, BuiltinNamesEveryKnownValue) {
  const GameConstants& builtin = GameConstants::builtin();
  // Compares addresses: repeated calls return the same object.
  EXPECT_EQ(&builtin, &GameConstants::builtin());
  expect_every_kind_named<FinishTypeKind>(&builtin.battle.finish_types);
  expect_every_kind_named<ControlPointTypeKind>(&builtin.battle.control_point_types);
  expect_every_kind_named<InteractiveZoneTypeKind>(&builtin.battle.interactive_zone_types);
  expect_every_kind_named<GameModeKind>(builtin.battle.section("GAME_MODE"));
  expect_every_kind_named<DeathReasonKind>(builtin.ships.section("DEATH_REASON"));
  expect_every_kind_named<WeaponTypeKind>(builtin.ships.section("WEAPON_TYPE"));
  expect_every_kind_named<DepthStateKind>(builtin.ships.section("DEPTH_STATE"));
  expect_every_kind_named<HitKindKind>(builtin.weapons.section("HIT_TYPE"));
  expect_every_kind_named<ShellHitTypeKind>(builtin.weapons.section("SHELL_HIT_TYPE"));
  expect_every_kind_named<DamageStatWeaponKind>(builtin.weapons.section("DAMAGE_STAT_WEAPON"));
  expect_every_kind_named<DamageStatCategoryKind>(builtin.weapons.section("DAMAGE_STAT_CATEGORY"));
  EXPECT_EQ(builtin.battle.stages.size(), 5u);
  for (const auto& [id, name] : builtin.consumable_ids) EXPECT_FALSE(ConsumableType::from_str(name).is_other()) << name;
  EXPECT_EQ(ConsumableType::from_id(12, builtin), ConsumableType::rls);
  // Id 7 is not in the builtin table, so the number itself becomes the name.
  EXPECT_EQ(ConsumableType::from_id(7, builtin).name(), "7");
}

TEST(GameConstants, ReadsSampleFilesAndNamesIds) {
  FolderFileSource files((qh_test_paths::sample_dir() / "unpacked"));
  GameConstants constants = GameConstants::from_files(files);
  const BattleConstants& battle = constants.battle;

  EXPECT_EQ(FinishType::from_id(3, battle), FinishType::TIMEOUT);
  // The types differ in how they treat an id the table lacks. FinishType, ControlPointType and
  // InteractiveZoneType are checked for a plain absence, whereas GameMode below keeps the unknown
  // number.
  EXPECT_EQ(FinishType::from_id(99, battle), std::nullopt);
  EXPECT_EQ(ControlPointType::from_id(1, battle), ControlPointType::Control);
  EXPECT_EQ(ControlPointType::from_id(0, battle), std::nullopt);
  EXPECT_EQ(InteractiveZoneType::from_id(5, battle), InteractiveZoneType::weatherZone);
  EXPECT_EQ(GameMode::from_id(4, battle), GameMode::DOMINATION);
  EXPECT_EQ(GameMode::from_id(400, battle).unknown_id(), 400u);
  EXPECT_EQ(battle.stage(1), BattleStage::WAITING);
  EXPECT_EQ(battle.stage(0), BattleStage::BATTLE);
  EXPECT_EQ(battle.stage(5), std::nullopt);  // a name that is not a stage is left out

  // Names a build adds are kept as text; ids the tables lack become decimal text.
  EXPECT_EQ(HitKind::from_id(6, constants).name(), "HIT_SHIELD");
  EXPECT_TRUE(HitKind::from_id(6, constants).is_other());
  EXPECT_EQ(HitKind::from_id(3, constants), HitKind::HIT_ENTITY);
  EXPECT_EQ(ShellHitType::from_id(2, constants), ShellHitType::SHELL_HIT_TYPE_MAJORHIT);
  EXPECT_EQ(ShellHitType::from_id(8, constants).name(), "8");
  EXPECT_EQ(DeathReason::from_id(6, constants), DeathReason::BURNING);
  EXPECT_EQ(DeathReason::from_id(1000, constants).name(), "1000");
  EXPECT_EQ(DepthState::from_id(3, constants), DepthState::SEMI_DEEP_WATER);
  EXPECT_EQ(DamageStatWeapon::from_id(84, constants), DamageStatWeapon::ANTI_MISSILE);
  EXPECT_EQ(DamageStatCategory::from_id(2, constants), DamageStatCategory::SPOT);
  EXPECT_EQ(WeaponType::from_id(4, constants), WeaponType::PINGER);
  EXPECT_EQ(ConsumableType::from_id(10, constants), ConsumableType::sonar);
  EXPECT_EQ(constants.common.section("CONSUMABLE_TYPE"), nullptr);  // held in consumable_ids
  ASSERT_NE(constants.channel.section("CHAT_CHANNEL"), nullptr);
}

TEST(GameConstants, MissingOrBadFileFallsBackPerGroup) {
  // Supplies three files: battle.xml is valid, ships.xml breaks off inside a tag, and weapons.xml
  // is well-formed but has an id that is not a number.
  MemorySource files;
  files.files["gui/data/constants/battle.xml"] =
      R"(<constants><section name="FINISH_TYPE"><entry id="7" name="TIMEOUT"/></section></constants>)";
  files.files["gui/data/constants/ships.xml"] = "<constants><section name=";
  files.files["gui/data/constants/weapons.xml"] =
      R"(<constants><section name="HIT_TYPE"><entry id="x" name="NO_HIT"/></section></constants>)";
  GameConstants constants = GameConstants::from_files(files);
  const GameConstants& builtin = GameConstants::builtin();
  EXPECT_EQ(FinishType::from_id(7, constants.battle), FinishType::TIMEOUT);
  // A file that parses replaces its group entirely and is not merged with the builtin one. Id 3 is
  // therefore unknown, and the control point table, which the file does not mention, is empty.
  EXPECT_EQ(FinishType::from_id(3, constants.battle), std::nullopt);
  EXPECT_TRUE(constants.battle.control_point_types.empty());
  // The two bad files and the absent ones leave their groups equal to the builtin data.
  EXPECT_EQ(constants.ships, builtin.ships);
  EXPECT_EQ(constants.weapons, builtin.weapons);
  EXPECT_EQ(constants.common, builtin.common);
  EXPECT_EQ(constants.consumable_ids, builtin.consumable_ids);
}

TEST(GameConstants, BadFileNamesTheField) {
  // The field is the path to the offending element, with sections named and entries counted from
  // 0. A duplicate id is reported at its second use, entry[1]. The id 4294967296 is one more than
  // an unsigned 32-bit number can hold.
  struct Case {
    const char* what;
    std::string text;
    std::string field;
  } cases[] = {
      {"id out of range", R"(<section name="S"><entry id="4294967296" name="A"/></section>)", "section[S].entry[0].id"},
      {"signed id", R"(<section name="S"><entry id="-1" name="A"/></section>)", "section[S].entry[0].id"},
      {"id used twice", R"(<section name="S"><entry id="1" name="A"/><entry id="1" name="B"/></section>)",
       "section[S].entry[1].id"},
      {"entry without name", R"(<section name="S"><entry id="1"/></section>)", "section[S].entry[0].name"},
      {"section twice", R"(<section name="S"/><section name="S"/>)", "section[S]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = "<constants>" + c.text + "</constants>";
    auto group = parse_constants_xml(bytes_of(text), "gui/data/constants/ships.xml");
    ASSERT_FALSE(group);
    EXPECT_EQ(group.error().file, "gui/data/constants/ships.xml");
    EXPECT_EQ(group.error().field, c.field) << group.error().to_string();
  }
  // 3000000000 fits an unsigned 32-bit id, so the XML parses. It is above 2147483647, the signed
  // 32-bit maximum, and the conversion to battle stages refuses it. That later step names the
  // entry by its id rather than by its position.
  std::string stages =
      R"(<constants><section name="BATTLE_STAGES"><entry id="3000000000" name="WAITING"/></section></constants>)";
  auto group = parse_constants_xml(bytes_of(stages), "battle.xml");
  ASSERT_TRUE(group);
  auto battle = battle_constants_from(std::move(*group), "battle.xml");
  ASSERT_FALSE(battle);
  EXPECT_EQ(battle.error().field, "section[BATTLE_STAGES].entry[id=3000000000]");
}

TEST(GameConstants, MergesVersionedJson) {
  // The JSON maps names to ids, the reverse of the tables. Entries are judged one by one, so the
  // unusable values sit next to good ones.
  GameConstants constants = GameConstants::builtin();
  constants.merge_versioned_json(R"({
    "VERSION": {"VERSION": "15.2", "BUILD": 8123456, "PATCH": 0},
    "CONSUMABLE_IDS": {"rls": 70, "sonar": 3.0, "text": "12", "fraction": 2.5, "negative": -1, "huge": 4294967296},
    "BATTLE_STAGES": {"WAITING": 9, "ALL": [0, 1, 2], "FOO": 11, "ENDED": 2.5, "RESULTS": -3},
    "GAME_MODES": {"0": "INVALID"}
  })",
                                 krev_core::GameVersion{15, 2, 0, 8123456});
  EXPECT_EQ(constants.consumable_ids.at(70), "rls");
  // 3.0 is accepted because it is a whole number, while 2.5 is skipped.
  EXPECT_EQ(constants.consumable_ids.at(3), "sonar");
  EXPECT_EQ(constants.consumable_ids.at(12), "rls");  // untouched: "12" is text
  // Two ids were accepted, but 3 was already in the table, so only 70 adds an entry. The builtin
  // id 12 keeps its name too: merging adds an id for "rls" without removing the old one.
  EXPECT_EQ(constants.consumable_ids.size(), GameConstants::builtin().consumable_ids.size() + 1);
  EXPECT_EQ(constants.battle.stage(9), BattleStage::WAITING);
  EXPECT_EQ(constants.battle.stage(-3), BattleStage::RESULTS);
  EXPECT_EQ(constants.battle.stage(11), std::nullopt);
  // The new stage ids are 9 and -3; negative ids are valid here, unlike for consumables. The
  // array, the unknown name FOO and the fraction add nothing.
  EXPECT_EQ(constants.battle.stages.size(), GameConstants::builtin().battle.stages.size() + 2);

  // Not an object, not JSON, or nested without end: nothing changes, nothing fails.
  GameConstants before = constants;
  // The documents are merged into the same object one after another, which works because each must
  // leave it as it was. The second is cut off after a usable entry, and that entry must not be
  // applied.
  for (std::string doc : {std::string("[1, 2]"), std::string("{\"CONSUMABLE_IDS\": {\"rls\": 1"),
                          std::string(100000, '[') + std::string(100000, ']'), std::string()}) {
    constants.merge_versioned_json(doc, {});
    EXPECT_EQ(constants, before);
  }
}

// A member that no reader looks at may nest as deeply as any document the program keeps; only text nested
// past that is refused as a whole.
TEST(GameConstants, MergesDocumentsWhoseUnreadMembersNestDeeply) {
  // Builds valid JSON with one usable entry followed by a member of nested arrays, so depth is the
  // only thing that varies.
  const auto document = [](std::size_t depth) {
    return R"({"CONSUMABLE_IDS": {"rls": 70}, "DAMAGE_STATS": )" + std::string(depth, '[') + std::string(depth, ']') +
           "}";
  };
  GameConstants constants = GameConstants::builtin();
  constants.merge_versioned_json(document(200), {});
  EXPECT_EQ(constants.consumable_ids.at(70), "rls");

  GameConstants untouched = GameConstants::builtin();
  untouched.merge_versioned_json(document(600), {});
  // The usable entry comes before the deep member, yet 70 is not added: at depth 600 the document
  // is refused before anything is merged.
  EXPECT_EQ(untouched, GameConstants::builtin());
}

}  // namespace
