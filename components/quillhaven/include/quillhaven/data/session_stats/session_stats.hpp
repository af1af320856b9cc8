#pragma once
// The session statistics: adding and ordering games, the session and per-ship windows the views count,
// and the aggregates of the statistics tab. Callers hold the persisted records' lock.

#include "quillhaven/state/tabs/stats_types.hpp"
#include "quillhaven_viewmodel/session_stats/session_stats.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace dovuzeruro::game_params {
class GameDataLookup;
}

namespace quillhaven::data::session_stats {

using quillhaven_viewmodel::session_stats::ExpectedValuesData;
using quillhaven_viewmodel::session_stats::GamesSummary;
using state::tabs::stats::PerGameStat;
using state::tabs::stats::SerializableAchievement;
using state::tabs::stats::SessionStats;
using GameRefs = std::vector<const PerGameStat*>;

// Replaces the first game with the same game_time and player_id, appends, then sorts.
void add_game(SessionStats& stats, PerGameStat game);
// Fills missing sort keys and orders the games by sort key (stable, byte order).
void sort_games(SessionStats& stats);
// Whether sort_games would change nothing: every game has its sort key and the list is in order.
[[nodiscard]] bool games_sorted(const SessionStats& stats);
// Removes every game of one ship, the others keeping their order; the number removed.
std::size_t remove_ship_games(SessionStats& stats, std::uint64_t ship_id);

// The games of `games` that pass the division and game-mode filters, in order.
[[nodiscard]] GameRefs filtered_games(const SessionStats& stats, std::span<const PerGameStat> games);
// The last `limit` games, then filtered.
[[nodiscard]] GameRefs session_window(const SessionStats& stats);
// Every filtered game, then with a limit the last `limit` of each ship, in session order.
[[nodiscard]] GameRefs recent_games_per_ship(const SessionStats& stats);
// The games grouped by ship, each group in the given order; groups in the order of their first game.
[[nodiscard]] std::vector<std::pair<std::uint64_t, GameRefs>> games_by_ship(const GameRefs& games);
[[nodiscard]] std::unordered_map<std::uint64_t, GamesSummary> ship_summaries(const SessionStats& stats);
// Distinct match groups of every stored game, ascending by bytes.
[[nodiscard]] std::vector<std::string> game_modes(const SessionStats& stats);
[[nodiscard]] std::uint64_t decided_game_count(const SessionStats& stats);
[[nodiscard]] std::optional<double> win_rate(const SessionStats& stats);

struct SessionRating {
  std::uint8_t band = 255;  // 255: no rating
  double rating = 0;
  bool operator==(const SessionRating&) const = default;
};
[[nodiscard]] SessionRating session_rating(const SessionStats& stats, const ExpectedValuesData* expected);

// The later of equal values wins; none for an empty window.
[[nodiscard]] std::optional<std::pair<std::uint64_t, std::uint64_t>> max_damage_game(const SessionStats& stats);
[[nodiscard]] std::optional<std::pair<std::uint64_t, std::int64_t>> best_frags_game(const SessionStats& stats);

// What the summary line shows of the session window, from one scan: the counts of each outcome (a game may
// count in several), the frags, both record holders (as max_damage_game and best_frags_game) and the rating
// (as session_rating).
struct SessionSummary {
  std::uint64_t games = 0, wins = 0, losses = 0, draws = 0, decided = 0;
  std::int64_t frags = 0;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> max_damage;
  std::optional<std::pair<std::uint64_t, std::int64_t>> best_frags;
  SessionRating rating;
  // As win_rate.
  [[nodiscard]] std::optional<double> win_rate() const;
  bool operator==(const SessionSummary&) const = default;
};
[[nodiscard]] SessionSummary session_summary(const SessionStats& stats, const ExpectedValuesData* expected);

// One ship of the per-ship window: its summary (as summarize_games of its games) and, with expected values, its
// rating spread (as ship_rating_summary). The ships in the order of their first game, from one scan.
struct ShipTotals {
  GamesSummary summary;
  std::optional<quillhaven_viewmodel::session_stats::RatingSpread> rating;
};
[[nodiscard]] std::vector<ShipTotals> ship_totals(const SessionStats& stats, const ExpectedValuesData* expected);

// Both of the Overview's figures from one scan: the session window is the tail of the per-ship window.
struct OverviewFigures {
  SessionSummary session;
  std::vector<ShipTotals> ships;
};
[[nodiscard]] OverviewFigures overview_figures(const SessionStats& stats, const ExpectedValuesData* expected);

// The catalogue's text for IDS_ACHIEVEMENT_<key> (IDS_ACHIEVEMENT_DESCRIPTION_<key>), else the stored text.
[[nodiscard]] std::string achievement_display_name(const SerializableAchievement& achievement,
                                                   const dovuzeruro::game_params::GameDataLookup* game_data);
[[nodiscard]] std::string achievement_description(const SerializableAchievement& achievement,
                                                  const dovuzeruro::game_params::GameDataLookup* game_data);

}  // namespace quillhaven::data::session_stats
