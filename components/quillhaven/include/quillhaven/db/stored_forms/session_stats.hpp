#pragma once
// The stored JSON of the statistics tab's records: chart configurations (`chart_configs.config`), the
// achievements of one game (`session_stats.achievements`), the dock's tab values, and the order in which the
// tab lists achievement totals.

#include "quillhaven/state/tabs/stats_types.hpp"
#include "quillhaven_config/settings/stored_json.hpp"

#include <cstddef>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillhaven::db::stored_forms {

namespace stats = state::tabs::stats;

std::string_view name_of(stats::ChartMode mode);
std::string_view name_of(stats::ChartableStat stat);

std::string serialize_chart_config(const stats::SessionStatsChartConfig& config);
// Keys without a default ("selected_stat", "mode", "selected_ships_manually_changed", "rolling_average",
// "show_labels") are required; elements of "selected_ships" that are not unsigned integers are dropped.
[[nodiscard]] std::expected<stats::SessionStatsChartConfig, std::string> deserialize_chart_config(
    std::string_view text);

std::string serialize_achievements(std::span<const stats::SerializableAchievement> achievements);
// Any failing element fails the whole list.
[[nodiscard]] std::expected<std::vector<stats::SerializableAchievement>, std::string> deserialize_achievements(
    std::string_view text);

// A dock tab: "Overview", or {"Charts":<chart id>}.
void write_stats_sub_tab(quillhaven_config::settings::stored::Writer& writer, const stats::StatsSubTab& tab);
[[nodiscard]] std::expected<stats::StatsSubTab, std::string> read_stats_sub_tab(
    const quillhaven_config::settings::stored::Value& value);

inline constexpr std::size_t PER_GAME_STAT_FIELD_COUNT = 16;
// The position of a `PerGameStat` field by its exact name; PER_GAME_STAT_FIELD_COUNT for a name to skip.
std::size_t per_game_stat_field_from_name(std::string_view name);

// One total per achievement id over `games`, in the order the ids first occur (texts of the first entry,
// counts added up, saturating), then sorted stably: larger count first, then `display_name(entry)` in
// ascending byte order.
std::vector<stats::SerializableAchievement> achievement_totals(
    std::span<const stats::PerGameStat> games,
    const std::function<std::string(const stats::SerializableAchievement&)>& display_name);
// The same over games given by reference (a filtered window).
std::vector<stats::SerializableAchievement> achievement_totals(
    std::span<const stats::PerGameStat* const> games,
    const std::function<std::string(const stats::SerializableAchievement&)>& display_name);

}  // namespace quillhaven::db::stored_forms
