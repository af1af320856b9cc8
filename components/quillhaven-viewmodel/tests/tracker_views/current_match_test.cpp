/*
 * Checks the lists of the match being played: how a roster becomes rows for two teams, how names
 * and figures are shown, and when the tracker rebuilds the lists. The first part calls the model
 * builder directly with a roster, known names, identities and game data, some of which may be
 * missing. The second part goes through a tracker: an arena is recorded, a roster for that arena
 * may be accepted, and the view returns a pointer to kept lists. There the pointers themselves are
 * compared to tell reuse from rebuilding.
 */
#include "quillhaven_viewmodel/tracker_views/current_match.hpp"

#include "dovuzeruro/game_params/provider.hpp"
#include "qh_test_log/capture.hpp"

#include <gtest/gtest.h>

#include <algorithm>

// Designated initialisers name only the fields a case needs.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace quillhaven_viewmodel::player_tracker {
namespace {

namespace gp = dovuzeruro::game_params;

// The parameter's own name is "ship" and the id, so a test can tell it from a translated name.
gp::Param ship(std::uint64_t id, std::string index, gp::ParamSpecies species) {
  return gp::Param{gp::GameParamId{id}, std::move(index), "ship" + std::to_string(id), std::move(species), "",
                   gp::Vehicle{}};
}

// Small game data with gaps on purpose: CA1 has no translated name, Destroyer is the only class
// with one, and ship 5 has a species given as text outside the known list.
std::shared_ptr<gp::GameMetadataProvider> game_data() {
  auto provider = gp::GameMetadataProvider::from_parts(
      {ship(1, "DD1", {gp::Species::Destroyer}), ship(2, "DD2", {gp::Species::Destroyer}),
       ship(3, "BB1", {gp::Species::Battleship}), ship(4, "CA1", {gp::Species::Cruiser}),
       ship(5, "ODD", {std::string("Hovercraft")})},
      {});
  provider->set_translations(dovuzeruro::gettext::MessageCatalog::from_map({{"IDS_DD1", "Akizuki"}, {"IDS_DD2", "Benson"},
                                                           {"IDS_BB1", "Yamato"}, {"IDS_ODD", "Odd"},
                                                           {"IDS_Destroyer", "Zerstörer"}}));
  return provider;
}

// Reduces rows to player names in their order, which is enough to check both the split and the
// sorting.
std::vector<std::string> names(const std::vector<CurrentMatchRow>& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) out.push_back(row.name);
  return out;
}

TEST(CurrentMatch, SplitsTeamsAndSortsBySpeciesShipAndName) {
  // Relations 0 and 1 are the own team; 3 and the largest 32-bit value both land with the enemy.
  // Ship 99 is not in the game data.
  const LiveRoster roster{{{"zed", gp::GameParamId{2}, 1},
                           {"amy", gp::GameParamId{2}, 0},
                           {"odd", gp::GameParamId{5}, 1},
                           {"bob", gp::GameParamId{3}, 1},
                           {"kim", gp::GameParamId{1}, 1},
                           {"unk", gp::GameParamId{99}, 1},
                           {"cat", gp::GameParamId{4}, 3},
                           {"dan", gp::GameParamId{1}, 0xFFFFFFFFU}},
                          {42, -7}};
  const auto provider = game_data();
  const auto model = build_current_match_model(roster, {}, 3, nullptr, provider.get());
  // Battleship before Destroyer; Akizuki before Benson; same ship by name; no species last, unnamed first.
  EXPECT_EQ(names(model.your_team), (std::vector<std::string>{"bob", "kim", "amy", "zed", "unk", "odd"}));
  EXPECT_EQ(names(model.enemy_team), (std::vector<std::string>{"cat", "dan"}));
  // The roster gave this player relation 3; the row holds 2, so values above 2 do not reach the
  // display.
  EXPECT_EQ(model.enemy_team[0].relation, 2);
  EXPECT_EQ(model.your_team[2].relation, 0);
  EXPECT_EQ(model.your_team[1].class_name, "Zerstörer");
  EXPECT_EQ(model.enemy_team[0].class_name, "Cruiser");  // untranslated: the species name
  // A species outside the known list still leaves the ship its translated name, but the class
  // stays empty and the row sorts with those that have no species.
  EXPECT_EQ(model.your_team[5].ship_name, "Odd");
  EXPECT_EQ(model.your_team[5].class_name, std::nullopt);
  EXPECT_EQ(model.roster_stamp, (std::pair<std::uint64_t, std::int32_t>{42, -7}));
  // The count is the number passed in, not the size of the name map, which is empty here. Missing
  // identities count as 0.
  EXPECT_EQ(model.tracked_count, 3U);
  EXPECT_EQ(model.identity_count, 0U);
  EXPECT_TRUE(model.had_game_data);

  // Without game data there is no species or ship name to sort by, so the player's name alone
  // decides the order.
  const auto bare = build_current_match_model(roster, {}, 0, nullptr, nullptr);
  EXPECT_EQ(names(bare.your_team), (std::vector<std::string>{"amy", "bob", "kim", "odd", "unk", "zed"}));
  EXPECT_FALSE(bare.your_team[0].species);
  EXPECT_FALSE(bare.had_game_data);
}

// The ship cell's name: the translation, else the parameter's own name, else the id in brackets (no game data
// or a ship it does not know); a roster entry without a ship has none.
TEST(CurrentMatch, ShipNamesFallBackToTheParameterNameThenTheId) {
  const LiveRoster roster{{{"amy", gp::GameParamId{1}, 1},
                           {"cat", gp::GameParamId{4}, 1},
                           {"unk", gp::GameParamId{99}, 1},
                           {"none", gp::GameParamId{0}, 1}},
                          {}};
  // The first expected value is the name stored in the row, which is set only when a translation
  // exists. The other two are what the cell shows, with and without game data.
  struct Case {
    std::string player;
    std::optional<std::string> with_data_translated, with_data_shown, bare_shown;
  };
  // For "cat" the translation is missing, so the row stores nothing and the cell shows "ship4";
  // without game data it shows "[4]". Id 0 means no ship and gives no text at all, not "[0]".
  const std::vector<Case> cases{{"amy", "Akizuki", "Akizuki", "[1]"},
                                {"cat", std::nullopt, "ship4", "[4]"},
                                {"unk", std::nullopt, "[99]", "[99]"},
                                {"none", std::nullopt, std::nullopt, std::nullopt}};
  const auto provider = game_data();
  const auto with_data = build_current_match_model(roster, {}, 0, nullptr, provider.get());
  const auto bare = build_current_match_model(roster, {}, 0, nullptr, nullptr);
  // A missing player gives an empty row instead of an invalid iterator. The name checks in the
  // loop catch that before an empty row could match an expected absence.
  const auto find = [](const CurrentMatchModel& model, const std::string& name) {
    const auto it = std::ranges::find(model.your_team, name, &CurrentMatchRow::name);
    return it == model.your_team.end() ? CurrentMatchRow{} : *it;
  };
  for (const Case& c : cases) {
    const CurrentMatchRow known = find(with_data, c.player);
    const CurrentMatchRow plain = find(bare, c.player);
    ASSERT_EQ(known.name, c.player);
    ASSERT_EQ(plain.name, c.player);
    EXPECT_EQ(known.ship_name, c.with_data_translated) << c.player;
    EXPECT_EQ(shown_ship_name(known), c.with_data_shown) << c.player;
    EXPECT_EQ(plain.ship_name, std::nullopt) << c.player;
    EXPECT_EQ(shown_ship_name(plain), c.bare_shown) << c.player;
  }
}

TEST(CurrentMatch, LooksUpTrackedPlayersAndIdentitiesByAsciiLoweredName) {
  const LiveRoster roster{{{"SEA_WOLF", gp::GameParamId{1}, 2}, {"ÄRGER", gp::GameParamId{1}, 2}}, {}};
  // Keys must already be lowered when they go into the map. "Sea_Wolf" and the roster's "SEA_WOLF"
  // both become "sea_wolf" and meet there.
  const NameMap tracked{{ascii_lower_key("Sea_Wolf"), 77}, {"ärger", 78}};
  const IdentityMap identities{{"sea_wolf", LiveIdentity{"CLN", 0x123456, 9, Realm::Eu}}};
  const auto model = build_current_match_model(roster, tracked, 2, &identities, nullptr);
  ASSERT_EQ(model.enemy_team.size(), 2U);
  const CurrentMatchRow& wolf = model.enemy_team[0];  // "S" sorts before the byte 0xC3
  EXPECT_EQ(wolf.name, "SEA_WOLF");
  EXPECT_EQ(wolf.tracked, 77);
  EXPECT_EQ(wolf.clan, "CLN");
  EXPECT_EQ(wolf.clan_color, 0x123456U);
  EXPECT_EQ(wolf.realm, Realm::Eu);
  // The row takes the ship id from the identity, 9, and not the 1 that the roster gives.
  EXPECT_EQ(wolf.ship_id, gp::GameParamId{9});
  // Only the letters A to Z are lowered, so "ÄRGER" becomes "Ärger" and misses the key "ärger".
  EXPECT_EQ(model.enemy_team[1].tracked, std::nullopt);  // Ä is not lowered
  EXPECT_EQ(model.identity_count, 1U);
}

TEST(CurrentMatch, TrackedNamesPreferCurrentNames) {
  // "sea_wolf" is the current name of account 1 and a former name of account 2. The current name
  // keeps the key, whichever account is visited first, while names without a conflict are kept
  // from both lists.
  TrackedPlayers players;
  players[1].last_name = "Sea_Wolf";
  players[1].names = {"Old_Name"};
  players[2].last_name = "Other";
  players[2].names = {"SEA_WOLF", "Kept"};
  const NameMap names = tracked_name_map(players);
  EXPECT_EQ(names, (NameMap{{"sea_wolf", 1}, {"old_name", 1}, {"other", 2}, {"kept", 2}}));
}

TEST(WinRateHover, OneLinePerModeWithBothFigures) {
  // The first set of figures is for the player overall and the second for the ship. The second has
  // no average damage, so its line ends after the battles.
  const WinRateFigures figures{StatFigures{.battles = 1234, .win_rate = 53.2, .avg_damage = 41050},
                               StatFigures{.battles = 87, .win_rate = 60.0}};
  EXPECT_EQ(win_rate_hover(figures, "en"),
            "Overall: 53.2% over 1,234 battles, 41,050 average damage\nShip: 60.0% over 87 battles");
  // The language changes the thousands separator but not the decimal point. The first 31 bytes
  // reach just past the battle count.
  EXPECT_EQ(win_rate_hover(figures, "fr").value().substr(0, 31), "Overall: 53.2% over 1 234 battl");
  // A line needs both a win rate and a battle count. The overall figures have no count, so only
  // the ship line is left.
  EXPECT_EQ(win_rate_hover(WinRateFigures{StatFigures{.win_rate = 50.0}, StatFigures{.battles = 3, .win_rate = 50.0}},
                           std::nullopt),
            "Ship: 50.0% over 3 battles");
  // Here one set lacks the count and the other the win rate. With no line left the result is
  // absent, not an empty text.
  EXPECT_EQ(win_rate_hover(WinRateFigures{StatFigures{.win_rate = 50.0}, StatFigures{.battles = 3}}, std::nullopt),
            std::nullopt);
  EXPECT_EQ(win_rate_hover(std::nullopt, std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace quillhaven_viewmodel::player_tracker

namespace quillhaven_viewmodel::player_tracker {
namespace {

// The last part of the version text, 8123456, is what the tracker records as the build. Players
// are given as a name and their relation.
krev_replays::ReplayMeta arena_meta(std::string date, std::vector<std::pair<std::string, std::uint32_t>> players) {
  krev_replays::ReplayMeta meta;
  meta.dateTime = std::move(date);
  meta.clientVersionFromExe = "14,3,0,8123456";
  for (auto& [name, relation] : players) meta.vehicles.push_back({name, 1, 0, relation});
  return meta;
}

// The key must be the lowered player name, since that is how rows look up their identity.
LiveIdentities identity(const std::string& key, std::uint64_t account) {
  LiveIdentities out;
  out[key].account_id = account;
  return out;
}

TEST(LiveArena, RecordsTheArenaAndKeepsItsListsUntilTheRosterOrTrackerChanges) {
  PlayerTracker tracker;
  EXPECT_EQ(current_match_view(tracker, nullptr), nullptr) << "no arena, no lists";

  // A fetch state left from before, to show that recording a new arena sets it back to idle.
  tracker.live_match.status.value = LiveStatsStatus::Fetching{};
  record_live_arena(tracker, arena_meta("04.04.2026 18:30:00", {{"Skua", 0}, {"Tern", 2}, {"Gull", 1}}));
  ASSERT_TRUE(tracker.live_arena);
  EXPECT_EQ(tracker.live_arena->build, 8123456U);
  EXPECT_TRUE(std::holds_alternative<LiveStatsStatus::Idle>(tracker.live_match.status.value));
  // The start time identifies the match: a roster is accepted only when it comes with this same
  // instant.
  const Instant date = tracker.live_arena->started_at;
  ASSERT_TRUE(tracker.live_match.is_current(date));

  // The tracker owns the lists and hands out a pointer to them. Getting the same address again
  // means that they were not rebuilt.
  const CurrentMatchModel* first = current_match_view(tracker, nullptr);
  ASSERT_NE(first, nullptr);
  // Relations 1 and 0 share the own team, and without game data the name sorts Gull before Skua.
  EXPECT_EQ(names(first->your_team), (std::vector<std::string>{"Gull", "Skua"}));
  EXPECT_EQ(names(first->enemy_team), (std::vector<std::string>{"Tern"}));
  EXPECT_EQ(first->enemy_team[0].account, std::nullopt);
  EXPECT_EQ(current_match_view(tracker, nullptr), first) << "nothing changed: the same lists";

  // A roster for another match is dropped; the match's own is taken and its accounts reach the rows.
  EXPECT_FALSE(tracker.accept_live_roster(Instant{date.seconds + 1, 0}, identity("tern", 77)));
  // A roster that is one second off leaves the kept lists in place, not just equal in content.
  EXPECT_EQ(current_match_view(tracker, nullptr), first);
  EXPECT_TRUE(tracker.accept_live_roster(date, identity("tern", 77)));
  // The view is asked for again after each change, and the earlier pointer is no longer read,
  // because a rebuild may replace what it pointed to.
  const CurrentMatchModel* with_roster = current_match_view(tracker, nullptr);
  ASSERT_NE(with_roster, nullptr);
  EXPECT_EQ(with_roster->enemy_team[0].account, AccountId{77});

  // A player tracked under a name of the roster is matched once the tracker grows.
  tracker.tracked_players[5].last_name = "gull";
  const CurrentMatchModel* grown = current_match_view(tracker, nullptr);
  EXPECT_EQ(grown->your_team[0].tracked, AccountId{5});
  // No identity was delivered for Gull, so the account comes from the tracked player whose last
  // name matches the lowered roster name.
  EXPECT_EQ(grown->your_team[0].account, AccountId{5});
}

TEST(LiveArena, ArenaInfoWithoutADateChangesNothing) {
  PlayerTracker tracker;
  record_live_arena(tracker, arena_meta("04.04.2026 18:30:00", {{"Skua", 0}}));
  // Accepting a roster first gives the tracker identities that a wrongly handled second recording
  // could clear.
  ASSERT_TRUE(tracker.accept_live_roster(tracker.live_arena->started_at, identity("skua", 3)));
  const auto before = tracker.live_arena->started_at;
  const CurrentMatchModel* lists = current_match_view(tracker, nullptr);
  // Capturing starts only after the valid arena has been recorded, so the single event expected
  // below belongs to the unreadable date.
  qh_test::LogCapture log({"quillhaven_viewmodel::player_tracker"});
  // "yesterday" cannot be read as a date. The call then returns with the earlier start time, the
  // one identity and the kept lists unchanged, although it names a different player.
  record_live_arena(tracker, arena_meta("yesterday", {{"Other", 0}}));
  EXPECT_EQ(tracker.live_arena->started_at, before);
  EXPECT_EQ(tracker.live_match.identities.size(), 1U);
  EXPECT_EQ(current_match_view(tracker, nullptr), lists);
  // The count is asserted first because the next checks index into the list.
  ASSERT_EQ(log.events().size(), 1U);
  EXPECT_EQ(log.events()[0].message, "live arena info skipped: it carries no readable date");
  EXPECT_EQ(log.events()[0].level, spdlog::level::warn);
}

}  // namespace
}  // namespace quillhaven_viewmodel::player_tracker
