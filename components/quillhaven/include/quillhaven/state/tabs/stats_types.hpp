#pragma once
// The statistics tab's session statistics, chart configurations and sub-tabs.

#include "quillhaven_config/settings/types.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace quillhaven::state::tabs::stats {

enum class ChartMode { Line, Bar };

enum class ChartableStat { Damage, SpottingDamage, Frags, RawXp, BaseXp, WinRate, PersonalRating };

struct SessionStatsChartConfig {
  ChartableStat selected_stat = ChartableStat::Damage;
  ChartMode mode = ChartMode::Line;
  std::vector<std::uint64_t> selected_ships;  // ship ids, in the user's order
  bool selected_ships_manually_changed = false;
  bool rolling_average = false;
  bool combined = false;
  bool show_labels = false;

  bool operator==(const SessionStatsChartConfig&) const = default;
};

// Where a chart was last drawn, in points.
struct PlotRect {
  float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  bool operator==(const PlotRect&) const = default;
};

// What a chart tab keeps between frames beside its configuration; never stored.
struct ChartRuntime {
  std::optional<PlotRect> last_plot_rect;
  bool copy_image_requested = false;
  bool reset_view_requested = false;  // one frame: the plot fits its data again
  bool operator==(const ChartRuntime&) const = default;
};

// A sub-tab of the statistics dock: the overview or one chart.
struct StatsSubTab {
  enum class Kind { Overview, Charts };
  Kind kind = Kind::Overview;
  std::uint64_t chart_id = 0;  // meaningful for Charts only

  static StatsSubTab overview() { return {}; }
  static StatsSubTab charts(std::uint64_t id) { return {Kind::Charts, id}; }
  bool operator==(const StatsSubTab&) const = default;
};

using DivisionFilter = quillhaven_config::settings::DivisionFilter;

struct SerializableAchievement {
  std::uint64_t game_param_id = 0;
  std::string display_name;
  std::string description;
  std::string icon_key;
  std::uint64_t count = 0;

  bool operator==(const SerializableAchievement&) const = default;
};

struct PerGameStat {
  std::string ship_name;
  std::uint64_t ship_id = 0;
  std::string game_time;
  std::string sort_key;
  std::int64_t player_id = 0;
  std::uint64_t damage = 0;
  std::uint64_t spotting_damage = 0;
  std::int64_t frags = 0;
  std::int64_t raw_xp = 0;
  std::int64_t base_xp = 0;
  bool is_win = false;
  bool is_loss = false;
  bool is_draw = false;
  bool is_div = false;
  std::string match_group;
  std::vector<SerializableAchievement> achievements;

  bool operator==(const PerGameStat&) const = default;
};

struct SessionStats {
  std::vector<PerGameStat> games;                    // in the order they were added
  std::optional<std::uint64_t> game_count_limit;     // only the last n games count
  std::unordered_set<std::string> game_mode_filter;  // empty: every match group
  DivisionFilter division_filter = DivisionFilter::All;

  bool operator==(const SessionStats&) const = default;
};

}  // namespace quillhaven::state::tabs::stats
