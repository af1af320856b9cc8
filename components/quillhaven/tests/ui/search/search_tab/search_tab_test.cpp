/*
 * Drives the search tab through whole frames, with a fake GUI that records repaint requests and a
 * clock that the tests move by hand. A frame starts background tasks and counts them in
 * pending_tasks; their answers arrive as inbox events, which a later frame applies. Some tests
 * connect a real database file and settle until the count is zero, while others push events
 * themselves to fix their order. Without the database and the runtime the tab starts no task, so
 * those tests see just the pushed answers. The rules for sorting, query ids and ship labels are
 * checked by calling their functions directly.
 */
#include "quillhaven/ui/search/search_tab/search_tab.hpp"

#include "../../../support/drawn_text.hpp"
#include "../../../support/fake_gui.hpp"
#include "../../../support/headless_imgui.hpp"
#include "icon_font.hpp"
#include "krev_core/temp_dir.hpp"
#include "quillhaven_config/db/database.hpp"
#include "quillhaven_config/query/parse.hpp"
#include "quillhaven_config/query/render.hpp"
#include "quillhaven_config/tables/blocking.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <fstream>
#include <stdexcept>

namespace quillhaven::ui::search::search_tab {
namespace {

namespace q = quillhaven_config::query;
namespace vm = quillhaven_viewmodel::query_bar;
using state::tab_state::TabState;

q::QueryExpr roster(q::RosterExpr expr, q::RosterQuantifier quantifier = {}) {
  return q::QueryExpr(q::QueryExpr::Roster{std::move(expr), quantifier});
}
q::RosterExpr term(q::RosterField field, q::QueryValue value) {
  return q::RosterTerm{field, q::QueryOp::Is, std::move(value)};
}
q::QueryExpr game_mode() { return q::QueryExpr::Compare{q::MatchField::GameMode, q::QueryOp::Is, q::GameModeValue{1}}; }

TEST(SearchTabRules, SortClicksCycleAndStoredColumnsConvert) {
  // Map: ascending, descending, back to the date descending; the date itself flips once.
  SortChoice sort{0, true};
  std::vector<SortChoice> seen;
  // Each result is the input of the next click. Map (1) goes ascending, descending, then back to
  // the date; Damage (4) begins descending instead. The date (0) has no third step, so it just
  // flips between its two directions.
  for (std::uint8_t clicked : {1, 1, 1, 0, 0, 4, 4, 4}) seen.push_back(sort = next_sort(sort, clicked));
  EXPECT_EQ(seen, (std::vector<SortChoice>{
                      {1, false}, {1, true}, {0, true}, {0, false}, {0, true}, {4, true}, {4, false}, {0, true}}));
  // A click on another column starts with that column's own first direction; the descending order
  // of the old column is not carried over.
  EXPECT_EQ(next_sort({3, true}, 2), (SortChoice{2, false}));

  // The ship column cannot be sorted, so its name is treated like an unknown one: date descending,
  // with the stored direction ignored.
  EXPECT_EQ(sort_from_settings("Ship", false), (SortChoice{0, true}));
  EXPECT_EQ(sort_from_settings("Pr", false), (SortChoice{6, false}));
  EXPECT_EQ(sort_from_settings("Outcome", true), (SortChoice{3, true}));
  EXPECT_EQ(sort_from_settings("nonsense", false), (SortChoice{0, true}));
  // Every sortable key must survive being written to the settings as a name and read back.
  for (std::uint8_t key = 0; key < 7; ++key) EXPECT_EQ(sort_from_settings(sort_column_name(key), false).key, key);
}

TEST(SearchTabRules, QueryIdsComeFromRosterTermsOnly) {
  // Builds NOT roster(Enemy AND (ship 42 OR NOT account -7)) OR group 9 OR roster(account 5). Ids
  // are found below negations and nested groups and come out in the order of the tree, while the 9
  // of the group is in neither list.
  q::RosterExpr::Or inner;
  inner.items.push_back(term(q::RosterField::Ship, q::ShipIdValue{42}));
  inner.items.push_back(q::RosterExpr::negate(term(q::RosterField::Account, q::AccountIdValue{-7})));
  q::RosterExpr::And body;
  body.items.push_back(term(q::RosterField::Relation, q::RelationValue::Enemy));
  body.items.push_back(std::move(inner));
  q::QueryExpr::Or top;
  top.items.push_back(q::QueryExpr::negate(roster(std::move(body))));
  top.items.push_back(q::QueryExpr::Compare{q::MatchField::Group, q::QueryOp::Is, q::GroupValue{9}});
  top.items.push_back(roster(term(q::RosterField::Account, q::AccountIdValue{5})));
  const auto [ships, accounts] = collect_query_ids(q::QueryExpr(std::move(top)));
  EXPECT_EQ(ships, std::vector<std::uint64_t>{42});
  EXPECT_EQ(accounts, (std::vector<std::int64_t>{-7, 5}));
}

// Two battles that differ where the tests look: the first has no game mode id and so counts as
// missing, and the second is newer and the only one with account 77. One map name has a space and
// one source name has quotes, to show how each is turned into query text.
constexpr std::string_view kIndex = R"sql(
INSERT INTO index_source VALUES (1, 'Live replays', 'live', '/live', 10), (2, 'Old "PC"', 'imported_dir', '/o', 20);
INSERT INTO indexed_match (arena_id, timestamp, map, game_mode, game_type, match_group, version_build, game_mode_id)
  VALUES (1, 1000, 'Two Brothers', 'Domination', 'RandomBattle', 'pvp', 1, NULL),
         (2, 2000, 'spaces/16_OC_bees_to_honey', 'Domination', 'RandomBattle', 'pvp', 1, 7);
INSERT INTO replay_record (arena_id, source_id, replay_path, file_mtime, outcome, self_account_id, self_ship_id,
  results_available, indexed_at) VALUES (1, 1, '/live/1', 5, 'win', 10, 100, 1, 1),
  (2, 1, '/live/2', 6, 'loss', 10, 100, 1, 2);
INSERT INTO indexed_vehicle (arena_id, account_id, player_name, clan, ship_id, ship_index, ship_name, nation, species,
  tier, relation, is_test_ship) VALUES
  (1, 10, 'Me', '', 100, 'P', 'Yamato', 'japan', 'Battleship', 10, 'self', 0),
  (2, 10, 'Me', '', 100, 'P', 'Yamato', 'japan', 'Battleship', 10, 'self', 0),
  (2, 77, 'Anna', 'SEA', 300, 'P', 'Fletcher', 'usa', 'Destroyer', 9, 'enemy', 0);
)sql";

struct Tab {
  qh_test::HeadlessImGui gui;
  std::unique_ptr<TabState> state =
      TabState::create([] { return std::make_shared<state::tab_state::HullforgeClient>(); });
  std::shared_ptr<qh_test::FakeGui> repaints = std::make_shared<qh_test::FakeGui>();
  krev_core::TempDir dir{"qh-search-tab"};
  SearchTab tab;
  // Stands still unless a test moves it, so waiting times can be checked to the millisecond.
  Clock::time_point clock{};

  Tab() {
    quillhaven_i18n::set_current_locale("en");
    state->gui_context = repaints;
    // The port keeps a pointer to this fixture, so a Tab has to stay where it was built.
    tab.ports.now = [this] { return clock; };
  }
  // The tab starts tasks only once it has both the pool and the runtime. A failed assertion leaves
  // just this function, with the runtime still unset.
  void connect() {
    state->db_pool = quillhaven_config::db::open_database_and_migrate(dir.path() / "q.db").value();
    auto filled = state->db_pool->with_connection([](auto& conn) { return conn.execute_script(kIndex); });
    ASSERT_TRUE(filled) << filled.error().to_string();
    state->runtime = quillhaven_config::tables::Runtime::multi_thread(2);
  }
  // The tests that click through gui.click draw the same window with the same position and size;
  // they aim at places found in this frame, so the two have to agree.
  void frame() {
    gui.frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(1280, 700));
      ImGui::Begin("search", nullptr, ImGuiWindowFlags_NoDecoration);
      show_search_results(*state, tab);
      ImGui::End();
    });
  }
  // Frames until every task has answered; each answer wakes the GUI.
  void settle() {
    // Bounds the wait, so a task that does not answer leads to a failed check in the caller
    // instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    frame();
    while (tab.pending_tasks > 0) {
      // The count is read before the frame, so an answer that arrives while the frame is drawn is
      // already past it and the wait ends at once. Read afterwards, that wake-up would be missed.
      const auto seen = repaints->count();
      frame();
      if (tab.pending_tasks == 0 || !repaints->wait_past(seen, deadline)) break;
    }
    // Draws once more, so that the text on screen reflects the last answers taken.
    frame();
  }
  // Puts an answer in the inbox as a task would; it takes effect in the next frame.
  void push(SearchEvent event) { ASSERT_TRUE(tab.inbox->append_event(std::move(event))); }
  std::string stored_query() {
    // The lock is held until the returned copy has been made.
    auto lock = state->settings->read();
    return state->settings->value().settings.search.query;
  }
};

TEST(SearchTab, WithoutTheDatabaseNothingStartsAndTheQueryWaits) {
  Tab t;
  t.state->pending_search_request = q::to_text(roster(term(q::RosterField::Account, q::AccountIdValue{77})));
  t.frame();
  EXPECT_FALSE(t.state->pending_search_request) << "taken on the first frame";
  EXPECT_TRUE(t.tab.rerun);
  EXPECT_EQ(t.tab.generation, 0U);
  EXPECT_EQ(t.tab.pending_tasks, 0U);
  EXPECT_TRUE(t.repaints->take().empty());
  EXPECT_NE(t.stored_query(), "") << "a handed-in query is kept for the next start";
  EXPECT_TRUE(qh_test::drawn_text_start("0 match(es)"));

  // The first frame with the runtime and the pool searches it, and the names of its ids are asked for once.
  t.connect();
  t.frame();
  EXPECT_FALSE(t.tab.rerun);
  EXPECT_EQ(t.tab.generation, 1U);
  EXPECT_EQ(t.tab.pending_tasks, 5U) << "groups, maps, names, search, missing game modes";
  // The frame asks for its own repaint within 50 ms; tasks that already answered woke the GUI at once.
  const auto requests = t.repaints->take();
  EXPECT_EQ(std::ranges::count(requests, qh_test::FakeGui::Request(TASK_REPAINT)), 1);
  EXPECT_EQ(std::ranges::count(requests, qh_test::FakeGui::Request(std::nullopt)) + 1,
            static_cast<std::ptrdiff_t>(requests.size()));
  t.settle();
  EXPECT_EQ(t.tab.pending_tasks, 0U);
  ASSERT_EQ(t.tab.results.size(), 1U);
  // Account 77 played in the second battle only.
  EXPECT_EQ(t.tab.results[0].arena_id, 2);
  EXPECT_EQ(t.tab.bar.token_labels.player_names, (std::map<std::int64_t, std::string>{{77, "Anna"}}));
  EXPECT_EQ(t.tab.missing_game_mode_count, 1);
  auto maps = t.tab.maps;
  std::ranges::sort(maps);
  EXPECT_EQ(maps, (std::vector<std::string>{"Two Brothers", "spaces/16_OC_bees_to_honey"}));
  ASSERT_EQ(t.tab.bar.token_labels.groups.size(), 2U);
  EXPECT_EQ(t.tab.bar.token_labels.groups[0].name, "Old \"PC\"");
  EXPECT_TRUE(qh_test::drawn_text_start("1 match(es)"));
  EXPECT_TRUE(qh_test::drawn_text_start("Yamato"));

  // Settled: no more repaints are asked for, and the same ids are not looked up again.
  t.repaints->take();
  t.frame();
  EXPECT_TRUE(t.repaints->take().empty());
  t.state->pending_search_request = q::to_text(roster(term(q::RosterField::Account, q::AccountIdValue{77})));
  t.frame();
  // Down from five: the name of 77 is known by now, and the groups and maps are not read again for
  // a new query.
  EXPECT_EQ(t.tab.pending_tasks, 2U) << "the search and the count only";
  t.settle();

  // The empty query lists every battle and is stored as an empty text.
  t.state->pending_search_request = "";
  t.settle();
  EXPECT_EQ(t.tab.results.size(), 2U);
  EXPECT_EQ(t.stored_query(), "");
}

TEST(SearchTab, OnlyTheLatestSearchAndTheAwaitedLookUpAreTaken) {
  Tab t;
  // Sets up a tab that waits for its second search and for a look-up of "yam", without any real
  // task. The four answers pushed below bring the count from 4 to 0, whether or not their content
  // is used.
  t.tab.generation = 2;
  t.tab.pending_tasks = 4;
  t.tab.inflight_lookup = vm::value_lookup::Ships{"yam"};
  std::vector<idx::SearchResultRow> newer(3);
  std::vector<idx::SearchResultRow> older(5);
  t.push({SearchEvent::Results{newer, 2, false}});
  // The older search answers last, and its five rows must not replace the three newer ones.
  t.push({SearchEvent::Results{older, 1, true}});
  t.push({SearchEvent::LookedUp{vm::value_lookup::Ships{"ya"}, {{"old", "1"}}}});
  t.push({SearchEvent::Empty{}});
  t.frame();
  EXPECT_EQ(t.tab.results.size(), 3U);
  EXPECT_FALSE(t.tab.truncated);
  EXPECT_TRUE(t.tab.bar.looked_up.empty()) << "an answer to an older text";
  EXPECT_TRUE(t.tab.inflight_lookup);
  EXPECT_EQ(t.tab.pending_tasks, 0U);

  t.push({SearchEvent::LookedUp{vm::value_lookup::Ships{"yam"}, {{"Yamato", "100"}}}});
  t.push({SearchEvent::Empty{}});  // more answers than tasks never go below zero
  t.frame();
  EXPECT_FALSE(t.tab.inflight_lookup) << "the awaited answer is taken";
  EXPECT_EQ(t.tab.pending_tasks, 0U);
}

TEST(SearchTab, CountsAndTheGameModeHint) {
  struct Case {
    std::size_t rows;
    bool truncated;
    std::int64_t missing;
    q::QueryExpr query;
    const char* count;
    const char* hint;  // none: no hint
  };
  // A negated term inside a group, to show that the hint looks for the game mode through the whole
  // query.
  q::QueryExpr::And both;
  both.items.push_back(q::QueryExpr::negate(game_mode()));
  q::RosterExpr mode_term = q::RosterTerm{q::RosterField::Name, q::QueryOp::Contains, std::string("x")};
  // The hint needs both a query on the game mode and at least one match without one. Four missing
  // matches give no hint for a roster term or the empty query, and zero missing gives none even
  // when the mode is asked for. A truncated list shows "500+", a complete one of the same length
  // "500".
  const Case cases[] = {
      {500, true, 1, game_mode(), "500+ matches", "1 indexed match has no game mode recorded."},
      {500, false, 3, q::QueryExpr(both), "500 match(es)", "3 indexed matches have no game mode recorded."},
      {2, false, 0, game_mode(), "2 match(es)", nullptr},
      {2, false, 4, roster(mode_term), "2 match(es)", nullptr},
      {2, false, 4, q::QueryExpr{}, "2 match(es)", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    Tab t;
    t.tab.bar.set_query(c.query);
    // Has to equal the generation in the pushed results, or they would be dropped as outdated.
    t.tab.generation = 1;
    t.push({SearchEvent::Results{std::vector<idx::SearchResultRow>(c.rows), 1, c.truncated}});
    t.push({SearchEvent::MissingGameModes{c.missing}});
    t.frame();
    EXPECT_TRUE(qh_test::drawn_text_start(c.count));
    // This part is common to the singular and the plural wording, so its absence rules out both.
    EXPECT_EQ(static_cast<bool>(qh_test::drawn_text_start("no game mode recorded")), c.hint != nullptr);
    if (c.hint) {
      EXPECT_TRUE(qh_test::drawn_text_start(c.hint));
      EXPECT_EQ(qh_test::drawn_text_colour(c.hint), IM_COL32(232, 165, 74, 255));
    }
  }
}

// Typed text that does not parse starts no search: the list stays the pills' results and says whose they are, so
// its count never reads as a match of the typed text; once the text is gone the note goes too.
TEST(SearchTab, TypedTextThatDoesNotParseIsNotSearchedAndTheListSaysWhoseItIs) {
  struct Case {
    std::optional<std::string> pills;  // the committed query
    const char* note;
    std::size_t rows;
  };
  // With no committed query both battles are listed; the map query leaves one. The second note is
  // compared up to "map:" only, so the check does not depend on how the rest of the query is
  // written out.
  const Case cases[] = {
      {std::nullopt, "Not searched: the typed text does not parse. Below: every indexed battle.", 2},
      {"map:\"Two Brothers\"", "Not searched: the typed text does not parse. Below: the results of \"map:", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    Tab t;
    t.connect();
    if (c.pills) t.state->pending_search_request = *c.pills;
    t.settle();
    ASSERT_EQ(t.tab.results.size(), c.rows);
    const auto generation = t.tab.generation;
    // The typed characters reach the query bar only when it has the focus, so the focus is asked
    // for and two frames are drawn before typing.
    t.tab.bar.caret_focus_requested = true;
    t.frame();
    t.frame();
    t.gui.type("damage>2000");
    t.frame();
    t.frame();
    ASSERT_TRUE(qh_test::drawn_text_start("Unknown field damage"));
    EXPECT_EQ(t.tab.generation, generation) << "nothing was searched";
    EXPECT_EQ(t.tab.results.size(), c.rows);
    EXPECT_TRUE(qh_test::drawn_text_start(c.note));
    EXPECT_TRUE(qh_test::drawn_text_start(std::to_string(c.rows) + " match(es)"));

    // One Backspace for each of the 11 characters of "damage>2000".
    for (int i = 0; i < 11; ++i) {
      t.gui.press(ImGuiKey_Backspace);
      t.frame();
      t.frame();
    }
    t.frame();
    ASSERT_EQ(t.tab.bar.typed_text, "");
    EXPECT_FALSE(qh_test::drawn_text_start("Not searched"));
  }
}

TEST(SearchTab, LookUpsWaitUntilTheTextRestsAndLocalOnesAnswerAtOnce) {
  Tab t;
  t.connect();
  t.settle();
  const auto started = t.tab.pending_tasks;
  // The pair holds the wanted look-up and the time of the last change to the text. It is started
  // after 150 ms of rest: at 100 ms the frame asks for a repaint in the remaining 50 ms, and at
  // 150 ms the look-up moves from pending to in flight.
  t.tab.pending_lookup = std::pair{ValueLookup(vm::value_lookup::Ships{"fle"}), t.clock};
  t.clock += std::chrono::milliseconds(100);
  t.repaints->take();
  t.frame();
  EXPECT_TRUE(t.tab.pending_lookup) << "100 ms after the last change";
  EXPECT_EQ(t.tab.pending_tasks, started);
  EXPECT_EQ(t.repaints->take(), (std::vector<qh_test::FakeGui::Request>{std::chrono::milliseconds(50)}));

  t.clock += std::chrono::milliseconds(50);
  t.frame();
  EXPECT_FALSE(t.tab.pending_lookup);
  EXPECT_EQ(t.tab.inflight_lookup, ValueLookup(vm::value_lookup::Ships{"fle"}));
  t.settle();
  EXPECT_FALSE(t.tab.inflight_lookup) << "answered and taken";

  // Maps and replay groups come from what the tab already holds, quoted as query text where needed.
  t.tab.maps = {"Two Brothers", "spaces/16_OC_bees_to_honey"};
  // Dated one second back, so the rest period is already over and the clock need not move.
  t.tab.pending_lookup = std::pair{ValueLookup(vm::value_lookup::Maps{}), t.clock - std::chrono::seconds(1)};
  t.repaints->take();
  t.frame();
  // Each entry pairs the shown label with the text put into the query: a map name with a space
  // gets quotes, one without stays as it is.
  EXPECT_EQ(t.tab.bar.looked_up,
            (std::vector<LookedUpValue>{{"Two Brothers", "\"Two Brothers\""},
                                        {"spaces/16_OC_bees_to_honey", "spaces/16_OC_bees_to_honey"}}));
  EXPECT_EQ(t.repaints->take(), (std::vector<qh_test::FakeGui::Request>{std::nullopt}));
  t.tab.pending_lookup = std::pair{ValueLookup(vm::value_lookup::Groups{}), t.clock - std::chrono::seconds(1)};
  t.frame();
  // A replay group is shown by name but goes into the query as its id.
  EXPECT_EQ(t.tab.bar.looked_up, (std::vector<LookedUpValue>{{"Old \"PC\"", "2"}, {"Live replays", "1"}}));
}

// The word "map:" asks for the maps; they are at hand, so the frame right after the typing offers them and a
// key or a click there picks from them, with no time passing in between.
TEST(SearchTab, TheMapsTypedForAreOfferedInTheNextFrameForKeysAndClicks) {
  for (const bool keys : {true, false}) {
    SCOPED_TRACE(keys ? "Down, Down, Enter" : "a click on the second row");
    Tab t;
    t.connect();
    t.settle();
    // The order matters here, because both ways of picking below take the second entry.
    ASSERT_EQ(t.tab.maps, (std::vector<std::string>{"Two Brothers", "spaces/16_OC_bees_to_honey"}));
    t.tab.bar.caret_focus_requested = true;
    t.frame();
    t.frame();
    t.gui.type("map:");
    t.frame();
    ASSERT_EQ(t.tab.bar.typed_text, "map:");
    if (keys) {
      // The first Down marks the first row and the second Down the second one, which Enter then
      // picks.
      for (const ImGuiKey key : {ImGuiKey_DownArrow, ImGuiKey_DownArrow, ImGuiKey_Enter}) {
        t.gui.press(key);
        t.frame();
        if (key == ImGuiKey_Enter) break;
        t.frame();
      }
    } else {
      t.frame();
      // The dropdown's list of rows.
      const ImGuiWindow* rows = nullptr;
      // The dropdown is found by name in ImGui's internal window list. Windows stay in that list
      // when they are no longer drawn, hence the check for Active.
      for (const ImGuiWindow* window : GImGui->Windows) {
        const std::string_view name(window->Name);
        if (window->Active && name.starts_with("##query_dropdown_") && name.contains("/rows")) rows = window;
      }
      ASSERT_NE(rows, nullptr);
      // One and a half line heights below the top is the middle of the second row, which spans
      // from one to two.
      const ImVec2 row(rows->Pos.x + 20.0F, rows->Pos.y + ImGui::GetTextLineHeightWithSpacing() * 1.5F);
      // The pointer is moved and a frame drawn first, so the row is hovered before the click.
      t.gui.move_mouse(row.x, row.y);
      t.frame();
      t.gui.click(row.x, row.y);
      t.frame();
      t.frame();
    }
    t.frame();
    // Both queries are compared as text, so the picked term must equal what typing it in full
    // would have given.
    const auto expected = q::parse_query("map:spaces/16_OC_bees_to_honey", q::Instant::now());
    ASSERT_TRUE(expected);
    EXPECT_EQ(q::to_text(t.tab.bar.query), q::to_text(*expected));
    EXPECT_EQ(t.tab.bar.typed_text, "");
    EXPECT_EQ(t.stored_query(), q::to_text(*expected)) << "the picked term is the tab's query";
  }
}

// Maps that arrive after "map:" was typed are offered as they come, and only while the bar asks for maps.
TEST(SearchTab, MapsThatArriveAfterTheWordAreOfferedAsTheyCome) {
  Tab t;
  // No database is connected, so the tab has no maps until the event below brings them.
  t.tab.bar.caret_focus_requested = true;
  t.frame();
  t.frame();
  t.gui.type("map:");
  t.frame();
  ASSERT_EQ(t.tab.bar.last_lookup, (std::optional<ValueLookup>(vm::value_lookup::Maps{})));
  EXPECT_TRUE(t.tab.bar.looked_up.empty());
  t.push(SearchEvent{SearchEvent::Maps{{"Ocean", "Two Brothers"}}});
  t.frame();
  EXPECT_EQ(t.tab.bar.looked_up,
            (std::vector<LookedUpValue>{{"Ocean", "Ocean"}, {"Two Brothers", "\"Two Brothers\""}}));
  // An empty list of groups arrives; had it been used to answer the bar, the two maps would be
  // gone.
  t.push(SearchEvent{SearchEvent::Sources{}});
  t.frame();
  EXPECT_EQ(t.tab.bar.looked_up.size(), 2U) << "replay groups are not what the bar asks for";
}

TEST(SearchTab, AThrowingTaskStillAnswersSoTheRepaintsStop) {
  Tab t;
  t.connect();
  // Makes every statement throw inside its task, so an answer has to come even when the work ends
  // in an exception. Otherwise pending_tasks would stay above zero and each frame would ask for
  // another repaint.
  t.state->db_pool->set_statement_hook([](std::string_view) { throw std::runtime_error("gone"); });
  t.frame();
  // Groups, maps, search and missing game modes; an empty query has no ids whose names are wanted.
  EXPECT_EQ(t.tab.pending_tasks, 4U);
  t.settle();
  EXPECT_EQ(t.tab.pending_tasks, 0U);
  t.repaints->take();
  t.frame();
  EXPECT_TRUE(t.repaints->take().empty());
}

TEST(SearchTab, SortClicksAreStoredAndSearchAgain) {
  Tab t;
  t.connect();
  t.settle();
  const auto generation = t.tab.generation;
  const auto map = qh_test::drawn_text_centre("Map");
  ASSERT_TRUE(map);
  t.gui.click(
      [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1280, 700));
        ImGui::Begin("search", nullptr, ImGuiWindowFlags_NoDecoration);
        show_search_results(*t.state, t.tab);
        ImGui::End();
      },
      *map);
  {
    // The lock ends with this block, before settle() draws again, since a frame may write the
    // settings.
    auto lock = t.state->settings->read();
    const auto& search = t.state->settings->value().settings.search;
    EXPECT_EQ(search.sort_column, "Map");
    EXPECT_FALSE(search.sort_descending);
  }
  t.settle();
  EXPECT_GT(t.tab.generation, generation);
  ASSERT_EQ(t.tab.results.size(), 2U);
  // By date the newer second battle would come first, so this row shows that the new order was
  // used.
  EXPECT_EQ(t.tab.results[0].map, "Two Brothers") << "map ascending";
}

}  // namespace
}  // namespace quillhaven::ui::search::search_tab

namespace quillhaven::ui::search::search_tab {
namespace {

TEST(SearchTab, NewlyIndexedReplaysAreSearchedAgainAtMostEveryTwoSeconds) {
  Tab t;
  // Stands for the index's own counter. The port reads it by reference, so each assignment below
  // is seen by the next frame.
  std::uint64_t written = 5;
  t.tab.ports.index_generation = [&] { return written; };
  t.connect();
  t.settle();
  EXPECT_EQ(t.tab.generation, 1U);

  // The clock has not moved since the first search, yet this one starts at once: the first search
  // does not begin the two-second limit.
  written = 6;
  t.frame();
  EXPECT_EQ(t.tab.generation, 2U);
  EXPECT_EQ(t.tab.pending_tasks, 4U) << "the groups and maps are read again too";
  t.settle();

  // The counter jumps by three but leads to one more search. One of the two seconds has passed, so
  // the frame asks for a repaint after the other one, and the search runs when it is over.
  written = 9;
  t.clock += std::chrono::seconds(1);
  t.repaints->take();
  t.frame();
  EXPECT_EQ(t.tab.generation, 2U) << "one second after the last";
  EXPECT_EQ(t.repaints->take(), (std::vector<qh_test::FakeGui::Request>{std::chrono::seconds(1)}));
  t.clock += std::chrono::seconds(1);
  t.frame();
  EXPECT_EQ(t.tab.generation, 3U);
  t.settle();
  t.frame();
  EXPECT_EQ(t.tab.generation, 3U) << "nothing new was indexed";
}

}  // namespace
}  // namespace quillhaven::ui::search::search_tab

namespace quillhaven::ui::search::search_tab {
namespace {

// The row actions reach the working state once per click: the open or render request and the copied path with
// its toast.
TEST(SearchTab, RowActionsBecomeTheRequestAndTheCopiedPath) {
  Tab t;
  qh_test::merge_icon_font();
  const std::filesystem::path replay = t.dir.path() / "found.wowsreplay";
  // The file has to exist, because Open is disabled for a missing replay.
  std::ofstream(replay) << "x";
  idx::SearchResultRow row;
  row.replay_path = replay.string();
  row.file_mtime = 1;
  t.tab.generation = 1;
  t.push({SearchEvent::Results{{row}, 1, false}});
  t.frame();
  // Looks the button up in the last drawn frame and clicks it through the same window. The
  // assertion inside leaves just this lambda, so each press is followed by a check of its effect.
  const auto press = [&](std::string_view text) {
    const auto at = qh_test::drawn_text_centre(text);
    ASSERT_TRUE(at) << text;
    t.gui.click(
        [&] {
          ImGui::SetNextWindowPos(ImVec2(0, 0));
          ImGui::SetNextWindowSize(ImVec2(1280, 700));
          ImGui::Begin("search", nullptr, ImGuiWindowFlags_NoDecoration);
          show_search_results(*t.state, t.tab);
          ImGui::End();
        },
        *at);
  };

  // The request stays in the state after it is set, so the render flag tells the two presses
  // apart: false after Open, true after the render button.
  press("Open");
  ASSERT_TRUE(t.state->search_open_request);
  EXPECT_EQ(t.state->search_open_request->path, replay);
  EXPECT_FALSE(t.state->search_open_request->render);
  press("\uE3D0");
  ASSERT_TRUE(t.state->search_open_request);
  EXPECT_TRUE(t.state->search_open_request->render) << "a later request replaces the earlier one";

  press("\uE1CA");
  const auto toasts = t.state->toasts->copy();
  ASSERT_EQ(toasts.size(), 1U) << "one toast for one click";
  EXPECT_EQ(toasts[0].text, "Replay path copied to clipboard");
  EXPECT_EQ(toasts[0].level, state::tab_state::Toast::Level::Success);
  EXPECT_STREQ(ImGui::GetClipboardText(), replay.string().c_str());
}

}  // namespace
}  // namespace quillhaven::ui::search::search_tab

namespace quillhaven::ui::search::search_tab {
namespace {

TEST(SearchTabRules, ShipLabelsPreferTheBuildsNameThenTheIndexedOne) {
  Tab t;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> asked;
  // Records each question and knows a name for build 7 alone, so rows with build 8 show the
  // fallback.
  t.tab.ports.ship_display_name = [&](std::uint64_t ship, std::uint32_t build) -> std::optional<std::string> {
    asked.emplace_back(ship, build);
    if (build == 7) return "Yamato (build 7)";
    return std::nullopt;
  };
  // Without a ship there is no label, even if a name is stored. A stored name that is empty or
  // just repeats the id, like "100", counts as no name and gives "[100]". A build of -3 is not
  // asked for and falls back to the stored name.
  struct Case {
    std::optional<std::int64_t> ship;
    std::optional<std::int64_t> build;
    std::optional<std::string> stored;
    std::optional<std::string> label;
  } cases[] = {
      {std::nullopt, 7, "Yamato", std::nullopt},
      {100, 7, "Yamato", "Yamato (build 7)"},
      {100, 8, "Yamato", "Yamato"},
      {100, std::nullopt, "Yamato", "Yamato"},
      {100, 8, "100", "[100]"},
      {100, 8, "", "[100]"},
      {100, 8, std::nullopt, "[100]"},
      {100, -3, "Yamato", "Yamato"},
  };
  for (const auto& c : cases) {
    idx::SearchResultRow row;
    row.self_ship_id = c.ship;
    row.version_build = c.build;
    row.self_ship_name = c.stored;
    EXPECT_EQ(result_ship_label(row, t.tab, *t.state), c.label) << c.stored.value_or("<none>");
  }
  // The game data is only asked for rows with a ship and a build number that can be one.
  EXPECT_EQ(asked.size(), 5U);
}

}  // namespace
}  // namespace quillhaven::ui::search::search_tab
