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
  // The ship's number, and whether it is new. The table grows only as a ship is added, so that finding one
  // reads nothing else.
  [[gnu::always_inline]] std::pair<std::size_t, bool> find_or_add(std::uint64_t ship) {
    if (slots_.empty()) [[unlikely]]
      grow();
    std::size_t at = slot_of(ship);
    while (slots_[at].number != 0) {
      if (slots_[at].ship == ship) return {slots_[at].number - 1, false};
      at = (at + 1) & mask_;
    }
    return add(ship, at);
  }

 private:
  struct Slot {
    std::uint64_t ship = 0;
    std::size_t number = 0;  // the ship's number + 1; 0: a free slot
  };
  std::size_t slot_of(std::uint64_t ship) const {
    // Fibonacci hashing spreads ids that differ only in their low or high bits.
    return static_cast<std::size_t>((ship * 0x9E3779B97F4A7C15ULL) >> shift_);
  }
  [[gnu::noinline]] std::pair<std::size_t, bool> add(std::uint64_t ship, std::size_t at) {
    if ((count_ + 1) * 2 > slots_.size()) {
      grow();
      at = slot_of(ship);
      while (slots_[at].number != 0) at = (at + 1) & mask_;
    }
    slots_[at] = {ship, count_ + 1};
    return {count_++, true};
  }
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    const unsigned bits = old.empty() ? 6 : static_cast<unsigned>(std::countr_zero(old.size())) + 1;
    slots_.assign(std::size_t{1} << bits, Slot{});
    mask_ = slots_.size() - 1;
    shift_ = 64 - bits;
    for (const Slot& slot : old) {
      if (slot.number == 0) continue;
      std::size_t at = slot_of(slot.ship);
      while (slots_[at].number != 0) at = (at + 1) & mask_;
      slots_[at] = slot;
    }
  }
  std::vector<Slot> slots_;
  std::size_t count_ = 0;
  std::size_t mask_ = 0;
  unsigned shift_ = 63;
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

using quillhaven_viewmodel::session_stats::RatingSpreadBuilder;
using quillhaven_viewmodel::session_stats::SummaryBuilder;

// The session window's two record holders, one game at a time: values, not pointers.
class RecordCounter {
 public:
  [[gnu::always_inline]] void add(const PerGameStat& game) {
    // The later of equal values wins; the first game takes both, as nothing is below the starting values.
    // Told that the choice follows no pattern, the compiler selects without a branch.
    const bool most = __builtin_expect_with_probability(game.damage >= most_damage_, 1, 0.5);
    most_damage_ = most ? game.damage : most_damage_;
    most_ship_ = most ? game.ship_id : most_ship_;
    const bool best = __builtin_expect_with_probability(game.frags >= best_frags_, 1, 0.5);
    best_frags_ = best ? game.frags : best_frags_;
    best_ship_ = best ? game.ship_id : best_ship_;
  }
  // `out` holds the window's counts.
  void finish(SessionSummary& out) const {
    if (out.games == 0) return;
    out.max_damage = std::pair{most_ship_, most_damage_};
    out.best_frags = std::pair{best_ship_, best_frags_};
  }

 private:
  std::uint64_t most_damage_ = 0, most_ship_ = 0, best_ship_ = 0;
  std::int64_t best_frags_ = INT64_MIN;
};

// The summary line's counts and record holders, one game of the session window at a time.
class SummaryCounter {
 public:
  [[gnu::always_inline]] void add(const PerGameStat& game) {
    ++games_;
    const std::uint64_t win = game.is_win ? 1 : 0, loss = game.is_loss ? 1 : 0, draw = game.is_draw ? 1 : 0;
    wins_ += win;
    losses_ += loss;
    draws_ += draw;
    decided_ += win | loss | draw;
    frags_ += game.frags;
    records_.add(game);
  }
  void finish(SessionSummary& out) const {
    out.games = games_;
    out.wins = wins_;
    out.losses = losses_;
    out.draws = draws_;
    out.decided = decided_;
    out.frags = frags_;
    records_.finish(out);
  }

 private:
  std::uint64_t games_ = 0, wins_ = 0, losses_ = 0, draws_ = 0, decided_ = 0;
  std::int64_t frags_ = 0;
  RecordCounter records_;
};

// One ship's battles in the session window, as the session's rating adds them: counts past 32 bits are beyond
// any real session, and stop at the top rather than wrap.
void add_session_battles(ev::RatingSums& sums, const ev::ShipExpectedValues& expected, std::uint64_t damage,
                         std::int64_t frags, std::uint64_t wins, std::uint64_t battles) {
  sums.add(expected, static_cast<double>(damage), static_cast<double>(frags),
           static_cast<std::uint32_t>(std::min<std::uint64_t>(wins, UINT32_MAX)),
           static_cast<std::uint32_t>(std::min<std::uint64_t>(battles, UINT32_MAX)));
}

SessionRating rating_of(const ev::RatingSums& sums) {
  const auto rated = ev::rating_of_sums(sums);
  return rated ? SessionRating{rated->band, rated->value} : SessionRating{};
}

// One ship of a scan: its summary, its counts before the session window (subtracted from the ship's, they give
// the window's) and, with expected values, its rating spread over them (looked up once, at its first game).
// Unrated scans keep no spread: the fewer bytes per ship, the more of them stay in the nearest cache.
template <bool Rated>
struct ShipScan {
  SummaryBuilder summary;
  SummaryBuilder::Counts before_session;
};
template <>
struct ShipScan<true> {
  explicit ShipScan(std::optional<ev::ShipExpectedValues> expected) : rating(expected) {}
  SummaryBuilder summary;
  RatingSpreadBuilder rating;
  SummaryBuilder::Counts before_session;
};

// What the session window holds of one ship: its counts less those before the window. Unsigned differences,
// as the totals wrap as they were added.
SummaryBuilder::Counts session_part(const SummaryBuilder::Counts& all, const SummaryBuilder::Counts& before) {
  SummaryBuilder::Counts part;
  part.games = all.games - before.games;
  part.damage = all.damage - before.damage;
  part.frags =
      static_cast<std::int64_t>(static_cast<std::uint64_t>(all.frags) - static_cast<std::uint64_t>(before.frags));
  for (std::size_t i = 0; i < part.outcomes.size(); ++i) part.outcomes[i] = all.outcomes[i] - before.outcomes[i];
  return part;
}

// The per-ship window in session order, each game with the number of its ship (dense, in the order the ships
// first come in that window) and whether it lies in the session window.
class WindowScan {
 public:
  explicit WindowScan(const SessionStats& stats) : stats_(stats) {
    const std::size_t n = stats.games.size();
    filtering_ = stats.division_filter != DivisionFilter::All || !stats.game_mode_filter.empty();
    // A limit that keeps every game is no limit: the windows are every filtered game then.
    if (!stats.game_count_limit || *stats.game_count_limit >= n) return;
    limit_ = *stats.game_count_limit;
    session_from_ = n - static_cast<std::size_t>(*limit_);
    // From the newest game back, each ship keeps its first `limit` games; the numbers given here, in the order
    // ships last come, are renumbered as they first come in the forward scan.
    ShipIndex ships;
    std::vector<std::uint64_t> kept;
    backward_.assign(n, kNotKept);
    for (std::size_t i = n; i-- > 0;) {
      const PerGameStat& game = stats.games[i];
      if (filtering_ && !passes(stats, game)) continue;
      const auto [ship, added] = ships.find_or_add(game.ship_id);
      if (added) kept.push_back(0);
      if (kept[ship] < *limit_) {
        ++kept[ship];
        backward_[i] = static_cast<std::uint32_t>(ship);
      }
    }
    forward_.assign(kept.size(), kNotKept);
  }

  // Where the session window starts; every game of the per-ship window from there on is in it.
  [[nodiscard]] std::size_t session_from() const { return session_from_; }

  // Calls `fn(game, ship, new_ship)` for each game of the per-ship window in [from, to).
  template <class Fn>
  [[gnu::always_inline]] void scan(std::size_t from, std::size_t to, std::size_t& ship_count, Fn&& fn) {
    // One loop for each way of choosing the games, so that no game asks which.
    const PerGameStat* games = stats_.games.data();
    if (limit_) {
      for (std::size_t i = from; i < to; ++i) {
        const std::uint32_t back = backward_[i];
        if (back == kNotKept) continue;
        std::uint32_t& number = forward_[back];
        const bool added = number == kNotKept;
        if (added) number = static_cast<std::uint32_t>(ship_count++);
        fn(games[i], number, added);
      }
    } else if (filtering_) {
      for (std::size_t i = from; i < to; ++i) {
        if (!passes(stats_, games[i])) continue;
        const auto [number, added] = ships_.find_or_add(games[i].ship_id);
        ship_count += added ? 1 : 0;
        fn(games[i], number, added);
      }
    } else {
      for (std::size_t i = from; i < to; ++i) {
        const auto [number, added] = ships_.find_or_add(games[i].ship_id);
        ship_count += added ? 1 : 0;
        fn(games[i], number, added);
      }
    }
  }

 private:
  static constexpr std::uint32_t kNotKept = UINT32_MAX;
  const SessionStats& stats_;
  bool filtering_ = false;
  std::optional<std::uint64_t> limit_;
  std::size_t session_from_ = 0;
  std::vector<std::uint32_t> backward_;  // per game: its ship's number from the back, or kNotKept
  std::vector<std::uint32_t> forward_;   // per number from the back: the forward number, or kNotKept
  ShipIndex ships_;
};

template <bool Rated>
OverviewFigures figures_of(const SessionStats& stats, const ExpectedValuesData* expected) {
  WindowScan window(stats);
  const std::size_t session_from = window.session_from();
  std::vector<ShipScan<Rated>> ships;
  // A session holds a few hundred ships at most: room for them at once, rather than copies as the list grows.
  ships.reserve(std::min<std::size_t>(stats.games.size(), 512));
  std::size_t ship_count = 0;
  const auto add_ship = [&](const PerGameStat& game) {
    if constexpr (Rated) {
      ships.emplace_back(ev::expected_values_for_ship(expected, game.ship_id));
    } else {
      ships.emplace_back();
    }
  };
  // The per-game steps are inlined into each of the scan's loops.
  const auto add_game = [&](ShipScan<Rated> & ship, const PerGameStat& game) __attribute__((always_inline)) {
    if constexpr (Rated) {
      // A game the spread keeps needs no damage or frags extremes of its own: the spread's stand for it.
      if (ship.rating.add(game.damage, game.frags, game.is_win)) {
        ship.summary.add_without_damage_and_frag_extremes(game);
      } else {
        ship.summary.add(game);
      }
    } else {
      ship.summary.add(game);
    }
  };
  // The per-ship window before the session window: the ships' figures only.
  const auto before = [&](const PerGameStat& game, std::size_t index, bool added) __attribute__((always_inline)) {
    if (added) add_ship(game);
    add_game(ships[index], game);
  };
  window.scan(0, session_from, ship_count, before);
  if (session_from > 0) {
    for (auto& ship : ships) ship.before_session = ship.summary.counts();
  }
  // The session window: its records, and the order its ships first come in (its rating adds them so).
  std::vector<std::uint32_t> session_order;
  const std::size_t ships_before = ships.size();
  std::vector<bool> in_session(Rated && session_from > 0 ? ships_before : 0, false);
  RecordCounter records;
  const auto within = [&](const PerGameStat& game, std::size_t index, bool added) __attribute__((always_inline)) {
    if (added) add_ship(game);
    add_game(ships[index], game);
    records.add(game);
    if constexpr (Rated) {
      // Ships first seen here are new to the session window too.
      if (index >= ships_before) {
        if (added) session_order.push_back(static_cast<std::uint32_t>(index));
      } else if (!in_session[index]) {
        in_session[index] = true;
        session_order.push_back(static_cast<std::uint32_t>(index));
      }
    }
  };
  window.scan(session_from, stats.games.size(), ship_count, within);

  OverviewFigures out;
  SessionSummary& session = out.session;
  ev::RatingSums sums;
  const auto add_part = [&](const ShipScan<Rated>& ship) {
    const auto part = session_part(ship.summary.counts(), ship.before_session);
    session.games += part.games;
    session.frags =
        static_cast<std::int64_t>(static_cast<std::uint64_t>(session.frags) + static_cast<std::uint64_t>(part.frags));
    session.wins += part.with(1);
    session.losses += part.with(2);
    session.draws += part.with(4);
    session.decided += part.games - part.outcomes[0];
    if constexpr (Rated) {
      if (const auto& values = ship.rating.expected()) {
        add_session_battles(sums, *values, part.damage, part.frags, part.with(1), part.games);
      }
    }
  };
  if constexpr (Rated) {
    for (const std::uint32_t i : session_order) add_part(ships[i]);
    session.rating = rating_of(sums);
  } else {
    for (const auto& ship : ships) add_part(ship);
  }
  records.finish(session);

  out.ships.reserve(ships.size());
  for (auto& ship : ships) {
    if constexpr (Rated) {
      if (const auto kept = ship.rating.kept_figures()) {
        ship.summary.widen(kept->least_damage, kept->most_damage, kept->least_frags, kept->most_frags);
      }
    }
    auto summary = std::move(ship.summary).finish();
    std::optional<quillhaven_viewmodel::session_stats::RatingSpread> rating;
    if constexpr (Rated) rating = ship.rating.finish(summary);
    out.ships.push_back({std::move(summary), std::move(rating)});
  }
  return out;
}

}  // namespace

SessionSummary session_summary(const SessionStats& stats, const ExpectedValuesData* expected) {
  SummaryCounter counter;
  // Per ship in the order it first comes: its expected values and battles.
  struct Ship {
    std::optional<ev::ShipExpectedValues> expected;
    std::uint64_t damage = 0, wins = 0, battles = 0;
    std::int64_t frags = 0;
  };
  std::vector<Ship> ships;
  ShipIndex index;
  for_each_in_window(stats, [&](const PerGameStat& game) {
    counter.add(game);
    if (expected == nullptr) return;
    const auto [at, added] = index.find_or_add(game.ship_id);
    if (added) ships.push_back({ev::expected_values_for_ship(expected, game.ship_id)});
    Ship& ship = ships[at];
    ship.damage += game.damage;
    ship.frags += game.frags;
    ship.wins += game.is_win ? 1 : 0;
    ++ship.battles;
  });
  SessionSummary out;
  counter.finish(out);
  if (expected != nullptr) {
    ev::RatingSums sums;
    for (const Ship& ship : ships) {
      if (ship.expected) add_session_battles(sums, *ship.expected, ship.damage, ship.frags, ship.wins, ship.battles);
    }
    out.rating = rating_of(sums);
  }
  return out;
}

std::vector<ShipTotals> ship_totals(const SessionStats& stats, const ExpectedValuesData* expected) {
  return overview_figures(stats, expected).ships;
}

OverviewFigures overview_figures(const SessionStats& stats, const ExpectedValuesData* expected) {
  return expected != nullptr ? figures_of<true>(stats, expected) : figures_of<false>(stats, nullptr);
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
