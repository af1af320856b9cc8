// A line chart and a bar chart of a small session drawn side by side, and a chart's settings panel, in a real
// window (under Xvfb in CTest), written as PNGs for a look by eye.
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven/ui/stats/charts/chart_config.hpp"
#include "quillhaven/ui/stats/charts/charts.hpp"
#include "quillhaven/ui/stats/plot/plot.hpp"
#include "quillhaven_i18n/translations.hpp"

#include "../../../support/window_picture.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

namespace quillhaven::ui::stats::charts {
namespace {

// Turns ten games into the inputs of both charts: pointers to the single games for the line chart
// and one summary per ship for the bar chart. Ship 1 sums to 241000 damage in 4 games with 2 wins,
// so its bar stands at 60250, and its rolling line ends at that same average.
TEST(ChartsOnScreen, LineAndBarCharts) {
  quillhaven_i18n::set_current_locale("en");
  plot::forget_plot_memories();
  std::vector<PerGameStat> games;
  const std::uint64_t damage[][2] = {{1, 48000}, {2, 61000}, {1, 72000}, {3, 35000}, {2, 90000},
                                     {1, 55000}, {3, 41000}, {2, 83000}, {1, 66000}, {3, 52000}};
  for (const auto& [ship, dmg] : damage) {
    PerGameStat g;
    g.ship_id = ship;
    g.damage = dmg;
    g.is_win = dmg > 60000;
    games.push_back(g);
  }
  std::vector<const PerGameStat*> refs;
  // Taken once the games are complete, because a push_back that reallocates would leave these
  // pointers dangling.
  for (const PerGameStat& g : games) refs.push_back(&g);
  const std::vector<std::uint64_t> ships{1, 2, 3};
  std::vector<BarEntry> entries;
  for (const std::uint64_t ship : ships) {
    GamesSummary s;
    s.ship_id = ship;
    for (const PerGameStat& g : games) {
      if (g.ship_id != ship) continue;
      ++s.games;
      s.wins += g.is_win ? 1 : 0;
      s.damage.total += g.damage;
    }
    entries.emplace_back("Ship " + std::to_string(ship), s);
  }

  app::shell::WindowOptions options;
  options.width = 1200;
  options.height = 480;
  auto window = app::shell::Window::open(options);
  ASSERT_TRUE(window) << window.error();
  // Stays empty when the line chart shows a message in place of a plot, so the width check further
  // down needs the ASSERT first.
  std::optional<PlotRect> line;
  PlotRect bar;
  const app::shell::Screenshot shot = qh_test::full_window_picture(**window, "charts", 4, [&] {
    ImGui::BeginChild("line", ImVec2(700, 0));
    line = show_line_chart(refs, ChartableStat::Damage, ships, nullptr, true, false, true, false, 1, nullptr);
    ImGui::EndChild();
    ImGui::SameLine();
    // A size of 0 takes the width the line chart leaves: 1200 - 700 is 500 less the spacing, and
    // the plot itself must keep more than 400 of it beside its axis.
    ImGui::BeginChild("bar", ImVec2(0, 0));
    bar = show_bar_chart(entries, ChartableStat::Damage, nullptr, true, false, 1);
    ImGui::EndChild();
  });
  qh_test::expect_saved_picture(shot, "session_charts.png");
  ASSERT_TRUE(line.has_value());
  EXPECT_GT(line->max_x - line->min_x, 600.0F);
  EXPECT_GT(bar.max_x - bar.min_x, 400.0F);
}

TEST(ChartsOnScreen, SettingsPanel) {
  quillhaven_i18n::set_current_locale("en");
  SessionStatsChartConfig config;
  config.selected_stat = ChartableStat::PersonalRating;
  config.rolling_average = true;
  config.selected_ships = {2};
  ChartRuntime runtime;
  // Names and ids list the ships in the same order. Ship 2 alone is selected, so the picture shows
  // selected and unselected ships together.
  const std::vector<ShipChoice> ships{{2, "Aurora"}, {1, "Bastion"}, {3, "Corsair"}};
  const std::vector<std::uint64_t> ids{2, 1, 3};
  app::shell::WindowOptions options;
  options.width = 420;
  options.height = 420;
  auto window = app::shell::Window::open(options);
  ASSERT_TRUE(window) << window.error();
  const app::shell::Screenshot shot = qh_test::full_window_picture(
      **window, "chart settings", 4, [&] { show_chart_config(config, runtime, ships, ids); });
  qh_test::expect_saved_picture(shot, "chart_settings.png");
}

}  // namespace
}  // namespace quillhaven::ui::stats::charts
