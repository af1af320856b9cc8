/*
 * Checks how display rows, players and chat lines are merged into one export record, which
 * fallbacks fill the gaps, what is held back for test ships, and how the file name is made from
 * the replay's metadata. The helpers derive several fields from the relation: 0 is the recording
 * player, 1 an ally and 2 an enemy. Log output is captured where a fallback or a refusal has to be
 * reported.
 */
#include <gtest/gtest.h>

#include <map>

#include "../support/fake_lookup.hpp"
#include "qh_test_log/capture.hpp"
#include "quillhaven_i18n/translations.hpp"
#include "quillhaven_viewmodel/replay_export/build.hpp"

using namespace quillhaven_viewmodel::replay_export;
namespace gp = dovuzeruro::game_params;

namespace {

BattlePlayer player(std::string name, std::uint32_t relation, std::string clan = "") {
  BattlePlayer p;
  p.name = std::move(name);
  p.clan = std::move(clan);
  p.relation = relation;
  // Gives 100, 101 and 102, the ids that the chat senders below refer to.
  p.account_id = 100 + relation;
  p.team_id = relation == 2 ? 1 : 0;
  p.ship_index = "PASD001";
  p.ship_nation = "usa";
  return p;
}

DisplayRow row(std::uint32_t relation) {
  DisplayRow r;
  r.relation = relation;
  r.is_self = relation == 0;
  r.ship_name = "Farragut";
  r.species = Species::Destroyer;
  r.observed_damage = 10;
  // The same in each row, so a 77 in the export can only be the observed figure.
  r.observed_spotting_damage = 77;
  return r;
}

}  // namespace

TEST(ExportBuild, PlayerRecordClanColourAndDivision) {
  qh_test::LogCapture capture({"quillhaven_viewmodel::replay_export"});
  struct Case {
    std::uint32_t relation;
    std::string clan;
    std::optional<std::int64_t> colour;
    std::uint32_t expected;
  };
  // A usable colour keeps its low 24 bits: 0x7F123456 becomes 0x123456. A missing or negative one
  // gives way to the colour for the relation. Without a clan the result is 0, whatever the
  // property says.
  const Case cases[] = {{1, "CLN", 0x7F123456, 0x123456},
                        {0, "CLN", std::nullopt, 0xFFFFFF},
                        {1, "CLN", -5, 0x90EE90},
                        {2, "CLN", std::nullopt, 0xFF8080},
                        {2, "", 0x123456, 0}};
  for (const auto& c : cases) {
    auto p = player("Ann", c.relation, c.clan);
    p.clan_color_property = c.colour;
    EXPECT_EQ(export_player_record(p).clan_color_rgb, c.expected) << c.relation << " " << c.clan;
  }
  // One message for each of the three fallbacks; the player without a clan logs nothing.
  EXPECT_EQ(capture.messages(), std::vector<std::string>(3, "player 'Ann' has no clanColor; using team color"));

  auto p = player("Bob", 0);
  p.realm = "eu";
  // Division 0 means none and is exported as nullopt, while 3 is kept.
  p.division = 0;
  EXPECT_EQ(export_player_record(p), (ExportPlayer{100, "eu", "Bob", "", 0, std::nullopt, 0, true}));
  p.division = 3;
  EXPECT_EQ(export_player_record(p).division_id, 3u);
}

TEST(ExportBuild, VehiclesFromRowsAndPlayers) {
  auto self = row(0);
  self.server_results = RowServerResults{};
  self.server_results->damage = 5000;
  self.personal_rating = 1500;
  self.personal_rating_band = 3;
  self.translated_build = TranslatedBuild{};
  auto ally_test = row(1);
  ally_test.is_test_ship = true;
  ally_test.server_results = RowServerResults{};
  ally_test.server_results->spotting_damage = 9;
  auto enemy_test = row(2);
  enemy_test.is_test_ship = true;
  enemy_test.server_results = RowServerResults{};
  enemy_test.translated_build = TranslatedBuild{};
  std::vector<BattlePlayer> players = {player("me", 0), player("ally", 1), player("enemy", 2)};
  players[0].ship_config = ShipConfigIds{1, {}, {}, {}, {}, {}, {}, std::nullopt, std::nullopt};
  players[0].captain_index = "PCW100";
  players[1].captain_index = "PCW200";  // without configuration: no captain either
  players[2].ship_config = players[0].ship_config;
  const std::vector<ChatInput> chat = {{"a &amp; b &#x263A; &bogus;", {ChatChannel::Known::Team}, 101},
                                       {"from nobody", {ChatChannel::Known::Global}, std::nullopt},
                                       {"bad &#xD800;", {ChatChannel::Unknown{"x"}}, 102}};

  auto full = build_replay_export({}, {self, ally_test, enemy_test}, players, chat, true);
  ASSERT_TRUE(full);
  const auto& v = full->vehicles;
  EXPECT_EQ(v[0].captain_id, "PCW100");
  // The default captain, not the player's PCW200, because this player has no ship configuration.
  EXPECT_EQ(v[1].captain_id, "PCW001");
  // The server results of self and enemy have no spotting figure: self gets the observed 77, the
  // enemy 0. The ally's 9 from the server wins over its observed 77.
  EXPECT_EQ(v[0].server_results->spotting_damage, 77u) << "the recording player's observed spotting";
  EXPECT_EQ(v[1].server_results->spotting_damage, 9u);
  EXPECT_EQ(v[2].server_results->spotting_damage, 0u);
  EXPECT_EQ(v[0].personal_rating, 1500.0);
  EXPECT_EQ(v[0].personal_rating_category, "Good");
  EXPECT_EQ(v[1].personal_rating, std::nullopt);
  EXPECT_EQ((std::array{v[0].relation, v[1].relation, v[2].relation}),
            (std::array<std::string, 3>{"self", "ally", "enemy"}));
  EXPECT_FALSE(v[1].is_enemy);
  EXPECT_TRUE(v[2].is_enemy);
  EXPECT_TRUE(v[0].player.is_replay_perspective);
  // Three lines went in; the one without a sender is dropped.
  ASSERT_EQ(full->game_chat.size(), 2u);
  // Known entities are decoded, with U+263A written as E2 98 BA, and an unknown one stays as
  // typed. D800 below is a surrogate, not a character.
  EXPECT_EQ(full->game_chat[0].message, "a & b \xe2\x98\xba &bogus;");
  EXPECT_EQ(full->game_chat[1].message, "bad &#xD800;") << "a text that does not decode stays raw";
  EXPECT_EQ(full->game_chat[1].sender_db_id, 102);

  auto restricted = build_replay_export({}, {self, ally_test, enemy_test}, players, chat, false);
  ASSERT_TRUE(restricted);
  // Only the recording player's own test ship keeps its results.
  EXPECT_FALSE(restricted->vehicles[1].server_results || restricted->vehicles[1].observed_results);
  EXPECT_TRUE(restricted->vehicles[1].translated_build == full->vehicles[1].translated_build);
  // An enemy's test ship also loses its build and configuration, though the input has both.
  EXPECT_FALSE(restricted->vehicles[2].server_results || restricted->vehicles[2].translated_build ||
               restricted->vehicles[2].raw_config);

  // Starts after the two exports above, so their messages are not counted.
  qh_test::LogCapture capture({"quillhaven_viewmodel::replay_export"});
  // One row for three players gives no record at all, not a partial one.
  EXPECT_EQ(build_replay_export({}, {self}, players, {}, true), std::nullopt);
  EXPECT_EQ(capture.messages().size(), 1u);
}

TEST(ExportBuild, FileStem) {
  // Copied before the switch, so the last line can put it back.
  const auto saved = *quillhaven_i18n::current_locale();
  quillhaven_i18n::set_current_locale("en");
  qh_test::FakeLookup game;
  game.add_ship(3, "PASD001");
  game.texts = {{"IDS_PASD001", "Farragut"},
                {"IDS_OCEAN_MAP", "Ocean"},
                {"IDS_SCENARIO_DOMINATION", "Domination"},
                {"IDS_RANDOMBATTLE", "Random Battle"}};
  krev_replays::ReplayMeta meta;
  meta.vehicles = {{"me", 3, 1, 0}};
  // Looked up in upper case with the prefix, as IDS_OCEAN_MAP.
  meta.mapName = "ocean_map";
  meta.scenario = "Domination";
  meta.gameType = "RandomBattle";
  meta.dateTime = "12.03.2025 14:22:05";
  // Underscores join the parts; blanks, dots and colons inside a part become hyphens.
  EXPECT_EQ(export_file_stem(meta, game), "Farragut_Ocean_Domination_Random-Battle_12-03-2025-14-22-05");
  meta.mapName = "../etc/pass\\wd";
  meta.gameType.reset();
  // A map without a translation keeps its raw name, with dots and slashes replaced one by one, so
  // "../" becomes "---". The missing game type leaves an empty part, hence the double underscore.
  EXPECT_EQ(export_file_stem(meta, game), "Farragut_---etc-pass-wd_Domination__12-03-2025-14-22-05");
  quillhaven_i18n::set_current_locale(saved);
}
