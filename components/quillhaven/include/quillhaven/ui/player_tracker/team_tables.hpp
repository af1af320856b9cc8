#pragma once
// The Current Match team tables and their player statistics cells.

#include "quillhaven/ui/player_tracker/player_menu.hpp"
#include "quillhaven/ui/player_tracker/rows.hpp"
#include "quillhaven_viewmodel/player_tracker/live_match.hpp"
#include "quillhaven_viewmodel/tracker_views/current_match.hpp"

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillhaven::ui::player_tracker {

using quillhaven_viewmodel::match_stats::PlayerStatsOut;
using quillhaven_viewmodel::player_tracker::CurrentMatchRow;
using quillhaven_viewmodel::player_tracker::CurrentMatchViewMode;
using quillhaven_viewmodel::player_tracker::LiveStats;
using quillhaven_viewmodel::player_tracker::Species;
using quillhaven_viewmodel::player_tracker::WinRateMode;

// Rating bands 0..7 of a win rate in percent and of a personal rating; a value that is not a number is 0.
std::uint8_t win_rate_band(double percent);
std::uint8_t personal_rating_band(double rating);

// What every statistics cell of one frame shares.
struct StatsCellContext {
  std::optional<std::string> locale;
  bool dark_mode = true;
  WinRateMode win_rate_mode = WinRateMode::Overall;
  CurrentMatchViewMode view_mode = CurrentMatchViewMode::Compact;
  const TrackedPlayers* encounters = nullptr;  // the Seen column's source; none draws empty Seen cells
  std::optional<Instant> period_start;         // none: all time
  Instant now;
  std::optional<Instant> battle_start;  // of the live battle; none draws no stream names
};

std::string win_rate_mode_label(WinRateMode mode);

// The text colour of a band for the theme.
Rgb band_text_colour(std::uint8_t band, bool dark_mode);
// A row's fill for its band: the band's tint at half its alpha, premultiplied.
struct RowTint {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const RowTint&, const RowTint&) = default;
};
RowTint band_row_tint(std::uint8_t band);
// The row's band: from the win rate that the mode chooses, none without statistics or that figure.
std::optional<std::uint8_t> row_band(const PlayerStatsOut* stats, WinRateMode mode);
// The colour of a player's name and clan tag by relation kind.
Rgb relation_text_colour(std::uint8_t relation, bool dark_mode);

// The hover of a hyphen shown for a missing win rate: none without a record.
std::optional<std::string> missing_win_rate_hover(const PlayerStatsOut* stats);

// The cells; each draws one line into the current cell.
void tracker_win_rate_cell(const PlayerStatsOut* stats, const StatsCellContext& context, WinRateMode mode);
void tracker_pr_cell(const PlayerStatsOut* stats, WinRateMode mode);
void tracker_battles_cell(const PlayerStatsOut* stats, const StatsCellContext& context, WinRateMode mode);
void tracker_avg_damage_cell(const PlayerStatsOut* stats, const StatsCellContext& context, WinRateMode mode);
void tracker_encounters_cell(std::optional<AccountId> account, const StatsCellContext& context);

// What the Seen cell shows for an account: none when it is not tracked.
struct EncounterSummary {
  std::uint64_t total = 0;
  std::uint64_t in_range = 0;
  std::string last_seen;  // the age of the latest encounter; empty without one
};
std::optional<EncounterSummary> encounter_summary(std::optional<AccountId> account, const StatsCellContext& context);

// The means over the players whose figure for the mode is present; none without one.
struct TeamAverages {
  std::optional<double> win_rate;
  std::optional<double> personal_rating;
};
TeamAverages team_averages(const std::vector<CurrentMatchRow>& players, const LiveStats& stats, WinRateMode mode);

// The stream names a player of the battle that started at `battle_start` may be broadcasting under; a click
// asks to copy one into `copied`. Draws nothing until the integrations fill it.
using StreamNamesPort =
    std::function<void(std::string_view player_name, Instant battle_start, std::optional<std::string>& copied)>;

// The texture of a ship class's icon, white on clear so the row's relation colour tints it; none draws a
// diamond in that colour in its place.
using ClassIconPort = std::function<std::optional<ImTextureID>(Species)>;

// Where the two blocks go for an available width.
struct TeamBlockPlacement {
  bool side_by_side = false;
  float block_width = 0.0F;
};
inline constexpr float kSideBySideMinWidth = 1140.0F;
inline constexpr float kTeamBlockGap = 16.0F;
TeamBlockPlacement team_block_placement(float available_width, float item_spacing_x);

// One team's block: summary line, column header and rows.
struct TeamBlock {
  std::string_view table_id;  // "current_match_friendly" or "current_match_enemy"
  std::string heading;
  Rgb heading_colour;
  const std::vector<CurrentMatchRow>* players = nullptr;
  const LiveStats* stats = nullptr;
  const StatsCellContext* cells = nullptr;
  const StreamNamesPort* stream_names = nullptr;
  const PlayerPages* pages = nullptr;  // the row menu's outside pages
  float width = 0.0F;
  const ClassIconPort* class_icons = nullptr;
};
void team_summary_line(std::string_view heading, Rgb colour, const std::vector<CurrentMatchRow>& players,
                       const LiveStats& stats, WinRateMode mode, bool dark_mode);
void team_table_header(std::string_view team_id, float width, CurrentMatchViewMode mode);
void show_team_block(const TeamBlock& block, TrackerRowRequests& requests);

}  // namespace quillhaven::ui::player_tracker
