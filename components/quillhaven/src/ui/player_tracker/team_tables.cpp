#include "quillhaven/ui/player_tracker/team_tables.hpp"

namespace quillhaven::ui::player_tracker {

std::uint8_t win_rate_band(double percent) {
  (void)percent;
  return 0;
}
std::uint8_t personal_rating_band(double rating) {
  (void)rating;
  return 0;
}
std::string win_rate_mode_label(WinRateMode mode) {
  (void)mode;
  return {};
}
void tracker_win_rate_cell(const PlayerStatsOut*, const StatsCellContext&, WinRateMode) {}
void tracker_pr_cell(const PlayerStatsOut*, WinRateMode) {}
void tracker_battles_cell(const PlayerStatsOut*, const StatsCellContext&, WinRateMode) {}
void tracker_avg_damage_cell(const PlayerStatsOut*, const StatsCellContext&, WinRateMode) {}
void tracker_encounters_cell(std::optional<AccountId>, const StatsCellContext&) {}
std::optional<EncounterSummary> encounter_summary(std::optional<AccountId>, const StatsCellContext&) {
  return std::nullopt;
}
TeamAverages team_averages(const std::vector<CurrentMatchRow>&, const LiveStats&, WinRateMode) { return {}; }
TeamBlockPlacement team_block_placement(float, float) { return {}; }
void team_summary_line(std::string_view, Rgb, const std::vector<CurrentMatchRow>&, const LiveStats&, WinRateMode) {}
void team_table_header(std::string_view, float, CurrentMatchViewMode) {}
void show_team_block(const TeamBlock&, TrackerRowRequests&) {}

}  // namespace quillhaven::ui::player_tracker
