#include "quillhaven/ui/player_tracker/clans.hpp"

#include "../../support/drawn_text.hpp"
#include "../../support/headless_imgui.hpp"
#include "../../support/locale_scope.hpp"
#include "../../support/run_program.hpp"
#include "krev_core/logging.hpp"
#include "krev_core/temp_dir.hpp"
#include "qh_test_log/capture.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/ui/player_tracker/player_menu.hpp"
#include "quillhaven_config/db/database.hpp"
#include "quillhaven_config/query/render.hpp"
#include "quillhaven_i18n/translations.hpp"
#include "quillhaven_viewmodel/tracker_views/history.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

namespace quillhaven::ui::player_tracker {
namespace {

using F = ClanSortedBy::Field;
using quillhaven_viewmodel::player_tracker::clans::ClanMember;

TEST(ClanHeaderClick, TheSortedColumnFlipsAndAnotherStartsWithItsFirstChoice) {
  struct Step {
    int column;
    ClanSortedBy after;
  };
  // From Members descending: Clan starts ascending, flips on a second click; every other column starts
  // descending; the last column sorts nothing.
  const Step steps[] = {
      {0, {F::Clan, SortOrder::Asc}},
      {0, {F::Clan, SortOrder::Desc}},
      {4, {F::Sightings, SortOrder::Desc}},
      {4, {F::Sightings, SortOrder::Asc}},
      {3, {F::MatchesInRange, SortOrder::Desc}},
      {5, {F::LastSeen, SortOrder::Desc}},
      {2, {F::Matches, SortOrder::Desc}},
      {1, {F::Members, SortOrder::Desc}},
      {6, {F::Members, SortOrder::Desc}},
      {-1, {F::Members, SortOrder::Desc}},
  };
  ClanSortedBy sort{F::Members, SortOrder::Desc};
  for (const auto& step : steps) {
    sort = clan_header_click(sort, step.column);
    EXPECT_EQ(sort, step.after) << "column " << step.column;
  }
}

TEST(ClanRowTop, RowsBelowOpenRowsMoveByTheOpenShareOfTheirMembers) {
  const std::map<std::uint64_t, float> heights{{0, 100.0F}, {2, 50.0F}};
  EXPECT_EQ(clan_row_top(3, {{0, 1.0F}, {2, 1.0F}}, heights), 240.0F);
  EXPECT_EQ(clan_row_top(3, {{0, 0.5F}, {2, 1.0F}}, heights), 190.0F);
  EXPECT_EQ(clan_row_top(2, {{0, 1.0F}, {2, 1.0F}}, heights), 160.0F) << "a row's own members lie below its top";
  EXPECT_EQ(clan_row_top(3, {{1, 1.0F}}, heights), 90.0F) << "an open row not measured yet adds nothing";
  EXPECT_EQ(clan_row_top(0, {{0, 1.0F}}, heights), 0.0F);
}

TrackedPlayer player(std::string name, std::string clan, std::vector<std::pair<std::int64_t, std::int64_t>> battles) {
  TrackedPlayer p;
  p.last_name = std::move(name);
  p.clan = std::move(clan);
  for (const auto& [arena, at] : battles) {
    p.arena_ids.push_back(arena);
    p.timestamps.push_back(Instant{at, 0});
  }
  return p;
}

std::vector<std::pair<std::string, std::uint64_t>> tags_and_matches(const PlayerTracker& tracker) {
  std::vector<std::pair<std::string, std::uint64_t>> out;
  if (!tracker.clan_view || !tracker.clan_view->rows) return out;
  for (const auto& row : *tracker.clan_view->rows) out.emplace_back(row.clan, row.matches);
  return out;
}
using Tags = std::vector<std::pair<std::string, std::uint64_t>>;

// An index made with the sqlite3 shell: account 1234 sails as [OLD] in battles 1 and 2 and as [NEW] in
// battle 3, so NEW is its latest clan and the first two battles are corrections.
class ClanIndex : public ::testing::Test {
 protected:
  void SetUp() override {
    pool = quillhaven_config::db::open_database_and_migrate(path).value();
    const std::string script = R"sql(
      BEGIN;
      INSERT INTO index_source VALUES (1, 'Live replays', 'live', '/live', 0);
      INSERT INTO indexed_match (arena_id, timestamp, map, game_mode, game_type, match_group, game_mode_id)
        VALUES (1, 1000, 'm', 'Domination', 'RandomBattle', 'pvp', 7), (2, 2000, 'm', 'Domination', 'RandomBattle',
        'pvp', 7), (3, 3000, 'm', 'Domination', 'RandomBattle', 'pvp', 7);
      INSERT INTO replay_record (arena_id, source_id, replay_path, file_mtime, outcome, self_account_id,
        self_ship_id, results_available, indexed_at)
        SELECT arena_id, 1, '/live/' || arena_id, timestamp, 'win', 10, 500, 1, 1 FROM indexed_match;
      INSERT INTO indexed_vehicle (arena_id, account_id, player_name, clan, ship_id, ship_index, ship_name, nation,
        species, tier, relation, is_test_ship)
        SELECT arena_id, 1234, 'Alice', CASE WHEN arena_id = 3 THEN 'NEW' ELSE 'OLD' END, 900, 'E', 'Enemy', 'usa',
          'Destroyer', 8, 'enemy', 0 FROM indexed_match;
      COMMIT;
    )sql";
    sql(script);
    auto& players = tracker.tracked_players;
    players[1234] = player("Alice", "STALE", {{1, 1000}, {2, 2000}, {3, 3000}});
    players[77] = player("Solo", "SOLO", {{9, 500}});
    tracker.filter_time_period = TimePeriod::AllTime;
    runtime = quillhaven_config::tables::Runtime::multi_thread(1);
  }
  void sql(const std::string& script) {
    const auto result = qh_test::run_program("/usr/bin/sqlite3", {path.string(), script}, {});
    ASSERT_EQ(result.exit_code, 0) << result.err;
  }

  ClanRefreshInputs inputs(std::chrono::seconds after = {}) {
    return {runtime, pool, generation, Instant{10'000, 0}, start + after, {}};
  }
  // One frame's refresh, then the read it started (if any) finished and taken by a second one.
  void refresh_and_settle(std::chrono::seconds after = {}) {
    refresh_clan_breakdown(tracker, inputs(after));
    if (auto& pending = clan_view_of(tracker).pending_read) pending->wait();
    refresh_clan_breakdown(tracker, inputs(after));
  }

  krev_core::TempDir dir;
  std::filesystem::path path = dir.path() / "quillhaven.db";
  std::optional<quillhaven_config::db::DbPool> pool;
  std::shared_ptr<quillhaven_config::tables::Runtime> runtime;
  std::uint64_t generation = 1;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  PlayerTracker tracker;
};

TEST_F(ClanIndex, TheIndexAttributesEachBattleToTheClanOfThatBattle) {
  refresh_and_settle();
  EXPECT_EQ(tags_and_matches(tracker), (Tags{{"OLD", 2}, {"NEW", 1}, {"SOLO", 1}}));
  // With the period "All Time" every counted time is in range.
  const auto& rows = *tracker.clan_view->rows;
  EXPECT_EQ(rows[0].matches_in_range, 2U);
  EXPECT_EQ(rows[0].members, (std::vector<ClanMember>{{1234, 2}}));

  // Without a pool the rows come from the tracked players' own clans at once.
  PlayerTracker alone;
  alone.tracked_players = tracker.tracked_players;
  refresh_clan_breakdown(alone, {nullptr, std::nullopt, 1, Instant{10'000, 0}, start, {}});
  EXPECT_EQ(tags_and_matches(alone), (Tags{{"STALE", 3}, {"SOLO", 1}}));
}

TEST_F(ClanIndex, TheFrameNeverWaitsForTheIndexWhileItHoldsTheTracker) {
  // The save holds the database while it waits for the tracker's lock.
  std::optional<quillhaven_config::db::PooledConnection> held(pool->acquire().value());
  refresh_clan_breakdown(tracker, inputs());
  EXPECT_FALSE(tracker.clan_view->rows) << "no rows until the read arrives, rather than a wait";
  ASSERT_TRUE(tracker.clan_view->pending_read);
  refresh_clan_breakdown(tracker, inputs());
  EXPECT_FALSE(tracker.clan_view->rows);

  held.reset();
  tracker.clan_view->pending_read->wait();
  refresh_clan_breakdown(tracker, inputs());
  EXPECT_EQ(tags_and_matches(tracker), (Tags{{"OLD", 2}, {"NEW", 1}, {"SOLO", 1}}));
  EXPECT_FALSE(tracker.clan_view->pending_read);
}

TEST_F(ClanIndex, AnIndexWriteIsReadAfterFiveSecondsAndATrackerChangeAtOnce) {
  refresh_and_settle();
  const auto read_at = tracker.clan_view->breakdown->read_at;
  // A write moves battle 2 to NEW; the old breakdown and rows stay for 5 seconds.
  sql("UPDATE indexed_vehicle SET clan = 'NEW' WHERE arena_id = 2;");
  ++generation;
  refresh_clan_breakdown(tracker, inputs(std::chrono::seconds(4)));
  EXPECT_FALSE(tracker.clan_view->pending_read);
  EXPECT_EQ(tracker.clan_view->breakdown->index_generation, 1U) << "kept under its old generation";
  EXPECT_EQ(tags_and_matches(tracker), (Tags{{"OLD", 2}, {"NEW", 1}, {"SOLO", 1}}));
  refresh_and_settle(std::chrono::seconds(5));
  EXPECT_GT(tracker.clan_view->breakdown->read_at, read_at);
  EXPECT_EQ(tags_and_matches(tracker), (Tags{{"NEW", 2}, {"OLD", 1}, {"SOLO", 1}}));

  // Within the same generation nothing is read again however long it was.
  refresh_clan_breakdown(tracker, inputs(std::chrono::seconds(600)));
  EXPECT_FALSE(tracker.clan_view->pending_read);

  // A tracker change is read at once.
  tracker.tracked_players[55] = player("Mate", "CL", {{4, 4000}});
  tracker.raise_revision();
  refresh_clan_breakdown(tracker, inputs(std::chrono::seconds(5)));
  EXPECT_TRUE(tracker.clan_view->pending_read);
  tracker.clan_view->pending_read->wait();
  refresh_clan_breakdown(tracker, inputs(std::chrono::seconds(5)));
  EXPECT_EQ(tags_and_matches(tracker), (Tags{{"NEW", 2}, {"CL", 1}, {"OLD", 1}, {"SOLO", 1}}));
}

TEST_F(ClanIndex, RowsFollowThePeriodTheMinuteAndTheDivisionSetting) {
  refresh_and_settle();

  // Solo met only in division: gone while division mates are hidden, back when shown.
  tracker.tracked_players[77].division_encounters.record_encounter(9, Instant{500, 0});
  tracker.raise_revision();
  refresh_and_settle();
  EXPECT_EQ(tags_and_matches(tracker), (Tags{{"OLD", 2}, {"NEW", 1}}));
  tracker.show_division_mates = true;
  refresh_clan_breakdown(tracker, inputs());
  EXPECT_EQ(tags_and_matches(tracker), (Tags{{"OLD", 2}, {"NEW", 1}, {"SOLO", 1}}));

  // The cut-off is kept to its minute: the rows of the past hour stay within one minute.
  tracker.filter_time_period = TimePeriod::LastHour;
  refresh_clan_breakdown(tracker, {runtime, pool, generation, Instant{3600 + 2100, 0}, start, {}});
  EXPECT_EQ(tracker.clan_view->rows_key->cutoff, (Instant{2100, 0}));
  const auto& rows = *tracker.clan_view->rows;
  ASSERT_EQ(rows.size(), 3U);
  EXPECT_EQ(rows[0].clan, "OLD");
  EXPECT_EQ(rows[0].matches_in_range, 0U) << "battles at 1000 and 2000 lie before the cut-off";
  EXPECT_EQ(rows[1].clan, "NEW");
  EXPECT_EQ(rows[1].matches_in_range, 1U);
  refresh_clan_breakdown(tracker, {runtime, pool, generation, Instant{3600 + 2159, 5}, start, {}});
  EXPECT_EQ(tracker.clan_view->rows_key->cutoff, (Instant{2100, 0}));
  refresh_clan_breakdown(tracker, {runtime, pool, generation, Instant{3600 + 2160, 0}, start, {}});
  EXPECT_EQ(tracker.clan_view->rows_key->cutoff, (Instant{2160, 0}));
  refresh_clan_breakdown(tracker, {runtime, pool, generation, Instant{3600 - 61, 0}, start, {}});
  EXPECT_EQ(tracker.clan_view->rows_key->cutoff, (Instant{-120, 0})) << "before the epoch it moves back too";
  // A minute start outside the representable range leaves the exact cut-off.
  const Instant earliest{krev_core::MIN_INSTANT_SECONDS + 3600, 0};
  refresh_clan_breakdown(tracker, {runtime, pool, generation, earliest, start, {}});
  EXPECT_EQ(tracker.clan_view->rows_key->cutoff, (Instant{krev_core::MIN_INSTANT_SECONDS, 0}));
}

TEST_F(ClanIndex, AFailedReadIsLoggedAndTheOtherReadStillCounts) {
  qh_test::LogCapture log({"quillhaven::ui::player_tracker"});
  // The corrections need the battles' times; the latest clans do not.
  sql("DROP TABLE indexed_match;");
  refresh_and_settle();
  const auto logged = log.events();
  ASSERT_EQ(logged.size(), 1U);
  EXPECT_EQ(logged[0].level, spdlog::level::warn);
  EXPECT_TRUE(logged[0].message.starts_with("clan breakdown: clan_history_corrections failed: ")) << logged[0].message;
  EXPECT_EQ(tags_and_matches(tracker), (Tags{{"NEW", 3}, {"SOLO", 1}})) << "every battle under the latest clan";
}

// The sub-tab drawn headless in a wide window, without a database: the rows come from the tracked players.
struct ClansTab {
  qh_test::HeadlessImGui gui{1400.0F, 600.0F};
  std::unique_ptr<state::tab_state::TabState> state =
      state::tab_state::TabState::create([] { return std::make_shared<state::tab_state::HullforgeClient>(); });

  ClansTab() {
    auto& tracker = state->player_tracker->value;
    tracker.tracked_players[1234] = player("Alice", "NAVY", {{1, 1000}, {2, 2000}});
    tracker.tracked_players[77] = player("Solo", "SOLO", {{9, 500}});
    tracker.filter_time_period = TimePeriod::AllTime;
  }
  std::function<void()> draw() {
    return [this] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
      ImGui::Begin("clans", nullptr, ImGuiWindowFlags_NoDecoration);
      show_clans_tab(*state);
      ImGui::End();
    };
  }
  ImVec2 at(std::string_view text) {
    const auto found = qh_test::drawn_text_centre(text);
    EXPECT_TRUE(found) << text;
    return found.value_or(ImVec2(-100, -100));
  }
  // Left of a drawn text by `gap` points from its first letter.
  ImVec2 left_of(std::string_view text, float gap) {
    const ImVec2 centre = at(text);
    return ImVec2(centre.x - ImGui::CalcTextSize(std::string(text).c_str()).x / 2.0F - gap, centre.y);
  }
  PlayerTracker& tracker() { return state->player_tracker->value; }
};

TEST(ClansSubTab, HeadersSortArrowsExpandAndFindButtonsHandOverToTheSearchTab) {
  namespace q = quillhaven_config::query;
  ClansTab tab;
  tab.gui.frame(tab.draw());
  ASSERT_TRUE(tab.tracker().clan_view && tab.tracker().clan_view->rows);
  EXPECT_FALSE(tab.state->focus_search_tab);

  tab.gui.click(tab.draw(), tab.at(quillhaven_i18n::text("ui.player_tracker.column.sightings")));
  EXPECT_EQ(tab.tracker().clan_sort_order, (ClanSortedBy{F::Sightings, SortOrder::Desc}));

  // The arrow left of the tag expands the row; its member's button asks for that player's matches.
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  tab.gui.click(tab.draw(), tab.left_of("NAVY", spacing + 5.0F));
  EXPECT_EQ(tab.tracker().expanded_clans, std::set<std::string>{"NAVY"});
  // The members show as the row opens, over the opening's frames.
  for (int frame = 0; frame < 10; ++frame) tab.gui.frame(tab.draw());
  tab.gui.click(tab.draw(), tab.left_of("Alice", spacing + 3.0F));
  EXPECT_EQ(tab.state->pending_search_request, q::to_text(player_matches_query(1234)));
  EXPECT_TRUE(tab.state->focus_search_tab);

  // The last column's button asks for the tag as free text.
  tab.state->pending_search_request.reset();
  tab.state->focus_search_tab = false;
  ImGuiTable* table = nullptr;
  for (int i = 0; i < GImGui->Tables.GetMapSize(); ++i) {
    if (ImGuiTable* t = GImGui->Tables.TryGetMapData(i); t != nullptr && t->ColumnsCount == 7) table = t;
  }
  ASSERT_NE(table, nullptr);
  const ImVec2 solo = tab.at("SOLO");
  tab.gui.click(tab.draw(), ImVec2(table->Columns[6].MinX + 10.0F, solo.y));
  EXPECT_EQ(tab.state->pending_search_request, q::to_text(free_text_query("SOLO")));
  EXPECT_TRUE(tab.state->focus_search_tab);

  // The clan column is wider while a row is open, and gets its narrower width back when none is.
  EXPECT_EQ(table->Columns[0].WidthRequest, 320.0F);
  tab.gui.click(tab.draw(), tab.left_of("NAVY", spacing + 5.0F));
  EXPECT_TRUE(tab.tracker().expanded_clans.empty());
  tab.gui.frame(tab.draw());
  EXPECT_EQ(table->Columns[0].WidthRequest, 110.0F);
}

// The clans were last met decades ago, an age with every unit: "Last Encountered" gives it room in each language.
TEST(ClansSubTab, TheLastEncounteredColumnFitsItsAgesInEveryLanguage) {
  for (const char* locale : {"en", "de", "ru"}) {
    qh_test::LocaleScope language(locale);
    ClansTab tab;
    tab.gui.frame(tab.draw());
    tab.gui.frame(tab.draw());
    ImGuiTable* table = nullptr;
    for (int i = 0; i < GImGui->Tables.GetMapSize(); ++i) {
      if (ImGuiTable* t = GImGui->Tables.TryGetMapData(i); t != nullptr && t->ColumnsCount == 7) table = t;
    }
    ASSERT_NE(table, nullptr);
    const std::string age =
        quillhaven_viewmodel::player_tracker::history::format_encounter_age(Instant{2000, 0}, Instant::now());
    float width = 0.0F;
    tab.gui.frame([&] { width = ImGui::CalcTextSize(age.c_str()).x; });
    EXPECT_GE(table->Columns[5].WorkMaxX - table->Columns[5].WorkMinX, width) << locale << ": " << age << " is cut";
  }
}

}  // namespace
}  // namespace quillhaven::ui::player_tracker
