/*
 * Checks the chart settings at two levels: direct calls that apply an action to a config, and
 * clicks on the drawn panel that must lead to the same changes. Actions edit the config and raise
 * a view reset request in the separate runtime. The ship selection also follows the session's
 * list, until a user action marks it as changed by hand; from then on session updates leave it
 * alone.
 */
#include "quillhaven/ui/stats/charts/chart_config.hpp"

#include "../../../support/drawn_text.hpp"
#include "../../../support/headless_imgui.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>

namespace quillhaven::ui::stats::charts {
namespace {

using state::tabs::stats::ChartableStat;
using state::tabs::stats::ChartMode;
namespace act = config_action;

// Whole configs are compared, so a row also fails when an action touches a field it should leave
// alone.
TEST(ChartConfig, EachControlChangesItsFieldsAndOnlyKindChangesResetTheView) {
  const std::vector<std::uint64_t> all{30, 10, 20};
  struct Case {
    const char* what;
    SessionStatsChartConfig before;
    ChartConfigAction action;
    SessionStatsChartConfig after;
    bool reset;
  };
  SessionStatsChartConfig base;
  // Ship 99 is missing from the session's list. Ticking 20 keeps it, giving {10, 99, 20}, while
  // choosing all replaces the selection with {30, 10, 20}.
  base.selected_ships = {10, 99};
  // Changes a copy, so base stays the same for each row. The auto parameter lets every row pass
  // its own lambda.
  const auto with = [&](auto change) {
    SessionStatsChartConfig c = base;
    change(c);
    return c;
  };
  // Picking the current stat or mode again still asks for a reset. While combined is on, picking a
  // mode does nothing and asks for none; turning combined on moves a bar chart back to lines.
  const Case cases[] = {
      {"stat", base, act::PickStat{ChartableStat::Frags}, with([](auto& c) { c.selected_stat = ChartableStat::Frags; }),
       true},
      {"same stat again", base, act::PickStat{ChartableStat::Damage}, base, true},
      {"bar", base, act::PickMode{ChartMode::Bar}, with([](auto& c) { c.mode = ChartMode::Bar; }), true},
      {"same mode again", base, act::PickMode{ChartMode::Line}, base, true},
      {"mode while combined", with([](auto& c) { c.combined = true; }), act::PickMode{ChartMode::Bar},
       with([](auto& c) { c.combined = true; }), false},
      {"combined on leaves the bars", with([](auto& c) { c.mode = ChartMode::Bar; }), act::SetCombined{true},
       with([](auto& c) { c.combined = true; }), true},
      {"combined off keeps the kind", with([](auto& c) { c.combined = true; }), act::SetCombined{false}, base, true},
      {"rolling", base, act::SetRollingAverage{true}, with([](auto& c) { c.rolling_average = true; }), false},
      {"labels", base, act::SetLabels{true}, with([](auto& c) { c.show_labels = true; }), false},
      {"all", base, act::AllShips{}, with([&](auto& c) {
         c.selected_ships = all;
         c.selected_ships_manually_changed = true;
       }),
       false},
      {"none", base, act::NoShips{}, with([](auto& c) {
         c.selected_ships.clear();
         c.selected_ships_manually_changed = true;
       }),
       false},
      {"tick appends", base, act::SetShip{20, true}, with([](auto& c) {
         c.selected_ships = {10, 99, 20};
         c.selected_ships_manually_changed = true;
       }),
       false},
      {"clear removes every copy", with([](auto& c) {
         // The selection may hold duplicates: clearing 10 from {10, 20, 10} must leave {20}, not
         // {20, 10}.
         c.selected_ships = {10, 20, 10};
       }),
       act::SetShip{10, false}, with([](auto& c) {
         c.selected_ships = {20};
         c.selected_ships_manually_changed = true;
       }),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SessionStatsChartConfig config = c.before;
    // A new runtime for each row keeps one row's reset request from leaking into the next.
    ChartRuntime runtime;
    apply_chart_config_action(config, runtime, c.action, all);
    EXPECT_EQ(config, c.after);
    EXPECT_EQ(runtime.reset_view_requested, c.reset);
  }
}

TEST(ChartConfig, SelectionFollowsTheSessionUntilChangedByHand) {
  SessionStatsChartConfig config;
  // Until the user changes something, the session's list replaces the selection whole and in its
  // own order, so {5, 3} becomes {7, 5} below.
  follow_session_ships(config, std::vector<std::uint64_t>{5, 3});
  EXPECT_EQ(config.selected_ships, (std::vector<std::uint64_t>{5, 3}));
  follow_session_ships(config, std::vector<std::uint64_t>{7, 5});  // a ship joins, another leaves
  EXPECT_EQ(config.selected_ships, (std::vector<std::uint64_t>{7, 5}));

  ChartRuntime runtime;
  // Unticking 7 leaves {5} and marks the selection as the user's. The following update with {9, 7,
  // 5} then neither brings 7 back nor adds the new ship 9.
  apply_chart_config_action(config, runtime, act::SetShip{7, false}, std::vector<std::uint64_t>{7, 5});
  follow_session_ships(config, std::vector<std::uint64_t>{9, 7, 5});
  EXPECT_EQ(config.selected_ships, (std::vector<std::uint64_t>{5}));

  // All, with an empty ship list, still marks the selection as the user's.
  SessionStatsChartConfig fresh;
  apply_chart_config_action(fresh, runtime, act::AllShips{}, {});
  EXPECT_TRUE(fresh.selected_ships_manually_changed);
  follow_session_ships(fresh, std::vector<std::uint64_t>{1});
  // An empty selection made by the user counts as a choice, so ship 1 is not picked up.
  EXPECT_TRUE(fresh.selected_ships.empty());
}

TEST(ChartConfig, PanelReactsToClicks) {
  quillhaven_i18n::set_current_locale("en");
  qh_test::HeadlessImGui gui(800, 600);
  SessionStatsChartConfig config;
  config.selected_ships = {1, 2};
  ChartRuntime runtime;
  // The names hold "%" and "##", which ImGui gives a meaning in format strings and labels, so a
  // panel passing them on unescaped would not draw them whole.
  const std::vector<ShipChoice> ships{{2, "Alpha 100%"}, {1, "Beta##x"}};
  const std::vector<std::uint64_t> ids{2, 1};
  const auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(500, 580));
    ImGui::Begin("config", nullptr, ImGuiWindowFlags_NoDecoration);
    show_chart_config(config, runtime, ships, ids);
    ImGui::End();
  };
  // Draws before searching, because the previous click may have changed the layout and the text's
  // position.
  const auto click_text = [&](std::string_view text) {
    gui.frame(draw);
    const auto at = qh_test::drawn_text_centre(text);
    ASSERT_TRUE(at.has_value()) << text;
    gui.click(draw, *at);
  };

  click_text("Bar");
  EXPECT_EQ(config.mode, ChartMode::Bar);
  EXPECT_TRUE(runtime.reset_view_requested);
  // The click changed the mode, so one more frame is drawn to show the panel as it looks for bars.
  gui.frame(draw);
  EXPECT_FALSE(qh_test::drawn_text_centre("Rolling Avg").has_value()) << "rolling average only for lines";

  // The request from the Bar click is still set, so it is cleared here; otherwise the check after
  // the next click would prove nothing.
  runtime.reset_view_requested = false;
  click_text("Personal Rating");
  EXPECT_EQ(config.selected_stat, ChartableStat::PersonalRating);
  EXPECT_TRUE(runtime.reset_view_requested);

  click_text("Combined");
  EXPECT_TRUE(config.combined);
  EXPECT_EQ(config.mode, ChartMode::Line);
  // The label is still drawn while disabled, so the click finds it and must have no effect.
  click_text("Bar");
  EXPECT_EQ(config.mode, ChartMode::Line) << "the kinds are disabled while combined";

  // Ship names are shown as they are, never as ids or markup; a click on the name toggles its box.
  EXPECT_FALSE(config.selected_ships_manually_changed);
  click_text("Beta##x");
  EXPECT_EQ(config.selected_ships, (std::vector<std::uint64_t>{2}));
  EXPECT_TRUE(config.selected_ships_manually_changed);
  click_text("Alpha 100%");
  EXPECT_TRUE(config.selected_ships.empty());
  click_text("All");
  // The selection started as {1, 2}; All gives {2, 1}, the order of the ids passed to the panel.
  EXPECT_EQ(config.selected_ships, ids);
  click_text("None");
  EXPECT_TRUE(config.selected_ships.empty());
}

}  // namespace
}  // namespace quillhaven::ui::stats::charts
