/*
 * Runs the search tab's background tasks against a real, migrated database in a temporary folder
 * and checks the events they send back. A fixture fills the database with a small index and joins
 * a worker runtime, a fake GUI and an event queue into the context that the tasks receive. A test
 * starts tasks, then drains the queue until the expected number of events has come in or a
 * deadline passes. The workers run in parallel, so answers are picked out by type and not by
 * position. The last test breaks the database in two ways and checks that the tasks still answer.
 */
#include "quillhaven/ui/search/search_tab/search_tasks.hpp"

#include "../../../support/fake_gui.hpp"
#include "krev_core/temp_dir.hpp"
#include "qh_test_log/capture.hpp"
#include "quillhaven_config/db/database.hpp"
#include "quillhaven_config/tables/blocking.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quillhaven::ui::search::search_tab {
namespace {

namespace vm = quillhaven_viewmodel::query_bar;

// Two battles: Ann [SEA] then, later, Anna [SEA]; Bo without a clan; a source without a folder added last.
constexpr std::string_view kIndex = R"sql(
INSERT INTO index_source VALUES (1, 'Live replays', 'live', '/live', 10), (2, 'Loose', 'ad_hoc', NULL, 20);
INSERT INTO indexed_match (arena_id, timestamp, map, game_mode, game_type, match_group, version_build, game_mode_id)
  VALUES (1, 1000, 'spaces/16_OC_bees_to_honey', 'Domination', 'RandomBattle', 'pvp', 1, NULL),
         (2, 2000, 'spaces/16_OC_bees_to_honey', 'Domination', 'RandomBattle', 'pvp', 1, 7),
         (3, 3000, 'Two Brothers', 'Domination', 'RandomBattle', 'pvp', 1, 7);
INSERT INTO replay_record (arena_id, source_id, replay_path, file_mtime, outcome, self_account_id, self_ship_id,
  results_available, indexed_at) VALUES (1, 1, '/live/1', 5, 'win', 10, 100, 1, 1), (2, 1, '/live/2', 6, 'loss', 10,
  100, 1, 2), (3, 2, '/loose/3', 7, 'draw', 10, 200, 1, 3);
INSERT INTO indexed_vehicle (arena_id, account_id, player_name, clan, ship_id, ship_index, ship_name, nation, species,
  tier, relation, is_test_ship) VALUES
  (1, 10, 'Me', '', 100, 'P', 'Yamato', 'japan', 'Battleship', 10, 'self', 0),
  (1, 77, 'Ann', 'SEA', 300, 'P', 'Fletcher', 'usa', 'Destroyer', 9, 'enemy', 0),
  (2, 10, 'Me', '', 100, 'P', 'Yamato', 'japan', 'Battleship', 10, 'self', 0),
  (2, 77, 'Anna', 'SEA', 300, 'P', 'Fletcher', 'usa', 'Destroyer', 9, 'enemy', 0),
  (3, 10, 'Me', '', 200, 'P', 'Montana', 'usa', 'Battleship', 10, 'self', 0),
  (3, 88, 'Bo', '', 300, 'P', 'Fletcher', 'usa', 'Destroyer', 9, 'ally', 0);
)sql";

// The order of the members matters, because C++ builds them from top to bottom and destroys them
// in reverse. The pool needs the folder, the queue needs the GUI, and the context needs the
// runtime, the pool and the queue. The folder goes last, after the pool member that has its
// database file open.
struct Tasks {
  krev_core::TempDir dir{"qh-search-tasks"};
  quillhaven_config::db::DbPool pool = quillhaven_config::db::open_database_and_migrate(dir.path() / "q.db").value();
  std::shared_ptr<quillhaven_config::tables::Runtime> runtime = quillhaven_config::tables::Runtime::multi_thread(2);
  std::shared_ptr<qh_test::FakeGui> gui = std::make_shared<qh_test::FakeGui>();
  util::ui_channel::QueueHandle<SearchEvent> queue = std::make_shared<util::ui_channel::UiQueue<SearchEvent>>(gui);
  TaskContext context{runtime, pool, SearchSender(queue)};

  // Fills the index before a test can start a task. The check is an EXPECT because a fatal ASSERT
  // returns from its function, which GoogleTest does not allow in a constructor.
  Tasks() {
    auto filled = pool.with_connection([](auto& conn) { return conn.execute_script(kIndex); });
    EXPECT_TRUE(filled) << filled.error().to_string();
  }

  // The events of `count` tasks, in their order of arrival; each task wakes the GUI once.
  std::vector<SearchEvent> events(std::size_t count) {
    std::vector<SearchEvent> out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::uint64_t seen = 0;
    while (out.size() < count) {
      // The wake count is read before the drain. An event that arrives between the drain and the
      // wait has then already moved the count past `seen`, so the wait returns at once. Read after
      // the drain, that wake would be taken as seen and the loop could sit until the deadline.
      seen = gui->count();
      for (auto& message : queue->drain(gui)) {
        if (auto* event = std::get_if<SearchEvent>(&message)) out.push_back(std::move(*event));
      }
      // A timeout ends the loop with fewer events than asked for and reports nothing itself, which
      // is why the callers assert the size before they index or search the result.
      if (out.size() >= count || !gui->wait_past(seen, deadline)) break;
    }
    return out;
  }

  // Finds the event of type T wherever it arrived. The reference points into the caller's vector,
  // so pass a named vector that outlives it and not a temporary. A second match records a failure
  // and the later one is returned; no match throws, since there is nothing to refer to.
  template <class T>
  static const T& only(const std::vector<SearchEvent>& events) {
    const T* found = nullptr;
    for (const auto& event : events) {
      if (const auto* value = std::get_if<T>(&event.value)) {
        EXPECT_EQ(found, nullptr) << "one answer per task";
        found = value;
      }
    }
    if (found == nullptr) throw std::runtime_error("no such event");
    return *found;
  }
};

TEST(SearchTasks, EachTaskAnswersOnceWithItsResult) {
  Tasks t;
  // The generation, 7 here, is handed in with the query and must come back unchanged in the result
  // below.
  run_search_task(t.context, QueryExpr{}, {}, 7, idx::SearchSortKey::Date, idx::SortDirection::Descending);
  // Each list pairs an id the index knows (ship 300, account 77) with one it does not (999, 4242),
  // so the answer shows that unknown ids are left out and do not fail the look-up.
  lookup_names_task(t.context, {300, 999}, {77, 4242});
  count_missing_game_modes_task(t.context);
  list_sources_task(t.context);
  list_maps_task(t.context);
  const auto events = t.events(5);
  ASSERT_EQ(events.size(), 5U);

  const auto& results = Tasks::only<SearchEvent::Results>(events);
  EXPECT_EQ(results.generation, 7U);
  EXPECT_FALSE(results.truncated);
  ASSERT_EQ(results.rows.size(), 3U);
  EXPECT_EQ(results.rows.front().arena_id, 3) << "newest first";

  const auto& names = Tasks::only<SearchEvent::Names>(events);
  EXPECT_EQ(names.ships, (std::vector<std::pair<std::uint64_t, std::string>>{{300, "Fletcher"}}))
      << "a ship without an indexed vehicle gives no pair";
  // Account 77 is Ann in the match at 1000 and Anna in the match at 2000. The name from the later
  // match wins, and the account gives one pair, not two.
  EXPECT_EQ(names.players, (std::vector<std::pair<std::int64_t, std::string>>{{77, "Anna"}}));

  // Match 1 is the one row whose game_mode_id is NULL; matches 2 and 3 carry 7.
  EXPECT_EQ(Tasks::only<SearchEvent::MissingGameModes>(events).count, 1);
  const auto& sources = Tasks::only<SearchEvent::Sources>(events).rows;
  ASSERT_EQ(sources.size(), 2U);
  EXPECT_EQ(sources.front().name, "Loose") << "newest first";
  // Three matches give two maps: the first two share one. The names come back as stored, with the
  // path prefix on one and a plain name on the other.
  EXPECT_EQ(Tasks::only<SearchEvent::Maps>(events).names,
            (std::vector<std::string>{"spaces/16_OC_bees_to_honey", "Two Brothers"}));
}

TEST(SearchTasks, LookUpsAnswerWithTheirRequestAndDropdownValues) {
  Tasks t;
  lookup_values_task(t.context, vm::value_lookup::Players{"AN"});
  // `players` below refers into this vector, so it must not be used after `events` is assigned
  // again for the next look-up.
  auto events = t.events(1);
  ASSERT_EQ(events.size(), 1U);
  const auto& players = std::get<SearchEvent::LookedUp>(events[0].value);
  EXPECT_EQ(players.lookup, ValueLookup(vm::value_lookup::Players{"AN"}));
  // "AN" matches without regard to case. Ann and Anna are one account, so a single value comes
  // back, with the later name, the clan in brackets and the account id as text.
  EXPECT_EQ(players.values, (std::vector<LookedUpValue>{{"[SEA] Anna", "77"}}));

  lookup_values_task(t.context, vm::value_lookup::Ships{"fLeT"});
  events = t.events(1);
  ASSERT_EQ(events.size(), 1U);
  // Ship 300 appears in all three matches and still gives one dropdown value.
  EXPECT_EQ(std::get<SearchEvent::LookedUp>(events[0].value).values, (std::vector<LookedUpValue>{{"Fletcher", "300"}}));

  // A kind the database does not answer gets an empty list.
  lookup_values_task(t.context, vm::value_lookup::Maps{});
  events = t.events(1);
  ASSERT_EQ(events.size(), 1U);
  EXPECT_TRUE(std::get<SearchEvent::LookedUp>(events[0].value).values.empty());

  // Calls the conversion directly, without the database: an empty clan leaves out the brackets,
  // and a negative id keeps its sign.
  EXPECT_EQ(player_values({{88, "Bo", "", 1}, {-5, "Neg", "X", 1}}),
            (std::vector<LookedUpValue>{{"Bo", "88"}, {"[X] Neg", "-5"}}));
}

// A failing statement, and one that throws, still end their task with one (empty) event, so the tab's count of
// tasks in flight goes back to zero.
TEST(SearchTasks, FailingAndThrowingTasksSendTheEmptyEvent) {
  for (const bool throws : {false, true}) {
    SCOPED_TRACE(throws ? "throwing" : "failing");
    Tasks t;
    if (throws) {
      // Both ways of breaking the pool come after the fixture has run its script, so the index is
      // filled normally and the tasks are the first to meet the trouble.
      t.pool.set_statement_hook([](std::string_view) { throw std::runtime_error("the disk went away"); });
    } else {
      t.pool.close();
    }
    qh_test::LogCapture logs({"quillhaven::ui::search_tab"});
    run_search_task(t.context, QueryExpr{}, {}, 1, idx::SearchSortKey::Date, idx::SortDirection::Descending);
    count_missing_game_modes_task(t.context);
    lookup_values_task(t.context, vm::value_lookup::Ships{"a"});
    list_sources_task(t.context);
    list_maps_task(t.context);
    lookup_names_task(t.context, {300}, {77});
    const auto events = t.events(6);
    ASSERT_EQ(events.size(), 6U);
    std::size_t empty = 0;
    for (const auto& event : events) empty += std::holds_alternative<SearchEvent::Empty>(event.value) ? 1 : 0;
    if (throws) {
      // An exception abandons the whole name look-up, so that task too ends with the empty event.
      // With a closed pool the statements report errors instead, which it handles id by id.
      EXPECT_EQ(empty, 6U);
    } else {
      // The name look-up skips the ids it cannot read and still answers.
      EXPECT_EQ(empty, 5U);
      const auto& names = Tasks::only<SearchEvent::Names>(events);
      EXPECT_TRUE(names.ships.empty());
      EXPECT_TRUE(names.players.empty());
    }
    std::vector<std::string> warnings;
    // Cuts the error detail off. The prefix "search: " is 8 characters long, so the search starts
    // after its own colon: "search: query failed: detail" becomes "search: query failed". Without
    // a second colon, find gives npos and the message stays whole.
    for (const auto& event : logs.events()) warnings.push_back(event.message.substr(0, event.message.find(':', 8)));
    // The workers may log in any order, so the list is sorted before it is compared. Six failing
    // tasks give seven warnings, since the name look-up warns once for the ship and once for the
    // player.
    std::ranges::sort(warnings);
    if (!throws) {
      EXPECT_EQ(warnings,
                (std::vector<std::string>{"search: distinct_maps failed", "search: list_sources failed",
                                          "search: matches_missing_game_mode_count failed",
                                          "search: player_name lookup failed for 77", "search: query failed",
                                          "search: search_ships failed", "search: ship_name lookup failed for 300"}));
    } else {
      EXPECT_EQ(warnings.size(), 6U);
    }
  }
}

}  // namespace
}  // namespace quillhaven::ui::search::search_tab
