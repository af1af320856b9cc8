#pragma once
// The session charts of the statistics tab: line series over the games (per ship, running mean, combined)
// and one bar per ship, their colours, titles, axis labels and value labels, and the builders that draw them.
// The series builders are pure; show_line_chart and show_bar_chart draw on the GUI thread and keep nothing.

#include "quillhaven/state/tabs/stats_types.hpp"
#include "quillhaven_viewmodel/session_stats/session_stats.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dovuzeruro::game_params {
class GameDataLookup;
}

namespace quillhaven::ui::stats::plot {
class Painter;
}

namespace quillhaven::ui::stats::charts {

using quillhaven_viewmodel::session_stats::ExpectedValuesData;
using quillhaven_viewmodel::session_stats::GamesSummary;
using state::tabs::stats::ChartableStat;
using state::tabs::stats::ChartMode;
using state::tabs::stats::PerGameStat;
using state::tabs::stats::PlotRect;
using GameDataLookup = dovuzeruro::game_params::GameDataLookup;

// Packed colour as ImGui keeps it: red in the lowest byte, then green, blue and alpha.
using PackedColor = std::uint32_t;

// RGB(100, 180, 255), opaque: the combined series and a bar without a ship.
inline constexpr PackedColor combined_series_color = 0xFFFFB464U;

// The translated label of a statistic.
[[nodiscard]] std::string_view chartable_stat_label(ChartableStat stat);

// A ship's base colour: a hue from the SipHash-1-3 of its id, at saturation 0.7 and value 0.9.
[[nodiscard]] PackedColor ship_chart_color(std::uint64_t ship_id);
// The colour a ship (or, without a ship, the combined series) is drawn in on `panel_background`.
[[nodiscard]] PackedColor ship_display_colour(std::optional<std::uint64_t> ship_id, PackedColor panel_background);

struct ChartPoint {
  double x = 0;
  double y = 0;
  bool operator==(const ChartPoint&) const = default;
};

struct ChartSeries {
  std::string name;
  std::vector<ChartPoint> points;  // x ascending
  PackedColor color = 0;
  bool operator==(const ChartSeries&) const = default;
};

struct ChartBar {
  std::string name;
  std::size_t position = 0;
  double value = 0;
  PackedColor color = 0;
  bool operator==(const ChartBar&) const = default;
};

// The line chart's series, or the key of the message shown instead of a chart.
struct LineChartData {
  std::vector<ChartSeries> series;
  std::string_view message_key;  // empty when there is a chart
};

// `games` in session order; only those whose ship is in `selected_ships` count.
[[nodiscard]] LineChartData line_chart_series(std::span<const PerGameStat* const> games, ChartableStat stat,
                                              std::span<const std::uint64_t> selected_ships,
                                              const ExpectedValuesData* expected_values, bool rolling_average,
                                              bool combined, const GameDataLookup* game_data,
                                              PackedColor panel_background);

// One bar entry: the ship's name and the summary of its games.
using BarEntry = std::pair<std::string, GamesSummary>;

[[nodiscard]] std::vector<ChartBar> bar_chart_bars(std::span<const BarEntry> entries, ChartableStat stat,
                                                   const ExpectedValuesData* expected_values,
                                                   PackedColor panel_background);

[[nodiscard]] std::string line_chart_title(ChartableStat stat, bool rolling_average, bool combined);
[[nodiscard]] std::string_view line_chart_y_label(ChartableStat stat);
[[nodiscard]] std::string bar_chart_title(ChartableStat stat);
[[nodiscard]] std::string_view bar_chart_y_label(ChartableStat stat);

// No decimals from 1000, one from 10, else two; "." and no grouping.
[[nodiscard]] std::string value_label_text(double value);

// Draws the line chart at the cursor and returns its rectangle, or draws a message and returns none.
// `rolling_average` is set by the caller when the configuration has rolling_average or combined.
std::optional<PlotRect> show_line_chart(std::span<const PerGameStat* const> games, ChartableStat stat,
                                        std::span<const std::uint64_t> selected_ships,
                                        const ExpectedValuesData* expected_values, bool rolling_average, bool combined,
                                        bool show_labels, bool reset_view, std::uint64_t chart_id,
                                        const GameDataLookup* game_data);

// Draws the bar chart of `entries` (in the order given) at the cursor and returns its rectangle.
PlotRect show_bar_chart(std::span<const BarEntry> entries, ChartableStat stat,
                        const ExpectedValuesData* expected_values, bool show_labels, bool reset_view,
                        std::uint64_t chart_id);

// The same two, drawing through `painter` (tests record what was drawn).
std::optional<PlotRect> show_line_chart(std::span<const PerGameStat* const> games, ChartableStat stat,
                                        std::span<const std::uint64_t> selected_ships,
                                        const ExpectedValuesData* expected_values, bool rolling_average, bool combined,
                                        bool show_labels, bool reset_view, std::uint64_t chart_id,
                                        const GameDataLookup* game_data, plot::Painter& painter);
PlotRect show_bar_chart(std::span<const BarEntry> entries, ChartableStat stat,
                        const ExpectedValuesData* expected_values, bool show_labels, bool reset_view,
                        std::uint64_t chart_id, plot::Painter& painter);

}  // namespace quillhaven::ui::stats::charts
