/*
 * Checks the headers of the results table: which columns can sort, what label and hover text a
 * header gets, and how clicks change the sort order. The label tests pass a translate function to
 * column_header, either the small fixed table below or the one for the current language. The click
 * test goes through draw_column_header in a headless window; it reads the column from the report,
 * changes the shared order and returns true when a click has sorted the rows.
 */
#include "quillhaven/ui/inspector/results_rows/columns.hpp"

#include "../../../support/headless_imgui.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace quillhaven::ui::inspector::results_rows {
namespace {

using Dir = quillhaven_config::settings::SortOrder;
using K = PlayerTableColumn;

// Fixed texts, so labels do not depend on the locale. An unknown key comes back unchanged.
std::string english(std::string_view key) {
  static const std::map<std::string, std::string, std::less<>> texts = {
      {"ui.replay.column.kills", "Kills"},
      {"ui.replay.column.player_name", "Player Name"},
      {"ui.replay.column.time_lived", "Time Lived"},
      {"ui.replay.column.heals", "Heals"},
      {"ui.replay.column.heals_tooltip", "Repair Party activations"},
  };
  auto it = texts.find(key);
  return it == texts.end() ? std::string(key) : it->second;
}

TEST(ResultsColumns, OnlyActionsSkillsAndTimeLivedDoNotSort) {
  // The loop ends at TimeLived, so a column added after it would not be covered.
  for (std::uint8_t id = 0; id <= static_cast<std::uint8_t>(K::TimeLived); ++id) {
    const auto kind = static_cast<K>(id);
    const bool sorts = kind != K::Actions && kind != K::Skills && kind != K::TimeLived;
    EXPECT_EQ(sort_column_of(kind).has_value(), sorts) << int(id);
  }
  EXPECT_EQ(sort_column_of(K::PlayerName), ReplaySortColumn::Name);
  EXPECT_EQ(sort_column_of(K::ActualDamage), ReplaySortColumn::ActualDamage);
}

TEST(ResultsColumns, HeaderShowsTheArrowOfTheSortedColumnOnly) {
  EXPECT_EQ(column_header(K::Kills, kDefaultSortOrder, english).label, "Kills");
  EXPECT_EQ(column_header(K::Kills, {Dir::Desc, ReplaySortColumn::Kills}, english).label, "Kills \xee\x91\x86");
  EXPECT_EQ(column_header(K::Kills, {Dir::Asc, ReplaySortColumn::Kills}, english).label, "Kills \xee\x91\x84");
  // A column that cannot sort gets no arrow even when the order names it.
  EXPECT_EQ(column_header(K::TimeLived, {Dir::Asc, ReplaySortColumn::TimeLived}, english).label, "Time Lived");
  EXPECT_EQ(column_header(K::Heals, kDefaultSortOrder, english).hover, "Repair Party activations");
  EXPECT_FALSE(column_header(K::Kills, kDefaultSortOrder, english).hover);
}

TEST(ResultsColumns, HeaderTitlesFallBackToEnglishThenTheKey) {
  quillhaven_i18n::set_current_locale("de");
  const auto translate = current_language_texts();
  EXPECT_FALSE(translate("ui.replay.column.kills").empty());
  EXPECT_EQ(translate("ui.replay.column.no_such_column"), "ui.replay.column.no_such_column");
  // The function made under "de" is used again and must now give English texts.
  quillhaven_i18n::set_current_locale("en");
  EXPECT_EQ(column_header(K::PlayerName, kDefaultSortOrder, translate).label, "Player Name");
  EXPECT_EQ(column_header(K::PersonalRating, kDefaultSortOrder, translate).label, "PR");
  EXPECT_TRUE(column_header(K::Heals, kDefaultSortOrder, translate).hover->starts_with("Number of Repair Party"));
}

// Three clicks on one header: descending, ascending, back to the default; the rows are sorted each time.
TEST(ResultsColumns, ClicksCycleTheSharedOrderAndSortTheTable) {
  qh_test::HeadlessImGui gui;
  BattleDisplayReport report;
  report.column_order = {static_cast<std::uint8_t>(K::Kills), static_cast<std::uint8_t>(K::TimeLived),
                         static_cast<std::uint8_t>(K::PlayerName)};
  SharedSortOrder shared;
  int sorted = 0;
  const auto draw = [&](std::size_t index) {
    // The index is copied because it is a parameter of the outer lambda, which has returned by the
    // time the inner one runs.
    return [&, index] {
      qh_test::in_plain_window([&] {
        if (draw_column_header(report, index, shared, english)) ++sorted;
      });
    };
  };
  const ImVec2 header(10, 14);
  const std::pair<Dir, ReplaySortColumn> expected[] = {{Dir::Desc, ReplaySortColumn::Kills},
                                                       {Dir::Asc, ReplaySortColumn::Kills},
                                                       {Dir::Asc, ReplaySortColumn::ShipClass}};
  for (const auto& [dir, column] : expected) {
    // Cleared before each click, so the flag can only be true again if that click sorted the rows.
    report.initial_sort_done = false;
    gui.click(draw(0), header);
    EXPECT_EQ(shared.value.order, dir);
    EXPECT_EQ(shared.value.column, column);
    EXPECT_TRUE(report.initial_sort_done);
  }
  EXPECT_EQ(sorted, 3);

  gui.click(draw(1), header);  // "Time Lived" does not sort
  // The third click above went back to the default order, and this one leaves it alone.
  EXPECT_EQ(shared.value, kDefaultSortOrder);
  EXPECT_EQ(sorted, 3);

  shared.value = {Dir::Desc, ReplaySortColumn::Kills};
  gui.click(draw(2), header);  // another header starts descending
  // Descending again, not ascending: the cycle starts over for a different column.
  EXPECT_EQ(shared.value, (SortOrder{Dir::Desc, ReplaySortColumn::Name}));
}

}  // namespace
}  // namespace quillhaven::ui::inspector::results_rows
