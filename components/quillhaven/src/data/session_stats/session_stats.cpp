#include "quillhaven/data/session_stats/session_stats.hpp"

#include "dovuzeruro/game_params/provider.hpp"

#include <algorithm>
#include <cstdint>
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
  [[gnu::always_inline]] std::pair<std::size_t, bool> find_or_add(std::uint64_t ship) {
    if ((count_ + 1) * 2 > slots_.size()) [[unlikely]]
      grow();
    std::size_t at = slot_of(ship);
    while (slots_[at].number != 0) {
      if (slots_[at].ship == ship) return {slots_[at].number - 1, false};
      at = (at + 1) & (slots_.size() - 1);
    }
    slots_[at] = {ship, count_ + 1};
    return {count_++, true};
  }

 private:
  struct Slot {
    std::uint64_t ship = 0;
    std::size_t number = 0;  // the ship's number + 1; 0: a free slot
  };
  std::size_t slot_of(std::uint64_t ship) const {
    // Fibonacci hashing spreads ids that differ only in their low or high bits.
    return static_cast<std::size_t>((ship * 0x9E3779B97F4A7C15ULL) >> (64 - bits_));
  }
  [[gnu::noinline]] void grow() {
    std::vector<Slot> old = std::move(slots_);
    bits_ = old.empty() ? 6 : bits_ + 1;
    slots_.assign(std::size_t{1} << bits_, Slot{});
    for (const Slot& slot : old) {
      if (slot.number == 0) continue;
      std::size_t at = slot_of(slot.ship);
      while (slots_[at].number != 0) at = (at + 1) & (slots_.size() - 1);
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

// Every filtered game, then with a limit the last `limit` of each ship, in session order, without building
// the list of them.
template <class Fn>
void for_each_recent_game(const SessionStats& stats, Fn&& fn) {
  if (!stats.game_count_limit) {
    for (const auto& game : stats.games) {
      if (passes(stats, game)) fn(game);
    }
    return;
  }
  const std::uint64_t limit = *stats.game_count_limit;
  // From the newest game back, each ship keeps its first `limit` games.
  ShipIndex ships;
  std::vector<std::uint64_t> kept;
  std::vector<bool> keep(stats.games.size(), false);
  for (std::size_t i = stats.games.size(); i-- > 0;) {
    const PerGameStat& game = stats.games[i];
    if (!passes(stats, game)) continue;
    const auto [ship, added] = ships.find_or_add(game.ship_id);
    if (added) kept.push_back(0);
    if (kept[ship] < limit) {
      ++kept[ship];
      keep[i] = true;
    }
  }
  for (std::size_t i = 0; i < stats.games.size(); ++i) {
    if (keep[i]) fn(stats.games[i]);
  }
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
  GameRefs out;
  out.reserve(stats.games.size());
  for_each_recent_game(stats, [&](const PerGameStat& game) { out.push_back(&game); });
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
  for_each_recent_game(stats, [&](const PerGameStat& game) {
    const auto [index, added] = ships.find_or_add(game.ship_id);
    if (added) builders.emplace_back();
    builders[index].add(game);
  });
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

// The summary line's figures, one at a time, all from the one scan the Overview uses.
std::uint64_t decided_game_count(const SessionStats& stats) { return session_summary(stats, nullptr).decided; }

std::optional<double> win_rate(const SessionStats& stats) { return session_summary(stats, nullptr).win_rate(); }

SessionRating session_rating(const SessionStats& stats, const ExpectedValuesData* expected) {
  if (expected == nullptr) return {};
  return session_summary(stats, expected).rating;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> max_damage_game(const SessionStats& stats) {
  return session_summary(stats, nullptr).max_damage;
}

std::optional<std::pair<std::uint64_t, std::int64_t>> best_frags_game(const SessionStats& stats) {
  return session_summary(stats, nullptr).best_frags;
}

std::optional<double> SessionSummary::win_rate() const {
  if (decided == 0) return std::nullopt;
  return static_cast<double>(wins) / static_cast<double>(decided) * 100.0;
}

namespace {

// The summary line's counts and record holders, one game of the session window at a time.
class SummaryCounter {
 public:
  explicit SummaryCounter(SessionSummary& out) : out_(out) {}
  void add(const PerGameStat& game) {
    ++out_.games;
    out_.wins += game.is_win ? 1 : 0;
    out_.losses += game.is_loss ? 1 : 0;
    out_.draws += game.is_draw ? 1 : 0;
    out_.decided += decided(game) ? 1 : 0;
    out_.frags += game.frags;
    // The later of equal values wins.
    if (most_ == nullptr || game.damage >= most_->damage) most_ = &game;
    if (best_ == nullptr || game.frags >= best_->frags) best_ = &game;
  }
  void finish() {
    if (most_ != nullptr) out_.max_damage = std::pair{most_->ship_id, most_->damage};
    if (best_ != nullptr) out_.best_frags = std::pair{best_->ship_id, best_->frags};
  }

 private:
  SessionSummary& out_;
  const PerGameStat* most_ = nullptr;
  const PerGameStat* best_ = nullptr;
};

// One game of a ship added to its battle totals for the rating.
void add_to_totals(ev::ShipBattleTotals& ship, const PerGameStat& game) {
  ship.damage += game.damage;
  ship.frags += game.frags;
  // Counts past 32 bits are beyond any real session; they stop at the top rather than wrap.
  if (ship.battles < UINT32_MAX) ++ship.battles;
  if (game.is_win && ship.wins < UINT32_MAX) ++ship.wins;
}

}  // namespace

SessionSummary session_summary(const SessionStats& stats, const ExpectedValuesData* expected) {
  SessionSummary out;
  SummaryCounter counter(out);
  std::vector<ev::ShipBattleTotals> totals;
  ShipIndex ships;
  for_each_in_window(stats, [&](const PerGameStat& game) {
    counter.add(game);
    if (expected == nullptr) return;
    const auto [index, added] = ships.find_or_add(game.ship_id);
    if (added) totals.push_back({.ship_id = game.ship_id});
    add_to_totals(totals[index], game);
  });
  counter.finish();
  if (expected != nullptr) {
    if (const auto rated = ExpectedValuesData::rating(expected, totals)) out.rating = {rated->band, rated->value};
  }
  return out;
}

std::vector<ShipTotals> ship_totals(const SessionStats& stats, const ExpectedValuesData* expected) {
  using quillhaven_viewmodel::session_stats::RatingSpreadBuilder;
  using quillhaven_viewmodel::session_stats::SummaryBuilder;
  ShipIndex ships;
  std::vector<SummaryBuilder> builders;
  // Each ship's expected values are looked up once, at its first game.
  std::vector<RatingSpreadBuilder> ratings;
  for_each_recent_game(stats, [&](const PerGameStat& game) {
    const auto [index, added] = ships.find_or_add(game.ship_id);
    if (added) {
      builders.emplace_back();
      if (expected != nullptr) ratings.emplace_back(ev::expected_values_for_ship(expected, game.ship_id));
    }
    builders[index].add(game);
    if (expected != nullptr) ratings[index].add(game.damage, game.frags, game.is_win);
  });
  std::vector<ShipTotals> out;
  out.reserve(builders.size());
  for (std::size_t i = 0; i < builders.size(); ++i) {
    out.push_back({std::move(builders[i]).finish(), expected != nullptr ? ratings[i].finish() : std::nullopt});
  }
  return out;
}

OverviewFigures overview_figures(const SessionStats& stats, const ExpectedValuesData* expected) {
  using quillhaven_viewmodel::session_stats::RatingSpreadBuilder;
  using quillhaven_viewmodel::session_stats::SummaryBuilder;
  // A game of the last `limit` has at most `limit` games of its ship from it on, so the session window is
  // every game of the per-ship window from this one on.
  const std::size_t session_from = limited(stats).data() - stats.games.data();
  OverviewFigures out;
  SessionSummary& session = out.session;
  ShipIndex ships;
  std::vector<SummaryBuilder> builders;
  std::vector<RatingSpreadBuilder> ratings;
  std::vector<ev::ShipBattleTotals> session_totals;
  std::vector<std::size_t> first_in_session;  // per ship: the session-window position of its first game
  SummaryCounter counter(session);
  for_each_recent_game(stats, [&](const PerGameStat& game) {
    const auto [index, added] = ships.find_or_add(game.ship_id);
    if (added) {
      builders.emplace_back();
      if (expected != nullptr) {
        ratings.emplace_back(ev::expected_values_for_ship(expected, game.ship_id));
        session_totals.push_back({.ship_id = game.ship_id});
        first_in_session.push_back(SIZE_MAX);
      }
    }
    builders[index].add(game);
    if (expected != nullptr) ratings[index].add(game.damage, game.frags, game.is_win);
    if (static_cast<std::size_t>(&game - stats.games.data()) < session_from) return;
    counter.add(game);
    if (expected == nullptr) return;
    if (first_in_session[index] == SIZE_MAX) first_in_session[index] = session.games;
    add_to_totals(session_totals[index], game);
  });
  counter.finish();
  if (expected != nullptr) {
    // The rating adds the ships in the order they first come in the session window, as session_rating does.
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < first_in_session.size(); ++i) {
      if (first_in_session[i] != SIZE_MAX) order.push_back(i);
    }
    std::ranges::sort(order, {}, [&](std::size_t i) { return first_in_session[i]; });
    std::vector<ev::ShipBattleTotals> totals;
    totals.reserve(order.size());
    for (const std::size_t i : order) totals.push_back(session_totals[i]);
    if (const auto rated = ExpectedValuesData::rating(expected, totals)) session.rating = {rated->band, rated->value};
  }
  out.ships.reserve(builders.size());
  for (std::size_t i = 0; i < builders.size(); ++i) {
    out.ships.push_back({std::move(builders[i]).finish(), expected != nullptr ? ratings[i].finish() : std::nullopt});
  }
  return out;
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
