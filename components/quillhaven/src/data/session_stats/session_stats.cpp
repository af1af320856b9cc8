#include "quillhaven/data/session_stats/session_stats.hpp"

#include "dovuzeruro/game_params/provider.hpp"

#include <algorithm>
#include <iterator>
#include <set>

namespace quillhaven::data::session_stats {

namespace ev = krev_replay_insights::expected_values;
using quillhaven_viewmodel::session_stats::game_time_sort_key;
using state::tabs::stats::DivisionFilter;

namespace {

// Dense numbers 0, 1, 2, ... for ship ids in the order they first come, in an open-addressing table: the
// aggregates look a ship up once per game, and a session holds a few hundred ships at most.
class ShipIndex {
 public:
  // The ship's number, and whether it is new.
  std::pair<std::size_t, bool> find_or_add(std::uint64_t ship) {
    if ((count_ + 1) * 2 > slots_.size()) grow();
    std::size_t at = slot_of(ship);
    while (slots_[at].used) {
      if (slots_[at].ship == ship) return {slots_[at].index, false};
      at = (at + 1) & (slots_.size() - 1);
    }
    slots_[at] = {ship, count_, true};
    return {count_++, true};
  }

 private:
  struct Slot {
    std::uint64_t ship = 0;
    std::size_t index = 0;
    bool used = false;
  };
  std::size_t slot_of(std::uint64_t ship) const {
    // Fibonacci hashing spreads ids that differ only in their low or high bits.
    return static_cast<std::size_t>((ship * 0x9E3779B97F4A7C15ULL) >> (64 - bits_));
  }
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    bits_ = old.empty() ? 6 : bits_ + 1;
    slots_.assign(std::size_t{1} << bits_, Slot{});
    for (const Slot& slot : old) {
      if (!slot.used) continue;
      std::size_t at = slot_of(slot.ship);
      while (slots_[at].used) at = (at + 1) & (slots_.size() - 1);
      slots_[at] = slot;
    }
  }
  std::vector<Slot> slots_;
  std::size_t count_ = 0;
  unsigned bits_ = 0;
};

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

// The games of the last `limit` that pass the filters, without building the list of them.
std::span<const PerGameStat> limited(const SessionStats& stats) {
  std::span<const PerGameStat> games = stats.games;
  if (stats.game_count_limit && *stats.game_count_limit < games.size()) {
    games = games.last(static_cast<std::size_t>(*stats.game_count_limit));
  }
  return games;
}

template <class Fn>
void for_each_in_window(const SessionStats& stats, Fn&& fn) {
  for (const auto& game : limited(stats)) {
    if (passes(stats, game)) fn(game);
  }
}

// The later of equal values wins: the scan keeps the last game that reaches the greatest value.
template <class Field>
auto record_holder(const SessionStats& stats, Field field)
    -> std::optional<std::pair<std::uint64_t, std::remove_cvref_t<decltype(field(std::declval<PerGameStat>()))>>> {
  const PerGameStat* best = nullptr;
  for_each_in_window(stats, [&](const PerGameStat& game) {
    if (best == nullptr || field(game) >= field(*best)) best = &game;
  });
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

GameRefs session_window(const SessionStats& stats) { return filtered_games(stats, limited(stats)); }

GameRefs recent_games_per_ship(const SessionStats& stats) {
  GameRefs filtered = filtered_games(stats, stats.games);
  if (!stats.game_count_limit) return filtered;
  const std::uint64_t limit = *stats.game_count_limit;
  // From the newest game back, each ship keeps its first `limit` games.
  ShipIndex ships;
  std::vector<std::uint64_t> kept;
  std::vector<bool> keep(filtered.size(), false);
  for (std::size_t i = filtered.size(); i-- > 0;) {
    const auto [ship, added] = ships.find_or_add(filtered[i]->ship_id);
    if (added) kept.push_back(0);
    if (kept[ship] < limit) {
      ++kept[ship];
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
  ShipIndex ships;
  for (const PerGameStat* game : games) {
    const auto [ship, added] = ships.find_or_add(game->ship_id);
    if (added) groups.emplace_back(game->ship_id, GameRefs{});
    groups[ship].second.push_back(game);
  }
  return groups;
}

std::unordered_map<std::uint64_t, GamesSummary> ship_summaries(const SessionStats& stats) {
  // One scan, each game added to its ship's summary: the same as summarize_games of each ship's group.
  ShipIndex ships;
  std::vector<quillhaven_viewmodel::session_stats::SummaryBuilder> builders;
  for (const PerGameStat* game : recent_games_per_ship(stats)) {
    const auto [index, added] = ships.find_or_add(game->ship_id);
    if (added) builders.emplace_back();
    builders[index].add(*game);
  }
  std::unordered_map<std::uint64_t, GamesSummary> out;
  out.reserve(builders.size());
  for (auto& builder : builders) {
    auto summary = std::move(builder).finish();
    const std::uint64_t ship = summary.ship_id.value_or(0);
    out.emplace(ship, std::move(summary));
  }
  return out;
}

std::vector<std::string> game_modes(const SessionStats& stats) {
  std::set<std::string> modes;
  for (const auto& game : stats.games) modes.insert(game.match_group);
  return {std::make_move_iterator(modes.begin()), std::make_move_iterator(modes.end())};
}

std::uint64_t decided_game_count(const SessionStats& stats) {
  std::uint64_t count = 0;
  for_each_in_window(stats, [&](const PerGameStat& game) { count += decided(game) ? 1 : 0; });
  return count;
}

std::optional<double> win_rate(const SessionStats& stats) {
  std::uint64_t decided_games = 0;
  std::uint64_t wins = 0;
  for_each_in_window(stats, [&](const PerGameStat& game) {
    decided_games += decided(game) ? 1 : 0;
    wins += game.is_win ? 1 : 0;
  });
  if (decided_games == 0) return std::nullopt;
  return static_cast<double>(wins) / static_cast<double>(decided_games) * 100.0;
}

SessionRating session_rating(const SessionStats& stats, const ExpectedValuesData* expected) {
  if (expected == nullptr) return {};
  std::vector<ev::ShipBattleTotals> totals;
  ShipIndex ships;
  for_each_in_window(stats, [&](const PerGameStat& game) {
    const auto [index, added] = ships.find_or_add(game.ship_id);
    if (added) totals.push_back({.ship_id = game.ship_id});
    auto& ship = totals[index];
    ship.damage += game.damage;
    ship.frags += game.frags;
    // Counts past 32 bits are beyond any real session; they stop at the top rather than wrap.
    if (ship.battles < UINT32_MAX) ++ship.battles;
    if (game.is_win && ship.wins < UINT32_MAX) ++ship.wins;
  });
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
