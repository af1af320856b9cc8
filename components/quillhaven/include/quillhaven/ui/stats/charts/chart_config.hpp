#pragma once
// A chart tab's settings panel (statistic, chart kind, line options, ships shown) and the rule by which
// the ship selection follows the session until the user changes it.

#include "quillhaven/state/tabs/stats_types.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <variant>

namespace quillhaven::ui::stats::charts {

using state::tabs::stats::ChartRuntime;
using state::tabs::stats::SessionStatsChartConfig;

// (ship id, ship name), sorted by name.
using ShipChoice = std::pair<std::uint64_t, std::string>;

// The seven statistics in the panel's order (alphabetical by their English labels).
inline constexpr state::tabs::stats::ChartableStat kStatChoiceOrder[] = {
    state::tabs::stats::ChartableStat::BaseXp, state::tabs::stats::ChartableStat::Damage,
    state::tabs::stats::ChartableStat::Frags,  state::tabs::stats::ChartableStat::PersonalRating,
    state::tabs::stats::ChartableStat::RawXp,  state::tabs::stats::ChartableStat::SpottingDamage,
    state::tabs::stats::ChartableStat::WinRate};

// What one control of the panel did.
namespace config_action {
struct PickStat {
  state::tabs::stats::ChartableStat stat;
};
struct PickMode {
  state::tabs::stats::ChartMode mode;
};
struct SetCombined {
  bool on;
};
struct SetRollingAverage {
  bool on;
};
struct SetLabels {
  bool on;
};
struct AllShips {};
struct NoShips {};
struct SetShip {
  std::uint64_t ship_id;
  bool shown;
};
}  // namespace config_action
using ChartConfigAction = std::variant<config_action::PickStat, config_action::PickMode, config_action::SetCombined,
                                       config_action::SetRollingAverage, config_action::SetLabels,
                                       config_action::AllShips, config_action::NoShips, config_action::SetShip>;

// Applies one change of the panel to the configuration.
void apply_chart_config_action(SessionStatsChartConfig& config, ChartRuntime& runtime, const ChartConfigAction& action,
                               std::span<const std::uint64_t> all_ship_ids);

// Draws the panel for one frame and applies the user's changes at once.
void show_chart_config(SessionStatsChartConfig& config, ChartRuntime& runtime, std::span<const ShipChoice> ships,
                       std::span<const std::uint64_t> all_ship_ids);

// While the user has not changed the selection, it is every ship of the session, in the ship list's order.
void follow_session_ships(SessionStatsChartConfig& config, std::span<const std::uint64_t> all_ship_ids);

}  // namespace quillhaven::ui::stats::charts
