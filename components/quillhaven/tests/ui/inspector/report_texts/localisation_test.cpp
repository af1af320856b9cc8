/*
 * Checks how the names in a battle report follow the loaded translations. The tests build a small
 * in-memory provider with two ships and one crew, each with its own catalogue, so a missing text
 * is as easy to set up as a present one. `relocalize_report` goes through the player rows,
 * rewrites ship, class and bot names, and hands results and row extras to steps that the caller
 * can supply. The remaining tests look up one skill, achievement or parameter at a time and check
 * what comes back when nothing is found.
 */
#include "quillhaven/ui/inspector/report_texts/localisation.hpp"

#include "dovuzeruro/game_params/crew_skills.hpp"
#include "dovuzeruro/gettext/catalog.hpp"

#include <gtest/gtest.h>

namespace {

using namespace quillhaven;
using namespace quillhaven::ui::inspector::report_texts;
namespace gp = dovuzeruro::game_params;

gp::Param ship_param(std::uint64_t id, std::string index, gp::Species species) {
  gp::Param p;
  p.id = gp::GameParamId{id};
  p.index = std::move(index);
  // Built from `p.index`, as `index` has been moved from by now. The suffix keeps name and index
  // apart, so a lookup by one can't succeed by way of the other.
  p.name = p.index + "_name";
  p.species = gp::ParamSpecies{species};
  return p;
}

// Makes a crew whose skill table holds the given internal names. A skill missing from that table
// counts as unknown, which sends the name lookup down its other path.
gp::Param crew_param(std::uint64_t id, std::vector<std::string> skills) {
  gp::Param p;
  p.id = gp::GameParamId{id};
  p.index = "PCW" + std::to_string(id);
  p.name = p.index;
  gp::Crew crew;
  auto table = std::make_shared<std::vector<gp::CrewSkill>>();
  for (auto& name : skills) {
    gp::CrewSkill skill;
    skill.internal_name = std::move(name);
    table->push_back(std::move(skill));
  }
  crew.skills = table;
  p.data = crew;
  return p;
}

std::shared_ptr<gp::GameMetadataProvider> provider(std::unordered_map<std::string, std::string> texts) {
  auto p = gp::GameMetadataProvider::from_parts(
      {ship_param(10, "PASD001", gp::Species::Destroyer), ship_param(11, "PASB001", gp::Species::Battleship),
       crew_param(20, {"MainGunsReloadSpeed"})},
      {});
  p->set_translations(dovuzeruro::gettext::MessageCatalog::from_map(std::move(texts)));
  return p;
}

// Gives just an id and a class. Index and name stay empty, so a translated ship name can come only
// from looking the id up in the provider.
class FakeShip final : public krev_replays::analyzer::ShipParam {
 public:
  FakeShip(std::uint64_t id, std::string species) : id_(id), species_(std::move(species)) {}
  krev_core::GameParamId id() const override { return krev_core::GameParamId(id_); }
  std::string_view index() const override { return {}; }
  std::string_view name() const override { return {}; }
  std::string_view species() const override { return species_; }

 private:
  std::uint64_t id_;
  std::string species_;
};

krev_battle_world::SharedPlayer player(std::uint64_t ship, std::string species, std::string name, bool bot) {
  krev_replays::analyzer::PlayerStateData state;
  state.username = std::move(name);
  state.is_bot = bot;
  return std::make_shared<krev_replays::analyzer::ReplayPlayer>(
      state, std::make_shared<FakeShip>(ship, std::move(species)), 1);
}

TEST(RelocalizeReport, RowsFollowTheCatalogueWithFallbacks) {
  auto params = provider({{"IDS_PASD001", "Swift"},
                          {"IDS_Destroyer", "Zerstörer"},
                          {"IDS_BOT_ADMIRAL", "Admiral Bot"},
                          {"IDS_PLAYER_KEY", "never used for humans"}});
  data::game_data::BuildData data(1, dovuzeruro::data::VirtualPath(nullptr));
  data.game_metadata = params;
  task::replay_parser::BattleDisplayReport report;
  report.build_data = std::make_shared<data::game_data::SharedBuild>(std::move(data));
  // One row per case: a bot with every text, a human, an unknown ship id, a ship without a class,
  // and a row without a player.
  report.player_rows.resize(5);
  report.player_rows[0].player = player(10, "Destroyer", "IDS_BOT_ADMIRAL", true);
  report.player_rows[1].player = player(11, "Battleship", "IDS_PLAYER_KEY", false);  // a human keeps the name
  report.player_rows[2].player = player(999, "Destroyer", "IDS_", true);             // unknown id
  report.player_rows[3].player = player(10, "", "IDS_UNKNOWN_BOT", true);            // unknown class
  report.player_rows[3].ship_class_name = "kept";
  report.player_rows[4].player = nullptr;
  report.player_rows[4].ship_name = "untouched";
  // A marker on every row, so a name that was left alone can be told from one that was written
  // again.
  for (auto& row : report.player_rows) row.player_name = "before";
  // Fewer results than rows, which tests where the pairing stops.
  report.results.players.resize(2);

  std::vector<std::size_t> result_calls;
  std::size_t extras = 0;
  RelocalizeSteps steps;
  steps.results = [&](task::replay_parser::PlayerResultRow& record, const krev_battle_world::SharedPlayer& p,
                      const gp::GameMetadataProvider&, const krev_core::GameVersion&) {
    // The index comes from the record's address, so it holds only because the step gets the
    // element inside the report and not a copy.
    result_calls.push_back(static_cast<std::size_t>(&record - report.results.players.data()));
    EXPECT_EQ(p, report.player_rows[result_calls.back()].player) << "record i pairs with row i";
  };
  steps.row_extras = [&](task::replay_parser::PlayerRow&, const gp::GameMetadataProvider&,
                         const krev_core::GameVersion&) { ++extras; };
  relocalize_report(report, steps);

  EXPECT_EQ(result_calls, (std::vector<std::size_t>{0, 1})) << "only as many as both lists hold";
  // The extras step also runs for the row without a player, so such a step can't count on one
  // being there.
  EXPECT_EQ(extras, 5U);
  const auto& rows = report.player_rows;
  // Id 10 leads to the parameter with index PASD001, and "IDS_" plus that index is the key of the
  // text.
  EXPECT_EQ(rows[0].ship_name, "Swift");
  EXPECT_EQ(rows[0].ship_class_name, "Zerstörer");
  EXPECT_EQ(rows[0].player_name, "Admiral Bot");
  EXPECT_EQ(rows[1].ship_name, "11") << "no translation: the id in decimal";
  // "IDS_Battleship" has no text in the catalogue, so the class name itself is shown.
  EXPECT_EQ(rows[1].ship_class_name, "Battleship");
  // The human's name matches a translated key, but names are translated for bots alone, so even
  // the marker stays.
  EXPECT_EQ(rows[1].player_name, "before");
  EXPECT_EQ(rows[2].ship_name, "999");
  EXPECT_EQ(rows[2].player_name, "IDS_") << "a bare key without a text stays the name";
  EXPECT_EQ(rows[3].ship_class_name, "kept");
  // A bot name without a text is still written to the row: the raw name replaces the marker.
  EXPECT_EQ(rows[3].player_name, "IDS_UNKNOWN_BOT");
  EXPECT_EQ(rows[4].ship_name, "untouched");
}

TEST(RelocalizeReport, DoesNothingWithoutGameParameters) {
  task::replay_parser::BattleDisplayReport report;
  report.player_rows.resize(1);
  report.player_rows[0].ship_name = "same";
  relocalize_report(report);
  report.build_data = std::make_shared<data::game_data::SharedBuild>(
      data::game_data::BuildData(1, dovuzeruro::data::VirtualPath(nullptr)));
  // Now there is a build but no game metadata in it, which is a separate reason to leave the rows
  // alone.
  relocalize_report(report);
  EXPECT_EQ(report.player_rows[0].ship_name, "same");
}

TEST(SkillNameForPost, KnownSkillThenDerivedKeysThenTheName) {
  const krev_core::GameVersion version{14, 1, 0, 0};
  const auto [first, second] = gp::skill_text_keys("MainGunsReloadSpeed", "IDS_SKILL", version);
  const auto [other_first, other_second] = gp::skill_text_keys("RetiredSkill", "IDS_SKILL", version);
  // The catalogue holds just the second key of the unknown skill, so that lookup succeeds only if
  // the search goes on after the first key finds nothing.
  auto params = provider({{first, "Grease the Gears"}, {other_second, "Old Skill"}});
  EXPECT_EQ(skill_name_for_post(*params, version, "MainGunsReloadSpeed"), "Grease the Gears");
  EXPECT_EQ(skill_name_for_post(*params, version, "RetiredSkill"), "Old Skill") << "second key of an unknown skill";
  EXPECT_EQ(skill_name_for_post(*params, version, "Nothing"), "Nothing");
  EXPECT_EQ(skill_name_for_post(*params, version, ""), "");

  task::replay_parser::BattleDisplayReport report;
  // Without build data there is no provider to ask, so the internal name comes back unchanged.
  EXPECT_EQ(skill_names_for_post(report, "MainGunsReloadSpeed"), "MainGunsReloadSpeed");
  data::game_data::BuildData data(1, dovuzeruro::data::VirtualPath(nullptr));
  data.game_metadata = params;
  report.build_data = std::make_shared<data::game_data::SharedBuild>(std::move(data));
  // The keys are derived with a version, so the report gets the same one that `first` was made
  // with.
  report.game_version = version;
  EXPECT_EQ(skill_names_for_post(report, "MainGunsReloadSpeed"), "Grease the Gears");
}

TEST(AchievementTexts, BothKeysEachWhenTranslated) {
  auto params = provider({{"IDS_ACHIEVEMENT_PCH001_DoubleKill", "Double Strike"}});
  const auto texts = achievement_texts(*params, "PCH001_DoubleKill");
  EXPECT_EQ(texts.title, "Double Strike");
  // Title and description are looked up separately; a missing one stays empty and doesn't show its
  // key.
  EXPECT_EQ(texts.description, std::nullopt);
}

TEST(ResolveParamEntry, KeepsEntriesWhoseKeyNamesAParameter) {
  auto params = provider({});
  // The first field is matched against the parameter's name, not its index, and needs no
  // translation: the catalogue is empty here.
  const auto resolved = resolve_param_entry(*params, {"PASD001_name", "a", "b", "c", 2.5});
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->param->index, "PASD001");
  EXPECT_EQ(resolved->first + resolved->second + resolved->third, "abc");
  EXPECT_EQ(resolved->value, 2.5);
  EXPECT_FALSE(resolve_param_entry(*params, {"missing", "a", "b", "c", 1}));
}

}  // namespace
