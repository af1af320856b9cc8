/*
 * Checks a command palette from its entries to its keys. One PaletteState holds the query text,
 * the mode and the result rows: a search refreshes the rows when text or mode has changed and
 * formats them as entries, and apply_outcome either changes the mode itself or closes the palette
 * and returns the chosen action to the caller. The index searches run on a real SQLite file filled
 * by the sqlite3 shell, while ship searches use a list in memory. The locale is shared by the
 * whole process, so a test that changes it has to put English back.
 */
#include "quillhaven/state/palette/palette.hpp"
#include "quillhaven/app/command_palette/widget.hpp"

#include "../../support/headless_imgui.hpp"
#include "../../support/run_program.hpp"
#include "krev_core/temp_dir.hpp"
#include "qh_test_log/capture.hpp"
#include "quillhaven_config/db/database.hpp"
#include "quillhaven_i18n/translations.hpp"
#include "quillhaven_viewmodel/search_queries/fixed_queries.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace quillhaven::app::command_palette {
namespace {

namespace q = quillhaven_config::query;
using quillhaven_config::settings::Theme;
using A = state::palette::PaletteAction;

std::vector<std::string> labels(const std::vector<state::palette::PaletteEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.label);
  return out;
}

TEST(CommandPaletteEntries, ListsTheTwentyThreeCommandsInOrder) {
  // Some labels are translated, so without this the result would depend on the locale that an
  // earlier test left behind.
  quillhaven_i18n::set_current_locale("en");
  const auto entries = state::palette::command_palette_entries();
  EXPECT_EQ(labels(entries), (std::vector<std::string>{"Search players...",
                                                       "My matches in ship...",
                                                       "View armor for ship...",
                                                       "Games I died in",
                                                       "Games I won",
                                                       "Manually Open Replay File...",
                                                       "Open Replay Directory...",
                                                       "Import constants.json File...",
                                                       "Refresh Persisted Replay Data...",
                                                       "Copy Latest Log to Clipboard",
                                                       "Advanced search...",
                                                       "Index all replays",
                                                       "Send all replays to Hullforge",
                                                       "Send all replays to Hullforge (ignore cache)",
                                                       "Theme: follow system",
                                                       "Theme: dark",
                                                       "Theme: light",
                                                       "Go to: Replay parser",
                                                       "Go to: Player tracker",
                                                       "Go to: Armor viewer",
                                                       "Go to: Stats",
                                                       "Go to: Settings",
                                                       "Go to: Mod manager"}));
  // Runs parallel to the labels above, index by index, so a new command needs a line in both. The
  // next test also addresses entries by number. The two Hullforge commands differ only in their
  // flag.
  const std::vector<A> expected = {
      A{A::OpenPaletteMode{state::palette::PaletteMode::Players}},
      A{A::OpenPaletteMode{state::palette::PaletteMode::OwnShips}},
      A{A::OpenPaletteMode{state::palette::PaletteMode::ArmorShips}},
      A{A::Search{quillhaven_viewmodel::search_queries::died_in_query()}},
      A{A::Search{q::QueryExpr(q::QueryExpr::Compare{q::MatchField::Outcome, q::QueryOp::Is, q::Outcome::Win})}},
      A{A::OpenReplayFile{}},
      A{A::OpenReplayDirectory{}},
      A{A::ImportConstants{}},
      A{A::RefreshPersistedData{}},
      A{A::CopyLatestLog{}},
      A{A::AdvancedSearch{}},
      A{A::IndexAllReplays{}},
      A{A::SendAllReplaysToHullforge{false}},
      A{A::SendAllReplaysToHullforge{true}},
      A{A::SetTheme{Theme::System}},
      A{A::SetTheme{Theme::Dark}},
      A{A::SetTheme{Theme::Light}},
      A{A::GoToTab{state::palette::AppTab::ReplayParser}},
      A{A::GoToTab{state::palette::AppTab::PlayerTracker}},
      A{A::GoToTab{state::palette::AppTab::ArmorViewer}},
      A{A::GoToTab{state::palette::AppTab::Stats}},
      A{A::GoToTab{state::palette::AppTab::Settings}},
      A{A::GoToTab{state::palette::AppTab::ModManager}},
  };
  ASSERT_EQ(entries.size(), expected.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].action, expected[i]) << i;
    EXPECT_TRUE(entries[i].detail.empty());
  }
}

TEST(CommandPaletteEntries, OnlyTheReplayActionsAndTheModManagerFollowTheLanguage) {
  quillhaven_i18n::set_current_locale("de");
  const auto entries = state::palette::command_palette_entries();
  // English is restored before the checks, so a failing check can't leave German to later tests.
  // The entries already hold their German labels, which are fixed when the list is built.
  quillhaven_i18n::set_current_locale("en");
  EXPECT_EQ(entries[5].label, quillhaven_i18n::translate("de", "ui.replay.open_manually").value());
  EXPECT_NE(entries[5].label, "Manually Open Replay File...");
  EXPECT_EQ(entries[9].label, quillhaven_i18n::translate("de", "ui.replay.copy_latest_log").value());
  EXPECT_EQ(entries[0].label, "Search players...");
  EXPECT_EQ(entries[21].label, "Go to: Settings");
  // Here the prefix is translated along with the name, while the entry before it keeps its English
  // "Go to:".
  EXPECT_EQ(entries[22].label, "Gehe zu: Mod-Manager");
}

TEST(CommandPaletteRows, FormatsEachModesResults) {
  state::palette::PaletteState state;
  // The rows are put in by hand. Without a pool no search can replace them, so this test covers
  // the formatting alone.
  state.player_results = {{7, "Name", "ABC", 3}, {8, "Solo", "", 12}};
  state.own_ship_results = {{4100, std::string("Yamato"), 41}};
  state.armor_ship_results = {{"PJSB018", "Yamato", "yamato", 10},
                              {"PASA001", "Future", "future", 12},
                              {"PXXX000", "Zero", "zero", 0},
                              {"PJSC009", "Ibuki", "ibuki", 9}};
  const std::optional<quillhaven_config::db::DbPool> no_pool;

  auto players = state::palette::CommandPalette::search(state, state::palette::PaletteMode::Players, no_pool);
  ASSERT_EQ(players.size(), 2u);
  EXPECT_EQ(players[0].label, "[ABC] Name");
  EXPECT_EQ(players[0].detail, "Find matches (3)");
  EXPECT_EQ(players[0].action, A{A::PlayerMatches{7}});
  EXPECT_EQ(players[1].label, "Solo") << "no brackets without a clan";

  auto ships = state::palette::CommandPalette::search(state, state::palette::PaletteMode::OwnShips, no_pool);
  ASSERT_EQ(ships.size(), 1u);
  EXPECT_EQ(ships[0].label, "Yamato");
  EXPECT_EQ(ships[0].detail, "My matches (41)");
  EXPECT_EQ(ships[0].action, A{A::MyMatchesInShip{4100}});

  auto armor = state::palette::CommandPalette::search(state, state::palette::PaletteMode::ArmorShips, no_pool);
  ASSERT_EQ(armor.size(), 4u);
  EXPECT_EQ(armor[0].detail, "View armor (Tier X)");
  // Tiers 12 and 0 have no numeral to show and print as "?", while 10 and 9 become X and IX.
  EXPECT_EQ(armor[1].detail, "View armor (Tier ?)");
  EXPECT_EQ(armor[2].detail, "View armor (Tier ?)");
  EXPECT_EQ(armor[3].detail, "View armor (Tier IX)");
  EXPECT_EQ(armor[0].action, A{A::ViewArmorForShip{"PJSB018"}});
  // A missing ship list is not the same as a list without a match: it must leave the rows alone
  // instead of clearing them.
  EXPECT_EQ(state.armor_ship_results.size(), 4u) << "without a ship list the rows stay";
}

// An index made with the sqlite3 shell: 60 players, player k in k battles (named "pk", clan "Ck" in
// their newest battle, "OLDk" before); the recording player (account 1) sails ship 500 + (arena % 3).
class PaletteIndex : public ::testing::Test {
 protected:
  void SetUp() override {
    // The migration has to come first, because it creates the tables that the script fills.
    pool = quillhaven_config::db::open_database_and_migrate(path).value();
    // Arenas run from 1 to 60 with rising timestamps, so 60 is the newest. The player named p
    // followed by n takes part in arenas 1 to n - 1: p5 is in 1 to 4, with clan C5 in arena 4 and
    // OLD5 before, and p61 is in all 60. The recorder is in all 60 too, 20 for each of the ships
    // 500, 501 and 502. The opponents sail ship 900, which keeps them out of the recorder's ships.
    const std::string script = R"sql(
      BEGIN;
      INSERT INTO index_source VALUES (1, 'Live replays', 'live', '/live', 0);
      WITH RECURSIVE a(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM a WHERE n < 60)
      INSERT INTO indexed_match (arena_id, timestamp, map, game_mode, game_type, match_group, game_mode_id)
        SELECT n, 1000 + n, 'm', 'Domination', 'RandomBattle', 'pvp', 7 FROM a;
      INSERT INTO replay_record (arena_id, source_id, replay_path, file_mtime, outcome, self_account_id,
        self_ship_id, results_available, indexed_at)
        SELECT arena_id, 1, '/live/' || arena_id, timestamp, 'win', 1, 500 + arena_id % 3, 1, 1 FROM indexed_match;
      INSERT INTO indexed_vehicle (arena_id, account_id, player_name, clan, ship_id, ship_index, ship_name, nation,
        species, tier, relation, is_test_ship)
        SELECT arena_id, 1, 'Me', '', 500 + arena_id % 3, 'S', 'Ship' || (500 + arena_id % 3), 'japan',
          'Cruiser', 8, 'self', 0 FROM indexed_match;
      WITH RECURSIVE k(n) AS (SELECT 2 UNION ALL SELECT n + 1 FROM k WHERE n < 61)
      INSERT INTO indexed_vehicle (arena_id, account_id, player_name, clan, ship_id, ship_index, ship_name, nation,
        species, tier, relation, is_test_ship)
        SELECT m.arena_id, 100 + k.n, 'p' || k.n, CASE WHEN m.arena_id = k.n - 1 THEN 'C' || k.n ELSE 'OLD' || k.n END,
          900, 'E', 'Enemy', 'usa', 'Destroyer', 8, 'enemy', 0
        FROM k JOIN indexed_match m ON m.arena_id <= k.n - 1;
      COMMIT;
    )sql";
    const auto result = qh_test::run_program("/usr/bin/sqlite3", {path.string(), script}, {});
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a
    // half-filled index.
    ASSERT_EQ(result.exit_code, 0) << result.err;
    // Set last, so that the statements of the migration are not counted.
    pool->set_statement_hook([this](std::string_view) { ++statements; });
  }

  // The order of these members matters: path is built from dir, and as members are destroyed in
  // reverse, the pool is closed before the folder object goes.
  krev_core::TempDir dir;
  std::filesystem::path path = dir.path() / "quillhaven.db";
  std::optional<quillhaven_config::db::DbPool> pool;
  int statements = 0;
};

TEST_F(PaletteIndex, PlayersSearchRanksByMatchesLimitsToFiftyAndRunsOnlyOnChange) {
  state::palette::PaletteState state;
  state::palette::open_palette(state);
  // Enters the mode as a chosen entry would. The empty result means that the palette dealt with
  // the action itself and the caller has nothing to do.
  ASSERT_FALSE(state::palette::apply_outcome(
      state, {state::palette::WidgetOutcome::Chosen{A{A::OpenPaletteMode{state::palette::PaletteMode::Players}}}}));

  auto rows = state::palette::CommandPalette::search(state, state::palette::PaletteMode::Players, pool);
  // The 60 players and the recorder make 61 accounts, so the limit cuts off the 11 with the fewest
  // battles.
  ASSERT_EQ(rows.size(), 50u) << "61 accounts match the empty text";
  // Equal counts come in no fixed order.
  EXPECT_EQ((std::set<std::string>{rows[0].label, rows[1].label}), (std::set<std::string>{"Me", "[C61] p61"}))
      << "the clan of the newest battle";
  EXPECT_EQ(rows[0].detail, "Find matches (60)");
  EXPECT_EQ(rows[1].detail, "Find matches (60)");
  // The player p60 is in arenas 1 to 59, one fewer than the two at the top, so its place is
  // certain.
  EXPECT_EQ(rows[2].label, "[C60] p60");
  // Only changes in this counter are checked. How many statements one search takes is free to
  // change.
  const int after_first = statements;
  EXPECT_GT(after_first, 0);

  state::palette::CommandPalette::search(state, state::palette::PaletteMode::Players, pool);
  EXPECT_EQ(statements, after_first) << "same text, same mode: no search";

  state.widget.query = "P5";
  rows = state::palette::CommandPalette::search(state, state::palette::PaletteMode::Players, pool);
  EXPECT_GT(statements, after_first);
  // Upper-case "P5" matches the lower-case names p5 and p50 to p59. They are ranked by battles,
  // from 58 for p59 down to 49 for p50, and p5 comes last with 4.
  EXPECT_EQ(labels(rows),
            (std::vector<std::string>{"[C59] p59", "[C58] p58", "[C57] p57", "[C56] p56", "[C55] p55", "[C54] p54",
                                      "[C53] p53", "[C52] p52", "[C51] p51", "[C50] p50", "[C5] p5"}));

  // Going back and entering the mode again searches once more, with the empty text.
  ASSERT_FALSE(state::palette::apply_outcome(state, {state::palette::WidgetOutcome::GoBack{}}));
  ASSERT_FALSE(state::palette::apply_outcome(
      state, {state::palette::WidgetOutcome::Chosen{A{A::OpenPaletteMode{state::palette::PaletteMode::Players}}}}));
  // Taken after the mode is entered, so the increase below can only come from the search itself.
  const int before_reentry = statements;
  EXPECT_EQ(state::palette::CommandPalette::search(state, state::palette::PaletteMode::Players, pool).size(), 50u);
  EXPECT_GT(statements, before_reentry);
}

TEST_F(PaletteIndex, OwnShipsSearchCountsTheRecordersBattles) {
  state::palette::PaletteState state;
  state.widget.query = "SHIP50";
  const auto rows = state::palette::CommandPalette::search(state, state::palette::PaletteMode::OwnShips, pool);
  // The three ships are Ship500, Ship501 and Ship502, found despite the upper-case query. Each has
  // 60 / 3 = 20 battles, so their order is open and only the common start of the label is checked.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].detail, "My matches (20)");
  EXPECT_TRUE(rows[0].label.starts_with("Ship50"));
  state.widget.query = "zz";
  // A search that works but finds nothing does clear the rows, unlike the failed search in the
  // next test.
  EXPECT_TRUE(state::palette::CommandPalette::search(state, state::palette::PaletteMode::OwnShips, pool).empty());
}

TEST_F(PaletteIndex, AFailedSearchIsLoggedAndKeepsTheRows) {
  state::palette::PaletteState state;
  // These two searches fill the rows of both modes while the tables still exist. The rows are what
  // must survive the failures below.
  ASSERT_EQ(state::palette::CommandPalette::search(state, state::palette::PaletteMode::Players, pool).size(), 50u);
  ASSERT_EQ(state::palette::CommandPalette::search(state, state::palette::PaletteMode::OwnShips, pool).size(), 3u);
  // The tables are dropped by another process while the pool stays open, so its next search fails
  // inside the database.
  const auto dropped = qh_test::run_program(
      "/usr/bin/sqlite3", {path.string(), "DROP TABLE indexed_vehicle; DROP TABLE indexed_account_name;"}, {});
  ASSERT_EQ(dropped.exit_code, 0) << dropped.err;

  qh_test::LogCapture log({"quillhaven::ui::command_palette"});
  state.widget.query = "p";
  EXPECT_EQ(state::palette::CommandPalette::search(state, state::palette::PaletteMode::Players, pool).size(), 50u);
  // The text is the same as in the line before but the mode is not, so this searches again, fails
  // again and logs its own event.
  EXPECT_EQ(state::palette::CommandPalette::search(state, state::palette::PaletteMode::OwnShips, pool).size(), 3u);
  const auto events = log.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].level, spdlog::level::warn);
  EXPECT_TRUE(events[0].message.starts_with("palette: search_players failed: index database error: "))
      << events[0].message;
  EXPECT_TRUE(events[1].message.starts_with("palette: search_self_ships failed: ")) << events[1].message;
}

// The ships go in unsorted, so that the order in the result is the builder's work. There are 67 in
// all, more than the search limit of 50.
state::palette::ShipList sample_ship_list() {
  std::vector<state::palette::ShipListSource> ships;
  // japan: 30 destroyers and 30 cruisers; usa: a few; "germany" sorts first.
  for (std::uint32_t i = 0; i < 30; ++i) {
    // The names run from "Kagero 100" to "Kagero 129", all with three digits, so sorting by name
    // agrees with sorting by number. Tiers go from 1 to 11 and start over: i = 10 gives 11, and i
    // = 11 gives 1.
    ships.push_back({"PJSD" + std::to_string(i), "Kagero " + std::to_string(100 + i), "japan",
                     state::palette::ShipClass::Destroyer, 1 + i % 11});
    ships.push_back({"PJSC" + std::to_string(i), "Mogami " + std::to_string(100 + i), "japan",
                     state::palette::ShipClass::Cruiser, 1 + i % 11});
  }
  ships.push_back({"PGSB001", "Bismarck", "germany", state::palette::ShipClass::Battleship, 8});
  ships.push_back({"PGSD001", "Z-52", "germany", state::palette::ShipClass::Destroyer, 10});
  ships.push_back({"PGSA001", "Graf Zeppelin", "germany", state::palette::ShipClass::AirCarrier, 8});
  // This name and the Cyrillic one below can be found by plain Latin letters only through a
  // transliterated key.
  ships.push_back({"PJSC100", "Ōyodo", "japan", state::palette::ShipClass::Cruiser, 8});
  ships.push_back({"PRSC001", "Киров", "ussr", state::palette::ShipClass::Cruiser, 5});
  // Has the same tier as the next ship and goes in before it, so only sorting by name can put
  // Alaska first.
  ships.push_back({"PASB001", "Arizona", "usa", state::palette::ShipClass::Battleship, 6});
  ships.push_back({"PASB002", "Alaska", "usa", state::palette::ShipClass::Battleship, 6});
  return state::palette::build_ship_list(std::move(ships));
}

TEST(ShipList, GroupsByNationAndClassAndOrdersByTierThenName) {
  const state::palette::ShipList list = sample_ship_list();
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].nation, "germany");
  EXPECT_EQ(list[1].nation, "japan");
  EXPECT_EQ(list[2].nation, "usa");
  EXPECT_EQ(list[3].nation, "ussr");
  // Germany has no cruiser here, and a class without ships gets no group. The groups follow a
  // fixed class order: the battleship was added first, yet the destroyers lead.
  ASSERT_EQ(list[0].classes.size(), 3u);
  EXPECT_EQ(list[0].classes[0].ship_class, state::palette::ShipClass::Destroyer);
  EXPECT_EQ(list[0].classes[1].ship_class, state::palette::ShipClass::Battleship);
  EXPECT_EQ(list[0].classes[2].ship_class, state::palette::ShipClass::AirCarrier);
  const auto& usa = list[2].classes[0].ships;
  ASSERT_EQ(usa.size(), 2u);
  EXPECT_EQ(usa[0].display_name, "Alaska");
  const auto& japan_dd = list[1].classes[0].ships;
  // Equal neighbours are allowed, because 30 ships share 11 tiers.
  for (std::size_t i = 1; i < japan_dd.size(); ++i) EXPECT_LE(japan_dd[i - 1].tier, japan_dd[i].tier);
  EXPECT_EQ(list[3].classes[0].ships[0].search_key, "kirov");
}

TEST(ShipList, SearchTransliteratesAndStopsAtTheLimitInListOrder) {
  const state::palette::ShipList list = sample_ship_list();
  auto found = state::palette::search_ship_list(list, "OYO", 50);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].identifier, "PJSC100");
  // The query is transliterated like the names, so typing the accent finds the same ship as typing
  // a plain O.
  found = state::palette::search_ship_list(list, "Ōyo", 50);
  ASSERT_EQ(found.size(), 1u);
  // With at(0) an empty result throws and fails the test, where an index would read past the end.
  EXPECT_EQ(state::palette::search_ship_list(list, "Киро", 50).at(0).identifier, "PRSC001");

  // The empty text: germany's three, then japan's destroyers (30), then its cruisers up to 50.
  found = state::palette::search_ship_list(list, "", 50);
  // 3 + 30 + 17 = 50, so the cruisers start at index 33 and the limit falls among them. The ships
  // of the usa and ussr are never reached.
  ASSERT_EQ(found.size(), 50u);
  EXPECT_EQ(found[0].identifier, "PGSD001");
  EXPECT_EQ(found[2].identifier, "PGSA001");
  EXPECT_TRUE(found[3].identifier.starts_with("PJSD"));
  EXPECT_TRUE(found[33].identifier.starts_with("PJSC"));
  EXPECT_TRUE(found[49].identifier.starts_with("PJSC"));

  state::palette::PaletteState state;
  state.ship_list = list;
  state.widget.query = "kagero 10";
  // This mode reads the ship list and needs no pool. "kagero 10" fits Kagero 100 to 109, which
  // makes ten rows.
  const auto rows =
      state::palette::CommandPalette::search(state, state::palette::PaletteMode::ArmorShips, std::nullopt);
  EXPECT_EQ(rows.size(), 10u);
  EXPECT_EQ(state.armor_ship_results.size(), 10u);
}

TEST(CommandPaletteState, OpensClosesGoesBackAndHandsOnActions) {
  state::palette::PaletteState state;
  state::palette::toggle_palette(state);
  EXPECT_TRUE(state.open);
  EXPECT_FALSE(state.mode);

  // Changing the mode is the palette's own business: nothing is returned, and the palette stays
  // open.
  EXPECT_FALSE(state::palette::apply_outcome(
      state, {state::palette::WidgetOutcome::Chosen{A{A::OpenPaletteMode{state::palette::PaletteMode::ArmorShips}}}}));
  EXPECT_TRUE(state.open);
  EXPECT_EQ(state.mode, state::palette::PaletteMode::ArmorShips);
  state.widget.query = "yam";

  // Ctrl+K twice: closed, then open at the command list with an empty text.
  state::palette::toggle_palette(state);
  EXPECT_FALSE(state.open);
  state::palette::toggle_palette(state);
  EXPECT_TRUE(state.open);
  EXPECT_FALSE(state.mode);
  EXPECT_TRUE(state.widget.query.empty());

  // Back from a mode returns to the list; back at the list closes.
  ASSERT_FALSE(state::palette::apply_outcome(
      state, {state::palette::WidgetOutcome::Chosen{A{A::OpenPaletteMode{state::palette::PaletteMode::Players}}}}));
  state.widget.query = "abc";
  // No search runs in this test, so the field is set by hand to let the check below show that
  // going back clears it.
  state.last_mode = state::palette::PaletteMode::Players;
  EXPECT_FALSE(state::palette::apply_outcome(state, {state::palette::WidgetOutcome::GoBack{}}));
  EXPECT_TRUE(state.open);
  EXPECT_FALSE(state.mode);
  EXPECT_FALSE(state.last_mode);
  EXPECT_TRUE(state.widget.query.empty());
  EXPECT_FALSE(state::palette::apply_outcome(state, {state::palette::WidgetOutcome::GoBack{}}));
  EXPECT_FALSE(state.open);

  // Any other action closes the palette and is handed on.
  state::palette::open_palette(state);
  ASSERT_FALSE(state::palette::apply_outcome(
      state, {state::palette::WidgetOutcome::Chosen{A{A::OpenPaletteMode{state::palette::PaletteMode::Players}}}}));
  // Set by hand as well, to show that closing the palette resets it.
  state.filter_off = true;
  const auto handed =
      state::palette::apply_outcome(state, {state::palette::WidgetOutcome::Chosen{A{A::PlayerMatches{42}}}});
  EXPECT_EQ(handed, A{A::PlayerMatches{42}});
  EXPECT_FALSE(state.open);
  EXPECT_FALSE(state.filter_off);
  EXPECT_FALSE(state.mode);

  state::palette::open_palette(state);
  EXPECT_FALSE(state::palette::apply_outcome(state, {state::palette::WidgetOutcome::Close{}}));
  EXPECT_FALSE(state.open);
}

TEST(PaletteWidget, FuzzyMatchingRanksWordStartsAndKeepsOrderOnTies) {
  // An empty text has a score, so it matches any label. An empty optional means no match at all.
  EXPECT_TRUE(fuzzy_score("", "anything"));
  EXPECT_FALSE(fuzzy_score("xyz", "Theme: dark"));
  // The second label also holds d, a, r, k in order, and each of these letters starts a word. The
  // unbroken run in "dark" must still score higher.
  EXPECT_GT(*fuzzy_score("dark", "Theme: dark"), *fuzzy_score("dark", "Do a rainy kite"));
  const auto entries = state::palette::command_palette_entries();
  // The result holds indexes into entries, not copies, so it is valid only for this same vector.
  // The last argument turns the fuzzy filter on.
  const auto shown = visible_entries(entries, "go set", true);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(entries[shown[0]].label, "Go to: Settings");
  EXPECT_EQ(visible_entries(entries, "", true).size(), entries.size());
  // No label fits "zzz", yet all stay when the filter is off. Rows from a search have already been
  // matched there, and a second filter could drop valid ones.
  EXPECT_EQ(visible_entries(entries, "zzz", false).size(), entries.size()) << "search results are shown as given";
}

TEST(PaletteWidget, TypingAndKeysDriveTheHeadlessPalette) {
  qh_test::HeadlessImGui gui;
  quillhaven_i18n::set_current_locale("en");
  state::palette::PaletteState state;
  state::palette::open_palette(state);
  std::optional<state::palette::PaletteAction> handed;
  // Each frame overwrites handed, so an action has to be checked right after the frame that
  // returned it.
  auto frame = [&] { gui.frame([&] { handed = show_command_palette(state, std::nullopt); }); };

  // Frames pass before the typing, because the palette has to appear and its text field take the
  // keyboard first.
  frame();
  frame();
  gui.type("theme dark");
  frame();
  EXPECT_EQ(state.widget.query, "theme dark");
  EXPECT_FALSE(handed);
  gui.press(ImGuiKey_Enter);
  frame();
  EXPECT_EQ(handed, A{A::SetTheme{Theme::Dark}});
  EXPECT_FALSE(state.open);

  // Down twice from the first entry, Enter: the third command opens the armor search.
  state::palette::open_palette(state);
  state.ship_list = sample_ship_list();
  frame();
  gui.press(ImGuiKey_DownArrow);
  frame();
  frame();
  gui.press(ImGuiKey_DownArrow);
  frame();
  frame();
  gui.press(ImGuiKey_Enter);
  frame();
  // Enter did choose an entry, but one that only changes the mode, so the caller gets nothing.
  EXPECT_FALSE(handed);
  EXPECT_EQ(state.mode, state::palette::PaletteMode::ArmorShips);
  frame();
  // In a mode the rows come from a search, so the widget turns its own filter off. The empty text
  // matches all 67 ships, cut to 50.
  EXPECT_TRUE(state.filter_off);
  EXPECT_EQ(state.armor_ship_results.size(), 50u);
  frame();  // the text field takes the keyboard again
  gui.type("bism");
  frame();
  frame();
  // Only Bismarck fits "bism", so Enter must choose the identifier PGSB001.
  ASSERT_EQ(state.armor_ship_results.size(), 1u);
  gui.press(ImGuiKey_Enter);
  frame();
  EXPECT_EQ(handed, A{A::ViewArmorForShip{"PGSB001"}});

  // Escape in a mode goes back to the list, Escape at the list closes.
  state::palette::open_palette(state);
  // The mode is set directly, and with no pool there are no rows. Escape has to work on an empty
  // result list too.
  state.mode = state::palette::PaletteMode::Players;
  frame();
  gui.press(ImGuiKey_Escape);
  frame();
  EXPECT_TRUE(state.open);
  EXPECT_FALSE(state.mode);
  frame();
  gui.press(ImGuiKey_Escape);
  frame();
  EXPECT_FALSE(state.open);

  // A click beside the palette closes it.
  state::palette::open_palette(state);
  frame();
  gui.click(5.0F, 790.0F);
  frame();
  EXPECT_FALSE(state.open);
}

TEST(PaletteWidget, ClicksOutsideArrowsAndThePointerMoveAsTheUserExpects) {
  qh_test::HeadlessImGui gui;
  quillhaven_i18n::set_current_locale("en");
  state::palette::PaletteState state;
  std::optional<state::palette::PaletteAction> handed;
  auto frame = [&] { gui.frame([&] { handed = show_command_palette(state, std::nullopt); }); };

  // In a search a click outside goes back to the command list, like Escape; a second one closes.
  state::palette::open_palette(state);
  // Starts inside a search mode, because the first click must lead back to the command list before
  // a second one can close the palette.
  ASSERT_FALSE(state::palette::apply_outcome(
      state, {state::palette::WidgetOutcome::Chosen{A{A::OpenPaletteMode{state::palette::PaletteMode::OwnShips}}}}));
  frame();
  gui.click(5.0F, 790.0F);
  frame();
  EXPECT_TRUE(state.open);
  EXPECT_FALSE(state.mode);
  EXPECT_TRUE(state.widget.query.empty());
  frame();
  gui.click(5.0F, 790.0F);
  frame();
  EXPECT_FALSE(state.open);

  // Up on the first entry goes to the last, down on the last back to the first.
  state::palette::open_palette(state);
  frame();
  const std::size_t last = state::palette::command_palette_entries().size() - 1;
  // Each step goes on from the selection that the one before left: from 0 up to 22, down to 0,
  // then down to 1. Changing their order changes the expected values.
  const struct {
    ImGuiKey key;
    std::size_t selected;
  } steps[] = {{ImGuiKey_UpArrow, last}, {ImGuiKey_DownArrow, 0}, {ImGuiKey_DownArrow, 1}};
  for (const auto& step : steps) {
    gui.press(step.key);
    frame();
    frame();
    EXPECT_EQ(state.widget.selected, step.selected);
  }

  // Moving the pointer onto a row highlights it; Alt+Enter closes without handing anything on.
  ImGuiWindow* panel = ImGui::FindWindowByName("##command_palette");
  // The lookup uses the widget's own window name, so renaming the window there breaks this test.
  // The pointer is used below, hence the fatal check.
  ASSERT_NE(panel, nullptr);
  const float row = ImGui::GetTextLineHeightWithSpacing();
  gui.move_mouse(panel->Pos.x + 40.0F, panel->Pos.y + 40.0F + row * 3.0F);
  frame();
  // The second move, one pixel to the right, makes sure that the pointer really moves while it is
  // already over the panel.
  gui.move_mouse(panel->Pos.x + 41.0F, panel->Pos.y + 40.0F + row * 3.0F);
  frame();
  const std::size_t hovered = state.widget.selected;
  // The arrow keys left the selection at 1, so a value of 2 or more must come from the pointer.
  // The exact row depends on the layout above the list and is left open.
  EXPECT_GE(hovered, 2u);
  // Alt and Enter go in with the same frame. A row is highlighted at this point, so an Enter that
  // ignored Alt would choose it instead of just closing.
  gui.frame([&] { handed = show_command_palette(state, std::nullopt); }, {.alt = true, .down = {ImGuiKey_Enter}});
  EXPECT_FALSE(handed);
  EXPECT_FALSE(state.open);
}

}  // namespace
}  // namespace quillhaven::app::command_palette
