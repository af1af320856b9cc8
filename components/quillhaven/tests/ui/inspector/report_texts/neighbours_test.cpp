/*
 * Compares helpers from the inspector's report texts with exact expected values: token widths,
 * translated keys, padded amount lines, replay selections, result columns, chart points, line
 * colours and speed labels. The helpers take all they need as arguments, so no window or ImGui
 * context is opened. Most tests are independent tables of inputs and results. The chart test
 * differs, because its calls share a running sum that the caller owns and passes on from one batch
 * of games to the next.
 */
#include "quillhaven/ui/inspector/report_texts/neighbours.hpp"

#include "dovuzeruro/gettext/catalog.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace quillhaven;
using namespace quillhaven::ui::inspector::report_texts;
namespace gp = dovuzeruro::game_params;

// In the cases of kinds 3, 6 and 7 the result is the first width plus 12, so kind 6 with {10, 500}
// gives 22 and ignores the 500. Kind 9 gives 90 with or without a width. Kind 0 counts all its
// widths, and an empty list gives 0.
TEST(QueryTokenWidth, ByKind) {
  struct Case {
    std::uint8_t kind;
    std::vector<float> widths;
    float expected;
  };
  const std::vector<Case> cases = {
      {3, {40}, 52},   {1, {}, 0},          {6, {10, 500}, 22}, {9, {40}, 90}, {9, {}, 90},
      {7, {100}, 112}, {0, {10, 100}, 154}, {0, {}, 0},         {0, {50}, 62},
  };
  for (const auto& c : cases) {
    // The kind is printed through int because a std::uint8_t would be streamed as a character.
    EXPECT_FLOAT_EQ(query_token_width(c.kind, c.widths, 40, 2), c.expected) << int(c.kind);
  }
}

// The key is upper-cased and looked up behind "IDS_", so "Destroyer" finds IDS_DESTROYER. On a
// miss or a null provider the caller gets its own spelling back, without the prefix.
TEST(TranslateIdsKey, UpperCasedLookupElseTheKeyAsGiven) {
  auto provider = gp::GameMetadataProvider::from_parts({}, {});
  provider->set_translations(
      dovuzeruro::gettext::MessageCatalog::from_map({{"IDS_DESTROYER", "Zerstörer"}, {"IDS_STRASSE", "street"}}));
  EXPECT_EQ(translate_ids_key(provider.get(), "Destroyer"), "Zerstörer");
  // Upper-casing ß yields SS, which gives IDS_STRASSE. An ASCII-only conversion would leave the ß,
  // miss the entry and return "straße".
  EXPECT_EQ(translate_ids_key(provider.get(), "straße"), "street") << "full Unicode upper-casing";
  EXPECT_EQ(translate_ids_key(provider.get(), "Cruiser"), "Cruiser");
  EXPECT_EQ(translate_ids_key(nullptr, "Destroyer"), "Destroyer");
}

TEST(SelfBreakdownLine, PadsAndGroupsSaturatedAmounts) {
  // The fraction is cut, not rounded: 1234.9 becomes 1,234. The label is filled with spaces to the
  // given width, here 5.
  EXPECT_EQ(format_self_breakdown_line("HE", 1234.9, 5, "en-US"), "HE   : 1,234");
  EXPECT_EQ(format_self_breakdown_line("Fire", -3, 5, "en-US"), "Fire : 0");
  EXPECT_EQ(format_self_breakdown_line("X", std::numeric_limits<double>::quiet_NaN(), 2, "en-US"), "X : 0");
  // Negative and NaN amounts become 0, and 1e300 stops at the largest 64-bit unsigned value.
  // Converting such a double directly to an integer is undefined in C++, so the limit has to be
  // applied first.
  EXPECT_EQ(format_self_breakdown_line("X", 1e300, 2, "fr"), "X : 18 446 744 073 709 551 615");
}

TEST(CollectSelectedReplays, GroupsGiveTheirMembersAndNothingTwice) {
  const std::map<state::ui_memory::GuiId, std::vector<state::ui_memory::GuiId>> groups = {{100, {1, 2}}, {200, {3}}};
  const std::map<state::ui_memory::GuiId, ListedReplay> replays = {
      {1, {"a", 0}}, {2, {"b", 1}}, {3, {"c", 0}}, {4, {"d", 2}}};
  // Traced in order: 4 gives d, 100 gives a and b, 2 is dropped because its group already gave it,
  // 99 is unknown and dropped, 3 gives c, and 200 gives c again.
  const std::vector<state::ui_memory::GuiId> selection = {4, 100, 2, 99, 3, 200};
  EXPECT_EQ(collect_selected_replays(selection, groups, replays),
            (std::vector<ListedReplay>{{"d", 2}, {"a", 0}, {"b", 1}, {"c", 0}, {"c", 0}}))
      << "a member selected before its group is the group's business, not deduplicated";
  const std::vector<state::ui_memory::GuiId> group_then_member = {100, 1, 2};
  EXPECT_EQ(collect_selected_replays(group_then_member, groups, replays),
            (std::vector<ListedReplay>{{"a", 0}, {"b", 1}}));
}

TEST(SearchResultsColumns, CodedColumnsThenActions) {
  // Codes 3, 0 and 7 become the ship, date and pr columns in the order given. 42 has no column and
  // is skipped without leaving a gap.
  const std::vector<std::uint8_t> codes = {3, 0, 7, 42};
  const auto columns = search_results_columns(codes, true, state::ui_memory::GuiId{77});
  ASSERT_EQ(columns.size(), 4U);
  EXPECT_EQ(columns[0],
            (ColumnSpec{state::ui_memory::gui_id("ui.search.column.ship"), "ui.search.column.ship", 140, 24, 320}));
  EXPECT_EQ(columns[1].key, "ui.search.column.date");
  EXPECT_EQ(columns[2],
            (ColumnSpec{state::ui_memory::gui_id("ui.search.column.pr"), "ui.search.column.pr", 60, 24, 140}));
  EXPECT_EQ(columns[3], (ColumnSpec{77, SEARCH_ACTIONS_COLUMN, 120, 24, 320}));
  // The actions column needs both the flag and an id; without either one only the three coded
  // columns remain.
  EXPECT_EQ(search_results_columns(codes, false, state::ui_memory::GuiId{77}).size(), 3U);
  EXPECT_EQ(search_results_columns(codes, true, std::nullopt).size(), 3U);
}

TEST(CumulativeStatSeries, RunningAverageOverCalls) {
  std::vector<state::tabs::stats::PerGameStat> games(3);
  games[0].damage = 100;
  games[1].damage = 300;
  games[2].damage = 200;
  // The sum is read and updated by each call. After 100 and 300 it holds 400; the next batch
  // starts at game 2, adds 200 and gives 600 / 3 = 200 at x = 3.
  double sum = 0;
  const auto points =
      cumulative_stat_series(std::span(games).first(2), state::tabs::stats::ChartableStat::Damage, nullptr, 0, sum);
  EXPECT_EQ(points, (std::vector<SeriesPoint>{{1, 100}, {2, 200}}));
  const auto more =
      cumulative_stat_series(std::span(games).subspan(2), state::tabs::stats::ChartableStat::Damage, nullptr, 2, sum);
  EXPECT_EQ(more, (std::vector<SeriesPoint>{{3, 200}}));

  krev_replay_insights::expected_values::ExpectedValuesData expected;
  // Expected values are keyed by the ship id as text, so ship_id 5 finds "5".
  expected.data["5"] = {1000, 1, 50};
  games[0].ship_id = 5;
  games[0].damage = 1000;
  games[0].frags = 1;
  games[0].is_win = true;
  games[1].ship_id = 6;  // no expected values: counts as 0 and lowers the average
  double pr_sum = 0;
  const auto pr = cumulative_stat_series(std::span(games).first(2), state::tabs::stats::ChartableStat::PersonalRating,
                                         &expected, 0, pr_sum);
  ASSERT_EQ(pr.size(), 2U);
  EXPECT_GT(pr[0].y, 0);
  EXPECT_DOUBLE_EQ(pr[1].y, pr[0].y / 2);
  double win_sum = 0;
  EXPECT_EQ(cumulative_stat_series(games, state::tabs::stats::ChartableStat::WinRate, nullptr, 0, win_sum).back().y, 0);
}

TEST(TimelineLineColor, TeamFlagAndNeutral) {
  EXPECT_EQ(timeline_line_color(1, 1, false, std::nullopt), TimelineLineColor::OWN);
  EXPECT_EQ(timeline_line_color(0, 1, false, std::nullopt), TimelineLineColor::OTHER);
  EXPECT_EQ(timeline_line_color(1, std::nullopt, false, std::nullopt), TimelineLineColor::OTHER);
  // The flag matters only when the event has no team: with team 1 the next case is still OWN.
  EXPECT_EQ(timeline_line_color(std::nullopt, 1, true, std::nullopt), TimelineLineColor::NEUTRAL);
  EXPECT_EQ(timeline_line_color(1, 1, true, std::nullopt), TimelineLineColor::OWN);
  // A value in the last argument overrules the team comparison in both directions.
  EXPECT_EQ(timeline_line_color(0, 1, false, true), TimelineLineColor::OWN);
  EXPECT_EQ(timeline_line_color(1, 1, false, false), TimelineLineColor::OTHER);
}

TEST(PlaybackSpeeds, LabelsInOrder) {
  std::vector<std::string> labels;
  for (const float speed : PLAYBACK_SPEEDS) labels.push_back(playback_speed_label(speed));
  // The whole list is compared, so adding, dropping or reordering a speed fails here.
  EXPECT_EQ(labels, (std::vector<std::string>{"1x", "5x", "10x", "20x", "40x", "60x"}));
}

}  // namespace
