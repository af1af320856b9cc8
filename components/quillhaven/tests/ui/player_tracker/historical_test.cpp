/*
 * Checks how tracked players become the Historical table, from the plain functions behind it up to
 * the drawn tab. The first tests give hand-made players and a fixed time to the functions that
 * pick, order, fill and place rows. The table tests draw in a headless ImGui, read positions back
 * from ImGui's own table and aim clicks with them, so a layout frame has to come before a click.
 * The tab tests use a whole TabState: a frame starts an index job on the runtime, the test waits
 * for it, and a later frame applies the result to the tracker.
 */
#include "quillhaven/ui/player_tracker/historical.hpp"

#include "../../support/headless_imgui.hpp"
#include "../../support/locale_scope.hpp"
#include "../../support/reachable.hpp"
#include "krev_core/temp_dir.hpp"
#include "krev_core/time_zone.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/ui/player_tracker/refresh.hpp"
#include "quillhaven_config/db/database.hpp"
#include "quillhaven_config/query/render.hpp"
#include "quillhaven_config/tables/blocking.hpp"
#include "quillhaven_i18n/translations.hpp"
#include "quillhaven_viewmodel/search_queries/fixed_queries.hpp"
#include "quillhaven_viewmodel/tracker_views/history.hpp"
#include "quillhaven_viewmodel/tracker_views/player_order.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <mutex>
#include <vector>

namespace quillhaven::ui::player_tracker {
namespace {

namespace vm = quillhaven_viewmodel::player_tracker;
using Field = SortedBy::Field;

// 2023-11-14 22:13:20 UTC. With the present fixed, ages and period cut-offs come out the same on
// each run.
constexpr Instant kNow{1'700'000'000, 0};

// Ages are listed latest first but stored oldest first, so timestamps.back() is the latest
// encounter: {10, 60} becomes kNow - 60, kNow - 10. The arena id is the same number as the time,
// which keeps a player's battles distinct as long as the ages differ.
TrackedPlayer met(std::string name, std::vector<std::int64_t> seconds_ago, std::string clan = "") {
  TrackedPlayer p;
  p.last_name = std::move(name);
  p.clan = std::move(clan);
  for (auto it = seconds_ago.rbegin(); it != seconds_ago.rend(); ++it) {
    p.timestamps.push_back({kNow.seconds - *it, 0});
    p.arena_ids.push_back(static_cast<vm::ArenaId>(kNow.seconds - *it));
  }
  return p;
}

struct Detail {
  PlayerTracker tracker;
  RowValues heights;
  TrackerRowRequests requests;
  // The rows are handed in rather than taken from historical_rows, so a test can also name an
  // account that is not tracked or an index past the end.
  std::optional<PlayerDetail> at(std::vector<AccountId> rows, std::uint64_t row) {
    HistoricalTable table{
        tracker, vm::period_cutoff(tracker.filter_time_period, kNow), std::move(rows), heights, {}, kNow, requests,
        true};
    return build_player_detail(table, row);
  }
};

TEST(BuildPlayerDetail, FillsTheCellsFromTheCountedEncounters) {
  Detail d;
  d.tracker.filter_time_period = vm::TimePeriod::LastHour;
  TrackedPlayer bo = met("Bo", {10, 60, 120, 7200, 9000}, "SEA");
  // The aliases are expected without the current name and in sorted order: Cy, Bo, Al with "Bo" as
  // last_name leaves Al, Cy.
  bo.names = {"Cy", "Bo", "Al"};
  bo.notes = "n";
  // The two latest battles were shared in division.
  bo.division_encounters.timestamps = {bo.timestamps[3], bo.timestamps[4]};
  // Stored oldest first, the five ages are 9000, 7200, 120, 60, 10, so indexes 3 and 4 are the
  // battles 60 and 10 seconds ago. Times and arena ids are parallel lists and are filled together.
  bo.division_encounters.arena_ids = {bo.arena_ids[3], bo.arena_ids[4]};
  d.tracker.tracked_players[3] = bo;

  auto detail = d.at({3}, 0);
  ASSERT_TRUE(detail);
  EXPECT_EQ(detail->aliases, (std::vector<std::string>{"Al", "Cy"}));
  EXPECT_EQ(detail->clan, "SEA");
  EXPECT_EQ(detail->name, "Bo");
  EXPECT_EQ(detail->notes, "n");
  EXPECT_EQ(detail->account_id, 3);
  // Without the two division battles 9000, 7200 and 120 remain, which makes three in total; of
  // these 120 alone lies within the last 3600 seconds.
  EXPECT_EQ(detail->total_encounters, 3u);
  EXPECT_EQ(detail->encounters_in_range, 1u);
  // The latest counted time skips the division battles: two minutes ago.
  EXPECT_EQ(detail->last_encounter_age, "2m");
  EXPECT_EQ(detail->last_encounter_exact, vm::history::format_local_timestamp(bo.timestamps[2]));

  d.tracker.show_division_mates = true;
  detail = d.at({3}, 0);
  // Division battles count now: all five in total, and 120, 60 and 10 within the hour. The latest
  // is ten seconds old and its age is expected as "0s", not "10s".
  EXPECT_EQ(detail->total_encounters, 5u);
  EXPECT_EQ(detail->encounters_in_range, 3u);
  EXPECT_EQ(detail->last_encounter_age, "0s");

  // Nothing counted at all: empty texts.
  d.tracker.show_division_mates = false;
  // A player with no encounters still gets a detail, since the account is tracked; an empty
  // optional is kept for a bad row or an unknown account.
  d.tracker.tracked_players[4] = met("Never", {});
  detail = d.at({4}, 0);
  ASSERT_TRUE(detail);
  EXPECT_EQ(detail->last_encounter_age, "");
  EXPECT_EQ(detail->last_encounter_exact, "");
  EXPECT_EQ(detail->total_encounters, 0u);

  EXPECT_FALSE(d.at({3}, 1)) << "past the rows";
  EXPECT_FALSE(d.at({99}, 0)) << "no longer tracked";
}

TEST(HistoricalRows, DivisionOnlyPlayersAndTheOrderOfLastEncounters) {
  PlayerTracker tracker;
  tracker.filter_time_period = vm::TimePeriod::AllTime;
  tracker.sort_order = {Field::LastEncountered, vm::SortOrder::Asc};
  tracker.tracked_players[1] = met("recent", {10});
  tracker.tracked_players[2] = met("old", {5000});
  TrackedPlayer mate = met("mate", {100});
  // All of this player's encounters are division ones, so nothing is left to count and the row
  // disappears until division mates are shown.
  mate.division_encounters.timestamps = mate.timestamps;
  tracker.tracked_players[3] = mate;
  EXPECT_EQ(historical_rows(tracker, kNow), (std::vector<AccountId>{2, 1}));
  tracker.show_division_mates = true;
  // Ascending goes by the time itself, so the longest ago comes first: 5000, then 100, then 10
  // seconds.
  EXPECT_EQ(historical_rows(tracker, kNow), (std::vector<AccountId>{2, 3, 1}));
}

TEST(HistoricalHeader, ClickingSortsAscendingThenFlips) {
  // Starting from a descending sort on another column shows that the direction is not carried
  // over: a newly chosen field begins ascending, and a second click on the same field turns it
  // round.
  SortedBy order{Field::Clan, vm::SortOrder::Desc};
  click_historical_header(order, Field::Name);
  EXPECT_EQ(order, (SortedBy{Field::Name, vm::SortOrder::Asc}));
  click_historical_header(order, Field::Name);
  EXPECT_EQ(order, (SortedBy{Field::Name, vm::SortOrder::Desc}));
  click_historical_header(order, Field::Name);
  EXPECT_EQ(order, (SortedBy{Field::Name, vm::SortOrder::Asc}));
  click_historical_header(order, Field::TimesEncounteredInTimeRange);
  EXPECT_EQ(order, (SortedBy{Field::TimesEncounteredInTimeRange, vm::SortOrder::Asc}));
  // Indexed by column. The sixth column has no field to sort by, so callers have to handle
  // nullopt.
  const std::optional<Field> fields[] = {
      Field::Clan, Field::Name, Field::TimesEncountered, Field::TimesEncounteredInTimeRange, Field::LastEncountered,
      std::nullopt};
  for (std::size_t c = 0; c < 6; ++c) EXPECT_EQ(historical_sort_field(c), fields[c]) << c;
}

TEST(HistoricalRowTops, OpenRowsPushTheRowsBelowByTheirOpenedPart) {
  // Both maps are keyed by row index. Row 9 has a height but no openness, and row 7 an openness
  // but no height; neither adds anything to the rows below.
  const RowValues openness{{2, 0.5F}, {5, 1.0F}, {7, 0.25F}};
  const RowValues heights{{2, 100.0F}, {5, 40.0F}, {9, 500.0F}};  // 7 not measured yet
  struct Case {
    std::uint64_t row;
    float top;
  };
  // A closed row is 30 high, and an open one adds openness * height. Row 3 starts at 3 * 30 + 0.5
  // * 100 = 140, row 6 at 180 + 50 + 40 = 270, and row 20 at 600 + 90 = 690.
  const Case cases[] = {{0, 0.0F}, {2, 60.0F}, {3, 140.0F}, {5, 200.0F}, {6, 270.0F}, {8, 330.0F}, {20, 690.0F}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(historical_row_top(openness, heights, c.row), c.top) << c.row;
  // The row under a height is the one whose band and details hold it.
  for (std::uint64_t row = 0; row < 20; ++row) {
    // A row owns its top edge but not its bottom one, which is already the next row's top. The
    // lookup must agree with historical_row_top at both ends, or a click near a border would reach
    // the neighbour.
    const float top = historical_row_top(openness, heights, row);
    const float next = historical_row_top(openness, heights, row + 1);
    EXPECT_EQ(historical_row_at(openness, heights, top, 20), row);
    EXPECT_EQ(historical_row_at(openness, heights, next - 0.01F, 20), row);
  }
  // Below the last row the answer is the row count, one past the last valid index, so it must be
  // checked before it is used to pick a row.
  EXPECT_EQ(historical_row_at(openness, heights, 1e6F, 20), 20u);
  // With no open rows this is plain division: 95 / 30 gives row 3.
  EXPECT_EQ(historical_row_at({}, {}, 95.0F, 20), 3u);
}

// From a name column's left edge to a point inside the account id: cell padding, arrow, name, two gaps.
float id_offset(qh_test::HeadlessImGui& gui, std::string_view name) {
  float width = 0.0F;
  // Text can be measured only while a font is current, so this runs a frame of its own. That frame
  // does not draw the table, and positions read earlier stay as they were.
  gui.frame([&] { width = ImGui::CalcTextSize(name.data(), name.data() + name.size()).x; });
  return 4.0F + 10.0F + 8.0F + width + 8.0F + 3.0F;
}

// The drawn table, found after a frame.
struct TableGui {
  qh_test::HeadlessImGui gui{1280.0F, 800.0F};
  PlayerTracker tracker;
  TrackerRowRequests requests;
  HistoricalTableOutput output;
  ImRect outer;
  std::array<float, kHistoricalColumns> column_left{};
  std::array<float, kHistoricalColumns> column_work{};  // the width a cell's content gets
  float header_height = 0.0F;

  // The returned function holds this, so the TableGui must stay in place while it is in use. Each
  // drawn frame refreshes the positions below, and clicks are aimed with those of the frame
  // before.
  std::function<void()> draw() {
    return [this] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(1280, 800));
      ImGui::Begin("tracker", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
      output = show_historical_table(tracker, kNow, true, requests, true);
      // The id is hashed with the current window's id stack, so the lookup has to happen between
      // Begin and End of the window that drew the table.
      if (ImGuiTable* table = ImGui::TableFindByID(ImGui::GetID("player_tracker_historical"))) {
        outer = table->OuterRect;
        for (std::size_t c = 0; c < kHistoricalColumns; ++c) {
          column_left[c] = table->Columns[c].MinX;
          column_work[c] = table->Columns[c].WorkMaxX - table->Columns[c].WorkMinX;
        }
        // The header is the table's first row, so this height is the distance from the table's top
        // edge to row 0.
        header_height = table->LastFirstRowHeight;
      }
      ImGui::End();
    };
  }
  void frames(int n) {
    // The mouse is kept outside the display, so these frames hover and click nothing.
    for (int i = 0; i < n; ++i) gui.frame(draw(), ImVec2(-100, -100));
  }
  // A click `dy` below the top of `row` in column `column`.
  void click_row(std::uint64_t row, std::size_t column, float dx, float dy) {
    // The target comes from the same function the table is checked against, using fully open rows
    // and their measured heights. Rows still opening would sit elsewhere, so let them settle with
    // frames() first.
    const float top = outer.Min.y + header_height + historical_row_top(openness(), tracker.historical_row_heights, row);
    // Cleared before the click, so that what is found afterwards was asked for by this click and
    // not an earlier one.
    requests = {};
    // Three frames with the mouse in one place: hover, press, release. ImGui's buttons normally
    // act on the release, and need the press to have begun on them.
    gui.frame(draw(), ImVec2(column_left[column] + dx, top + dy), false);
    gui.frame(draw(), ImVec2(column_left[column] + dx, top + dy), true);
    gui.frame(draw(), ImVec2(column_left[column] + dx, top + dy), false);
  }
  // Keyed by row index as the measured heights are, not by account. The rows are looked up anew on
  // each call because the sort order decides which index an account has.
  RowValues openness() {
    // Settled rows are fully open.
    RowValues out;
    const auto rows = historical_rows(tracker, kNow);
    for (std::size_t r = 0; r < rows.size(); ++r) {
      if (tracker.expanded_players.contains(rows[r])) out[r] = 1.0F;
    }
    return out;
  }
};

TEST(HistoricalTableFrame, RowsSitWhereTheirTopsSayWithAnExpandedRowAbove) {
  TableGui t;
  t.tracker.filter_time_period = vm::TimePeriod::AllTime;
  t.tracker.sort_order = {Field::Name, vm::SortOrder::Asc};
  // Sorted by name, P1 to P8 put account a in row a - 1. A click on row r must therefore answer
  // with account r + 1, which makes an offset error visible at once.
  for (AccountId a = 1; a <= 8; ++a) t.tracker.tracked_players[a] = met("P" + std::to_string(a), {a * 10});
  t.tracker.tracked_players[2].notes = "long notes";
  t.frames(2);
  ASSERT_GT(t.header_height, 0.0F);

  // The arrow of the second row opens it; its details take their measured height once open.
  t.click_row(1, 1, 8.0F, 15.0F);
  EXPECT_EQ(t.tracker.expanded_players, (std::set<AccountId>{2}));
  // Twelve frames give the row time to open in full and be measured, which openness() takes for
  // granted in the clicks below.
  t.frames(12);
  // Two kinds of key meet here: expanded_players holds account 2, while the heights hold its row,
  // 1.
  ASSERT_TRUE(t.tracker.historical_row_heights.contains(1));
  EXPECT_GT(t.tracker.historical_row_heights.at(1), 60.0F);

  // Find matches in the rows below the open one lands on the right player.
  for (std::uint64_t row : {0u, 2u, 5u, 7u}) {
    // Row 0 lies above the open row and 2, 5 and 7 below it. If the details' height were left out
    // of the sum, the later clicks would miss their rows.
    t.click_row(row, 5, 12.0F, 15.0F);
    EXPECT_EQ(t.requests.find_matches, static_cast<AccountId>(row + 1)) << row;
  }
  // The account id copies.
  t.click_row(0, 1, id_offset(t.gui, "P1"), 15.0F);
  EXPECT_EQ(t.requests.copied, "1");
  t.click_row(3, 1, id_offset(t.gui, "P4"), 15.0F);
  EXPECT_EQ(t.requests.copied, "4");
}

TEST(HistoricalTableFrame, HeaderClicksSortAndTheOptionsWriteTheTracker) {
  TableGui t;
  t.tracker.filter_time_period = vm::TimePeriod::AllTime;
  t.tracker.sort_order = {Field::Clan, vm::SortOrder::Asc};
  t.tracker.tracked_players[1] = met("b", {10}, "X");
  t.tracker.tracked_players[2] = met("a", {10, 20}, "Y");
  t.frames(2);
  // Eight pixels below the table's top edge is inside the header row.
  const float header_y = t.outer.Min.y + 8.0F;
  const auto click = [&](ImVec2 at) { t.gui.click(t.draw(), at); };
  click(ImVec2(t.column_left[1] + 10.0F, header_y));
  EXPECT_EQ(t.tracker.sort_order, (SortedBy{Field::Name, vm::SortOrder::Asc}));
  // output is overwritten by each drawn frame, so this reads the last frame of the click.
  EXPECT_TRUE(t.output.header_clicked);
  click(ImVec2(t.column_left[1] + 10.0F, header_y));
  EXPECT_EQ(t.tracker.sort_order, (SortedBy{Field::Name, vm::SortOrder::Desc}));
  click(ImVec2(t.column_left[3] + 10.0F, header_y));
  EXPECT_EQ(t.tracker.sort_order, (SortedBy{Field::TimesEncounteredInTimeRange, vm::SortOrder::Asc}));
  // Account 1 has one encounter and account 2 has two, so ascending gives 1, 2; by name ascending,
  // "a" would have put account 2 first.
  EXPECT_EQ(historical_rows(t.tracker, kNow), (std::vector<AccountId>{1, 2}));
  // The empty last header does nothing.
  click(ImVec2(t.column_left[5] + 10.0F, header_y));
  EXPECT_EQ(t.tracker.sort_order, (SortedBy{Field::TimesEncounteredInTimeRange, vm::SortOrder::Asc}));
}

// "Last Encountered" gives its ages and its header room in the language shown, however the width was left.
TEST(HistoricalTableFrame, TheLastEncounteredColumnFitsItsAgesAndHeaderInEveryLanguage) {
  // Months and days are calendar units, so the split of the age can depend on the zone; UTC makes
  // it the same on each machine.
  krev_core::ScopedTimeZone zone(krev_core::TimeZone::utc());
  for (const char* locale : {"en", "de", "ru", "fr"}) {
    // Set before the table is built and first drawn, so its column is sized with this language's
    // texts.
    qh_test::LocaleScope language(locale);
    TableGui t;
    t.tracker.filter_time_period = vm::TimePeriod::AllTime;
    t.tracker.sort_order = {Field::LastEncountered, vm::SortOrder::Desc};
    // 2021-11-14 22:14:20 to 2023-11-14 22:13:20 in UTC: "1y 11mo 30d 23h 59m", every unit.
    t.tracker.tracked_players[1] = met("far", {63'071'940});
    t.frames(2);
    float age = 0.0F, header = 0.0F;
    // Both texts are measured inside a frame, where the font is current. The table is not drawn in
    // it, so column_work still holds the widths of the second frame above.
    t.gui.frame([&] {
      const std::string value = vm::history::format_encounter_age(t.tracker.tracked_players[1].timestamps.back(), kNow);
      age = ImGui::CalcTextSize(value.c_str()).x;
      header =
          ImGui::CalcTextSize(column_header_label("ui.player_tracker.column.last_encountered", true, true).c_str()).x;
    });
    const float work = t.column_work[4];
    EXPECT_GE(work, age) << locale << ": the age is cut";
    EXPECT_GE(work, header) << locale << ": the header is cut";
  }
}

// The options above the table wrap: each is drawn whole inside the tab, at the window's least width too.
TEST(HistoricalTableFrame, TheOptionsKeepEveryEntryInReachAtEachWidth) {
  // The entries looked for are the English texts, so the locale has to be fixed. "All Time" is
  // found because it is the chosen period.
  quillhaven_i18n::set_current_locale("en");
  qh_test::HeadlessImGui gui{1700.0F, 800.0F};
  PlayerTracker tracker;
  tracker.filter_time_period = vm::TimePeriod::AllTime;
  tracker.tracked_players[1] = met("b", {10}, "X");
  TrackerRowRequests requests;
  const std::vector<std::string> entries{"Clear Stats", "All Time", "Show division mates", "Player Filter",
                                         "Populate Data From Replays"};
  for (const float width : qh_test::kToolbarWidths) {
    SCOPED_TRACE(width);
    const auto draw =
        qh_test::in_window_sized(width, 600, [&] { (void)show_historical_table(tracker, kNow, true, requests, true); });
    // The context is kept from one width to the next, so the first frame takes up the new width
    // and the second is the one examined.
    gui.frame(draw);
    gui.frame(draw);
    const float lowest =
        qh_test::expect_drawn_within(entries, ImVec2(0, 0), ImVec2(qh_test::content_right(width), 600));
    if (width >= 1600.0F) {
      // Less than two frame heights down means that no entry was wrapped to a second line.
      EXPECT_LT(lowest, 2 * ImGui::GetFrameHeight()) << "one line in a wide window";
    }
  }
}

TEST(HistoricalTab, RequestsAreCarriedOutAfterTheLock) {
  auto state = state::tab_state::TabState::create([] { return std::make_shared<state::tab_state::HullforgeClient>(); });
  {
    std::unique_lock lock(state->player_tracker->lock);
    auto& tracker = state->player_tracker->value;
    tracker.filter_time_period = vm::TimePeriod::AllTime;
    TrackedPlayer p = met("Bo", {10});
    // A negative id shows that the sign survives in the query text, the toast and the clipboard.
    tracker.tracked_players[-42] = p;
  }
  qh_test::HeadlessImGui gui;
  ImRect outer;
  std::array<float, kHistoricalColumns> left{};
  float header = 0.0F;
  // The whole tab is drawn here, not the bare table, so the clicks also pass through the code that
  // carries out the table's requests on the state.
  const auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1280, 800));
    ImGui::Begin("tracker", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
    show_historical_tab(*state);
    if (ImGuiTable* table = ImGui::TableFindByID(ImGui::GetID("player_tracker_historical"))) {
      outer = table->OuterRect;
      for (std::size_t c = 0; c < kHistoricalColumns; ++c) left[c] = table->Columns[c].MinX;
      header = table->LastFirstRowHeight;
    }
    ImGui::End();
  };
  gui.frame(draw);
  gui.frame(draw);
  // Without an index there is no division-mate pass.
  EXPECT_FALSE(state->player_tracker->value.division_pass_done);

  gui.click(draw, ImVec2(left[5] + 12.0F, outer.Min.y + header + 15.0F));
  EXPECT_EQ(state->pending_search_request,
            quillhaven_config::query::to_text(quillhaven_viewmodel::search_queries::player_matches(-42)));
  EXPECT_TRUE(state->focus_search_tab);

  gui.click(draw, ImVec2(left[1] + id_offset(gui, "Bo"), outer.Min.y + header + 15.0F));
  std::vector<state::tab_state::Toast> toasts;
  // The list is copied inside with(), so the checks below work on a copy and not on the shared
  // vector.
  state->toasts->with([&](std::vector<state::tab_state::Toast>& all) { toasts = all; });
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(toasts[0].text, "Copied HV ID -42");
  EXPECT_EQ(toasts[0].level, state::tab_state::Toast::Level::Success);
  EXPECT_EQ(toasts[0].lifetime_seconds, 3.5F);
  gui.frame([&] { EXPECT_STREQ(ImGui::GetClipboardText(), "-42"); });

  // "Clear Stats" only asks.
  gui.click(draw, ImVec2(20.0F, 14.0F));
  ASSERT_TRUE(state->pending_confirmation);
  EXPECT_TRUE(std::holds_alternative<state::ui_memory::ConfirmationRequest::ClearTrackerStats>(
      state->pending_confirmation->value));
  // The request waits in pending_confirmation; the tracked player stays until something answers
  // it.
  EXPECT_EQ(state->player_tracker->value.tracked_players.size(), 1u);
}

// Battle 102 recorded by account 10 in division 7 with account 30.
constexpr const char* kDivisionBattle =
    "INSERT INTO index_source VALUES (1, 'Live replays', 'live', '/live', 0);"
    "INSERT INTO indexed_match (arena_id, timestamp, map, game_mode, game_type, match_group, game_mode_id) "
    "VALUES (102, 2000, 'm', 'Domination', 'RandomBattle', 'pvp', 7);"
    "INSERT INTO replay_record (arena_id, source_id, replay_path, file_mtime, outcome, self_account_id, "
    "self_ship_id, self_damage, results_available, indexed_at) VALUES (102, 1, '/live/102', 2000, 'win', 10, 100, "
    "1000, 1, 1);"
    "INSERT INTO indexed_vehicle (arena_id, account_id, player_name, clan, ship_id, ship_index, ship_name, nation, "
    "species, tier, relation, division_id, is_test_ship) VALUES "
    "(102, 10, 'Me', 'OWN', 100, 'PJSB', 'Yamato', 'japan', 'Battleship', 10, 'self', 7, 0),"
    "(102, 30, 'Mate', '', 300, 'PBSC', 'Hipper', 'germany', 'Cruiser', 8, 'ally', 7, 0);";

TEST(HistoricalTab, TheDivisionMatePassRunsOnceOnTheRuntimeAndAppliesOnALaterFrame) {
  for (const bool with_mate : {false, true}) {
    // Declared before state and so destroyed after it: the database file's directory outlives the
    // pool that has the file open.
    krev_core::TempDir dir;
    auto state =
        state::tab_state::TabState::create([] { return std::make_shared<state::tab_state::HullforgeClient>(); });
    state->db_pool = quillhaven_config::db::open_database_and_migrate(dir.path() / "quillhaven.db").value();
    if (with_mate) {
      ASSERT_TRUE(state->db_pool->acquire().value()->execute_script(kDivisionBattle));
    }
    state->runtime = quillhaven_config::tables::Runtime::multi_thread(1);
    {
      std::unique_lock lock(state->player_tracker->lock);
      // Arena 102 at time 2000 is the battle in kDivisionBattle, which is how the pass can
      // recognise this encounter as a division one when the rows are present.
      state->player_tracker->value.record_encounter(30, "Mate", 0, "", 102, {2000, 0}, false);
    }
    // Taken after the encounter is recorded, so a later difference comes from the pass alone.
    const std::uint64_t revision = state->player_tracker->value.revision;
    qh_test::HeadlessImGui gui;
    const auto draw = [&] { qh_test::in_plain_window([&] { show_historical_tab(*state); }); };
    gui.frame(draw);
    // The flag is set when the pass starts, not when its result is in; this is what keeps later
    // frames from starting another.
    EXPECT_TRUE(state->player_tracker->value.division_pass_done);
    auto& jobs = tracker_index_jobs_of(*state);
    ASSERT_TRUE(jobs.division_pass.started());
    jobs.division_pass.wait();
    // Nothing is applied until a frame takes the result.
    EXPECT_TRUE(state->player_tracker->value.tracked_players.at(30).division_encounters.timestamps.empty());
    gui.frame(draw);
    const auto& mate = state->player_tracker->value.tracked_players.at(30);
    EXPECT_EQ(mate.division_encounters.timestamps.size(), with_mate ? 1u : 0u);
    // The revision moves by one when a mate was found and stays put when the pass changed nothing,
    // so views built from the tracker are not rebuilt for an empty result.
    EXPECT_EQ(state->player_tracker->value.revision, revision + (with_mate ? 1 : 0));
    // Not again while the flag stays set.
    gui.frame(draw);
    EXPECT_FALSE(jobs.division_pass.started());
    EXPECT_EQ(state->player_tracker->value.revision, revision + (with_mate ? 1 : 0));
    // The runtime goes first, while the pool and the directory its jobs use still exist.
    state->runtime.reset();
  }
}

// Account 10 recorded battle 102; another of the user's accounts recorded a battle with 10 in it, so 10 is
// tracked. The index's recording accounts are read once, on the runtime, and 10 leaves the list.
TEST(HistoricalTab, TheIndexsRecordingAccountsAreReadOnceAndLeaveTheList) {
  krev_core::TempDir dir;
  auto state = state::tab_state::TabState::create([] { return std::make_shared<state::tab_state::HullforgeClient>(); });
  state->db_pool = quillhaven_config::db::open_database_and_migrate(dir.path() / "quillhaven.db").value();
  ASSERT_TRUE(state->db_pool->acquire().value()->execute_script(kDivisionBattle));
  state->runtime = quillhaven_config::tables::Runtime::multi_thread(1);
  PlayerTracker& tracker = state->player_tracker->value;
  {
    std::unique_lock lock(state->player_tracker->lock);
    tracker.filter_time_period = TimePeriod::AllTime;
    // Arena 500 is not in the index. Account 10 can thus leave the list because it is a recording
    // account there, not because this encounter is a division one.
    tracker.record_encounter(10, "Me", 0, "OWN", 500, {5000, 0}, false);
    tracker.record_encounter(30, "Mate", 0, "", 500, {5000, 0}, false);
  }
  ASSERT_EQ(vm::tracker_player_order(tracker, kNow).size(), 2U);
  qh_test::HeadlessImGui gui;
  const auto draw = [&] { qh_test::in_plain_window([&] { show_historical_tab(*state); }); };
  gui.frame(draw);
  auto& jobs = tracker_index_jobs_of(*state);
  ASSERT_TRUE(jobs.own_accounts.started());
  jobs.own_accounts.wait();
  // The first frame also starts the division pass; let it end too, so the next frame applies both.
  if (jobs.division_pass.started()) jobs.division_pass.wait();
  EXPECT_TRUE(tracker.own_accounts.empty()) << "applied by a frame, under the lock";
  // Read before the frame that takes both results. The check below asks for a greater revision and
  // not an exact step, as either result may raise it.
  const std::uint64_t revision = tracker.revision;
  gui.frame(draw);
  EXPECT_EQ(tracker.own_accounts, (std::unordered_set<AccountId>{10}));
  EXPECT_GT(tracker.revision, revision) << "the views built from the tracker follow";
  // The filter works on the order and not on the data: account 10 is skipped here but remains in
  // tracked_players.
  EXPECT_EQ(vm::tracker_player_order(tracker, kNow), (std::vector<AccountId>{30}));
  EXPECT_TRUE(tracker.tracked_players.contains(10)) << "the stored tracker stays as it was";
  gui.frame(draw);
  EXPECT_FALSE(jobs.own_accounts.started()) << "read once per loaded tracker";
  state->runtime.reset();
}

TEST(HistoricalTab, PopulateReadsTheIndexFirstAndFallsBackToTheReplayFiles) {
  for (const bool indexed : {true, false}) {
    krev_core::TempDir dir;
    auto state =
        state::tab_state::TabState::create([] { return std::make_shared<state::tab_state::HullforgeClient>(); });
    state->db_pool = quillhaven_config::db::open_database_and_migrate(dir.path() / "quillhaven.db").value();
    if (indexed) {
      ASSERT_TRUE(state->db_pool->acquire().value()->execute_script(kDivisionBattle));
    }
    state->runtime = quillhaven_config::tables::Runtime::multi_thread(1);
    qh_test::HeadlessImGui gui;
    // ImGui hashes the whole label, the part after ## included, so the translated text must match
    // what the tab draws for the ids to be equal.
    const std::string label =
        std::string(quillhaven_i18n::text("ui.player_tracker.populate_from_replays")) + "##populate_from_replays";
    ImGuiID populate = 0;
    const auto draw = [&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(1280, 800));
      ImGui::Begin("tracker", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
      show_historical_tab(*state);
      populate = ImGui::GetID(label.c_str());
      ImGui::End();
    };
    // Find the button along the options bar.
    std::optional<ImVec2> at;
    // The button's place depends on the widths of the entries before it, so the mouse is moved
    // along the bar in steps of 10 until ImGui reports the button's id as hovered.
    for (float x = 300.0F; x < 1280.0F && !at; x += 10.0F) {
      gui.frame(draw, ImVec2(x, 14.0F));
      if (ImGui::GetCurrentContext()->HoveredId == populate) at = ImVec2(x, 14.0F);
    }
    ASSERT_TRUE(at) << "the populate button is enabled with an index";
    auto& jobs = tracker_index_jobs_of(*state);
    // The search for the button has drawn the tab and so started the division pass; it is waited
    // for, so that just the refresh is running after the click.
    jobs.division_pass.wait();
    gui.click(draw, *at);
    ASSERT_TRUE(jobs.refresh.started());
    // Set while the index is being read and cleared by the frame that takes the result, which is
    // also where the fallback is decided.
    EXPECT_TRUE(jobs.populate_falls_back);
    jobs.refresh.wait();
    gui.frame(draw);
    EXPECT_FALSE(jobs.populate_falls_back);
    EXPECT_EQ(state->player_tracker->value.tracked_players.contains(30), indexed);
    // An empty index falls back to the replay files; with no listing nothing starts.
    EXPECT_TRUE(state->background_tasks.empty());
    state->runtime.reset();
  }
}

TEST(CollectListingPaths, EveryReplayWithItsKindByte) {
  state::replay_workspace::ListingMap listing;
  auto entry = [](std::uint8_t origin) {
    auto e = std::make_shared<state::task::ListingEntry>();
    e->origin = origin;
    return std::shared_ptr<const state::task::ListingEntry>(e);
  };
  listing.emplace("/r/a.krevreplay", entry(1));
  listing.emplace("/r/b.krevreplay", entry(2));
  // A path without an entry is still listed, with 0 as its kind.
  listing.emplace("/r/c.krevreplay", nullptr);
  auto paths = collect_listing_paths(listing);
  // Sorted before comparing, so the check does not depend on the listing's own order.
  std::sort(paths.begin(), paths.end());
  using Pair = std::pair<std::filesystem::path, std::uint8_t>;
  EXPECT_EQ(paths, (std::vector<Pair>{{"/r/a.krevreplay", 1}, {"/r/b.krevreplay", 2}, {"/r/c.krevreplay", 0}}));
}

}  // namespace
}  // namespace quillhaven::ui::player_tracker
