#include "quillhaven/data/session_stats/session_stats.hpp"

#include "dovuzeruro/game_params/provider.hpp"

#include <algorithm>
#include <iterator>
#include <set>

namespace quillhaven::data::session_stats {

namespace ev = krev_replay_insights::expected_values;
using quillhaven_viewmodel::session_stats::game_time_sort_key;
using quillhaven_viewmodel::session_stats::summarize_games;
using state::tabs::stats::DivisionFilter;

namespace {

bool passes(const SessionStats& stats, const PerGameStat& game) {
  switch (stats.division_filter) {
    case DivisionFilter::All: break;
    case DivisionFilter::SoloOnly:
      if (game.is_div) return false;
      break;
    case DivisionFilter::DivOnly:
      if (!game.is_div) return false;
      break;
  }
  return stats.game_mode_filter.empty() || stats.game_mode_filter.contains(game.match_group);
}

bool decided(const PerGameStat& game) { return game.is_win || game.is_loss || game.is_draw; }

// The later of equal values wins: the scan keeps the last game that reaches the greatest value.
template <class Field>
auto record_holder(const SessionStats& stats, Field field)
    -> std::optional<std::pair<std::uint64_t, std::remove_cvref_t<decltype(field(std::declval<PerGameStat>()))>>> {
  const GameRefs window = session_window(stats);
  const PerGameStat* best = nullptr;
  for (const PerGameStat* game : window) {
    if (best == nullptr || field(*game) >= field(*best)) best = game;
  }
  if (best == nullptr) return std::nullopt;
  return std::pair{best->ship_id, field(*best)};
}

std::string achievement_text(const dovuzeruro::game_params::GameDataLookup* game_data, std::string_view prefix,
                             const std::string& icon_key, const std::string& stored) {
  if (game_data != nullptr) {
    std::string key(prefix);
    key += icon_key;
    if (auto text = game_data->translate_key(key)) return std::move(*text);
  }
  return stored;
}

}  // namespace

void add_game(SessionStats& stats, PerGameStat game) {
  if (game.sort_key.empty()) game.sort_key = game_time_sort_key(game.game_time);
  const auto same = std::ranges::find_if(stats.games, [&](const PerGameStat& stored) {
    return stored.game_time == game.game_time && stored.player_id == game.player_id;
  });
  if (same != stats.games.end()) stats.games.erase(same);
  stats.games.push_back(std::move(game));
  sort_games(stats);
}

void sort_games(SessionStats& stats) {
  for (auto& game : stats.games) {
    if (game.sort_key.empty()) game.sort_key = game_time_sort_key(game.game_time);
  }
  // std::string compares by char_traits<char>, which orders as unsigned bytes. Games loaded in order, or a
  // game added after the others, leave the list sorted: nothing is moved then.
  if (std::ranges::is_sorted(stats.games, std::less<>{}, &PerGameStat::sort_key)) return;
  std::ranges::stable_sort(stats.games, std::less<>{}, &PerGameStat::sort_key);
}

bool games_sorted(const SessionStats& stats) {
  return std::ranges::none_of(stats.games, [](const PerGameStat& g) { return g.sort_key.empty(); }) &&
         std::ranges::is_sorted(stats.games, std::less<>{}, &PerGameStat::sort_key);
}

std::size_t remove_ship_games(SessionStats& stats, std::uint64_t ship_id) {
  return std::erase_if(stats.games, [&](const PerGameStat& game) { return game.ship_id == ship_id; });
}

GameRefs filtered_games(const SessionStats& stats, std::span<const PerGameStat> games) {
  GameRefs out;
  out.reserve(games.size());
  for (const auto& game : games) {
    if (passes(stats, game)) out.push_back(&game);
  }
  return out;
}

GameRefs session_window(const SessionStats& stats) {
  std::span<const PerGameStat> games = stats.games;
  if (stats.game_count_limit && *stats.game_count_limit < games.size()) {
    games = games.last(static_cast<std::size_t>(*stats.game_count_limit));
  }
  return filtered_games(stats, games);
}

GameRefs recent_games_per_ship(const SessionStats& stats) {
  GameRefs filtered = filtered_games(stats, stats.games);
  if (!stats.game_count_limit) return filtered;
  const std::uint64_t limit = *stats.game_count_limit;
  // From the newest game back, each ship keeps its first `limit` games.
  std::unordered_map<std::uint64_t, std::uint64_t> kept;
  std::vector<bool> keep(filtered.size(), false);
  for (std::size_t i = filtered.size(); i-- > 0;) {
    auto& count = kept[filtered[i]->ship_id];
    if (count < limit) {
      ++count;
      keep[i] = true;
    }
  }
  GameRefs out;
  out.reserve(filtered.size());
  for (std::size_t i = 0; i < filtered.size(); ++i) {
    if (keep[i]) out.push_back(filtered[i]);
  }
  return out;
}

std::vector<std::pair<std::uint64_t, GameRefs>> games_by_ship(const GameRefs& games) {
  std::vector<std::pair<std::uint64_t, GameRefs>> groups;
  std::unordered_map<std::uint64_t, std::size_t> index;
  for (const PerGameStat* game : games) {
    const auto [at, inserted] = index.try_emplace(game->ship_id, groups.size());
    if (inserted) groups.emplace_back(game->ship_id, GameRefs{});
    groups[at->second].second.push_back(game);
  }
  return groups;
}

std::unordered_map<std::uint64_t, GamesSummary> ship_summaries(const SessionStats& stats) {
  std::unordered_map<std::uint64_t, GamesSummary> out;
  for (const auto& [ship, games] : games_by_ship(recent_games_per_ship(stats)))
    out.emplace(ship, summarize_games(games));
  return out;
}

std::vector<std::string> game_modes(const SessionStats& stats) {
  std::set<std::string> modes;
  for (const auto& game : stats.games) modes.insert(game.match_group);
  return {std::make_move_iterator(modes.begin()), std::make_move_iterator(modes.end())};
}

std::uint64_t decided_game_count(const SessionStats& stats) {
  const GameRefs window = session_window(stats);
  return static_cast<std::uint64_t>(std::ranges::count_if(window, [](const PerGameStat* g) { return decided(*g); }));
}

std::optional<double> win_rate(const SessionStats& stats) {
  const GameRefs window = session_window(stats);
  std::uint64_t decided_games = 0;
  std::uint64_t wins = 0;
  for (const PerGameStat* game : window) {
    decided_games += decided(*game) ? 1 : 0;
    wins += game->is_win ? 1 : 0;
  }
  if (decided_games == 0) return std::nullopt;
  return static_cast<double>(wins) / static_cast<double>(decided_games) * 100.0;
}

SessionRating session_rating(const SessionStats& stats, const ExpectedValuesData* expected) {
  if (expected == nullptr) return {};
  std::vector<ev::ShipBattleTotals> totals;
  std::unordered_map<std::uint64_t, std::size_t> index;
  for (const PerGameStat* game : session_window(stats)) {
    const auto [at, inserted] = index.try_emplace(game->ship_id, totals.size());
    if (inserted) totals.push_back({.ship_id = game->ship_id});
    auto& ship = totals[at->second];
    ship.damage += game->damage;
    ship.frags += game->frags;
    // Counts past 32 bits are beyond any real session; they stop at the top rather than wrap.
    if (ship.battles < UINT32_MAX) ++ship.battles;
    if (game->is_win && ship.wins < UINT32_MAX) ++ship.wins;
  }
  const auto rated = ExpectedValuesData::rating(expected, totals);
  if (!rated) return {};
  return {rated->band, rated->value};
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> max_damage_game(const SessionStats& stats) {
  return record_holder(stats, [](const PerGameStat& g) { return g.damage; });
}

std::optional<std::pair<std::uint64_t, std::int64_t>> best_frags_game(const SessionStats& stats) {
  return record_holder(stats, [](const PerGameStat& g) { return g.frags; });
}

std::string achievement_display_name(const SerializableAchievement& achievement,
                                     const dovuzeruro::game_params::GameDataLookup* game_data) {
  return achievement_text(game_data, "IDS_ACHIEVEMENT_", achievement.icon_key, achievement.display_name);
}

std::string achievement_description(const SerializableAchievement& achievement,
                                    const dovuzeruro::game_params::GameDataLookup* game_data) {
  return achievement_text(game_data, "IDS_ACHIEVEMENT_DESCRIPTION_", achievement.icon_key, achievement.description);
}

}  // namespace quillhaven::data::session_stats
