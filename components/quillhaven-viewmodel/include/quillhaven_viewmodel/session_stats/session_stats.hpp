#pragma once
// Aggregates of a group of games of the session statistics: counts, extremes and totals of the per-game
// figures, the group's personal rating and the rows of a ship's table. Works on the statistics tab's own
// per-game records (any type with the fields of PerGameFigures), passed by reference.

#include <algorithm>
#include <array>
#include <bit>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "krev_replay_insights/expected_values/expected_values.hpp"

namespace quillhaven_viewmodel::session_stats {

using krev_replay_insights::expected_values::ExpectedValuesData;

// The fields of one game that the aggregates read.
template <class G>
concept PerGameFigures = requires(const G& g) {
  { g.ship_id } -> std::convertible_to<std::uint64_t>;
  { g.sort_key } -> std::convertible_to<std::string_view>;
  { g.damage } -> std::convertible_to<std::uint64_t>;
  { g.spotting_damage } -> std::convertible_to<std::uint64_t>;
  { g.frags } -> std::convertible_to<std::int64_t>;
  { g.raw_xp } -> std::convertible_to<std::int64_t>;
  { g.base_xp } -> std::convertible_to<std::int64_t>;
  { g.is_win } -> std::convertible_to<bool>;
  { g.is_loss } -> std::convertible_to<bool>;
  { g.is_draw } -> std::convertible_to<bool>;
};

template <class T>
struct StatSpread {
  std::optional<T> lowest;
  std::optional<T> highest;
  T total{};
  bool operator==(const StatSpread&) const = default;
};

struct GamesSummary {
  std::optional<std::uint64_t> ship_id;  // of the first game
  StatSpread<std::uint64_t> damage;
  StatSpread<std::uint64_t> spotting_damage;
  StatSpread<std::int64_t> frags;
  StatSpread<std::int64_t> raw_xp;
  StatSpread<std::int64_t> base_xp;
  std::string latest_sort_key;  // the greatest in byte order
  std::uint64_t wins = 0, losses = 0, draws = 0;
  std::uint64_t games = 0;
  bool operator==(const GamesSummary&) const = default;
};

struct RatedValue {
  double value = 0;
  std::uint8_t band = krev_replay_insights::expected_values::NO_RATING_BAND;
  bool operator==(const RatedValue&) const = default;
};

struct RatingSpread {
  RatedValue lowest;
  RatedValue highest;
  RatedValue average;  // the rating of the summed group, not the mean of the games' ratings
  bool operator==(const RatingSpread&) const = default;
};

// "day.month.year time" as "year-month-day time"; any other text unchanged.
[[nodiscard]] std::string game_time_sort_key(std::string_view game_time);

// Band 7 from 2450, 6 from 2100, 5 from 1750, 4 from 1550, 3 from 1350, 2 from 1100, 1 from 750, else 0.
[[nodiscard]] std::uint8_t rating_band_of(double rating);

// One game's or one group's figures as the rating sees them.
struct RatingInput {
  std::uint64_t ship_id = 0;
  std::uint64_t damage = 0;
  std::int64_t frags = 0;
  bool is_win = false;
};
// The rating core over plain figures; see rating_spread.
[[nodiscard]] std::optional<RatingSpread> rating_spread_of(std::span<const RatingInput> games,
                                                           const ExpectedValuesData& expected);

// Builds one ship's RatingSpread a game at a time from the ship's expected values, looked up once: the same
// result as rating_spread_of over the ship's games.
class RatingSpreadBuilder {
 public:
  explicit RatingSpreadBuilder(std::optional<krev_replay_insights::expected_values::ShipExpectedValues> expected)
      : expected_(expected) {
    if (expected_) {
      rate_.emplace(*expected_);
      monotone_ = rate_->monotone();
    }
  }
  void add(std::uint64_t damage, std::int64_t frags, bool is_win) {
    ++games_;
    damage_ += damage;
    frags_ += frags;
    wins_ += is_win ? 1 : 0;
    if (!rate_) return;
    // A game between the lowest and the highest rated one in every figure rates between them: it changes
    // neither, and is not rated.
    if (monotone_ && rated_ && low_.damage <= damage && low_.frags <= frags && (!low_.win || is_win) &&
        damage <= high_.damage && frags <= high_.frags && (high_.win || !is_win)) {
      return;
    }
    if (const auto rated = (*rate_)(damage, frags, is_win)) {
      if (!rated_ || *rated < lowest_) {
        lowest_ = *rated;
        low_ = {damage, frags, is_win};
      }
      if (!rated_ || *rated > highest_) {
        highest_ = *rated;
        high_ = {damage, frags, is_win};
      }
      rated_ = true;
    }
  }
  [[nodiscard]] std::optional<RatingSpread> finish() const;

 private:
  std::optional<krev_replay_insights::expected_values::ShipExpectedValues> expected_;
  std::optional<krev_replay_insights::expected_values::SingleBattleRating> rate_;
  struct Figures {
    std::uint64_t damage = 0;
    std::int64_t frags = 0;
    bool win = false;
  };
  Figures low_, high_;  // of the games rated lowest and highest
  bool monotone_ = false;
  bool rated_ = false;
  double lowest_ = 0, highest_ = 0;
  std::uint64_t damage_ = 0;
  std::int64_t frags_ = 0;
  std::uint32_t wins_ = 0;
  std::uint64_t games_ = 0;
};

namespace detail {
// a > b in byte order, as std::string_view compares, eight bytes at a time: one key per game is compared.
inline bool bytes_greater(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x = 0, y = 0;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y) {
      if constexpr (std::endian::native == std::endian::little) {
        x = std::byteswap(x);
        y = std::byteswap(y);
      }
      return x > y;
    }
  }
  for (; i < n; ++i) {
    if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) > static_cast<unsigned char>(b[i]);
  }
  return a.size() > b.size();
}

// A spread built without optionals: the first value sets both ends.
template <class T>
struct SpreadBuilder {
  T lowest{}, highest{}, total{};
  void first(T value) { lowest = highest = total = value; }
  void add(T value) {
    lowest = std::min(lowest, value);
    highest = std::max(highest, value);
    total = static_cast<T>(static_cast<std::uint64_t>(total) + static_cast<std::uint64_t>(value));
  }
  void into(StatSpread<T>& spread) const {
    spread.lowest = lowest;
    spread.highest = highest;
    spread.total = total;
  }
};
}  // namespace detail

// Builds a GamesSummary one game at a time, for callers that group the games as they scan them.
class SummaryBuilder {
 public:
  // Inlined into the callers' scans, which call it once per game.
  template <PerGameFigures G>
  [[gnu::always_inline]] void add(const G& game) {
    const std::string_view key = game.sort_key;
    if (games_ == 0) {
      ship_id_ = static_cast<std::uint64_t>(game.ship_id);
      damage_.first(game.damage);
      spotting_damage_.first(game.spotting_damage);
      frags_.first(game.frags);
      raw_xp_.first(game.raw_xp);
      base_xp_.first(game.base_xp);
      latest_ = key;
    } else {
      damage_.add(game.damage);
      spotting_damage_.add(game.spotting_damage);
      frags_.add(game.frags);
      raw_xp_.add(game.raw_xp);
      base_xp_.add(game.base_xp);
      if (detail::bytes_greater(key, latest_)) latest_ = key;
    }
    ++games_;
    // A win counts before a loss, a loss before a draw; added without branches, as outcomes come in any order.
    const bool win = game.is_win;
    const bool loss = !win && static_cast<bool>(game.is_loss);
    const bool draw = !win && !loss && static_cast<bool>(game.is_draw);
    wins_ += static_cast<std::uint64_t>(win);
    losses_ += static_cast<std::uint64_t>(loss);
    draws_ += static_cast<std::uint64_t>(draw);
  }
  // The games outlive the builder; the greatest key is copied once, here.
  [[nodiscard]] GamesSummary finish() && {
    GamesSummary summary;
    summary.games = games_;
    if (games_ == 0) return summary;
    summary.ship_id = ship_id_;
    damage_.into(summary.damage);
    spotting_damage_.into(summary.spotting_damage);
    frags_.into(summary.frags);
    raw_xp_.into(summary.raw_xp);
    base_xp_.into(summary.base_xp);
    summary.latest_sort_key = latest_;
    summary.wins = wins_;
    summary.losses = losses_;
    summary.draws = draws_;
    return summary;
  }

 private:
  std::uint64_t ship_id_ = 0;
  detail::SpreadBuilder<std::uint64_t> damage_, spotting_damage_;
  detail::SpreadBuilder<std::int64_t> frags_, raw_xp_, base_xp_;
  std::string_view latest_;
  std::uint64_t wins_ = 0, losses_ = 0, draws_ = 0, games_ = 0;
};

template <PerGameFigures G>
[[nodiscard]] GamesSummary summarize_games(const std::vector<const G*>& games) {
  SummaryBuilder builder;
  for (const G* game : games) builder.add(*game);
  return std::move(builder).finish();
}

// None for no games, games of several ships, or a ship without expected values.
template <PerGameFigures G>
[[nodiscard]] std::optional<RatingSpread> rating_spread(const std::vector<const G*>& games,
                                                        const ExpectedValuesData& expected) {
  std::vector<RatingInput> inputs;
  inputs.reserve(games.size());
  for (const G* game : games) {
    inputs.push_back({static_cast<std::uint64_t>(game->ship_id), game->damage, game->frags, game->is_win});
  }
  return rating_spread_of(inputs, expected);
}

// One ship's ratings: the lowest and highest of a single game, and that of all its games together.
using ShipRatingSummary = RatingSpread;

template <PerGameFigures G>
[[nodiscard]] std::optional<ShipRatingSummary> ship_rating_summary(const std::vector<const G*>& games,
                                                                   const ExpectedValuesData& expected) {
  return rating_spread(games, expected);
}

// The statistics of a ship's table, in the order of its rows.
enum class ShipStat : std::uint8_t { PersonalRating, Damage, SpottingDamage, Frags, RawXp, BaseXp };

struct StatCell {
  std::string text;
  std::optional<std::uint8_t> band;  // drawn in the rating band's colours
  bool operator==(const StatCell&) const = default;
};

struct ShipStatRow {
  enum Column : std::size_t { Min, Max, Total, Average };
  ShipStat stat = ShipStat::Damage;
  std::array<StatCell, 4> cells;  // indexed by Column
  bool operator==(const ShipStatRow&) const = default;
};

// The personal-rating row (only with a rating), then damage, spotting damage, frags, raw and base XP.
// Integers are grouped for the locale; averages divide the totals by the number of games.
[[nodiscard]] std::vector<ShipStatRow> ship_stat_rows(const GamesSummary& summary,
                                                      const std::optional<ShipRatingSummary>& rating,
                                                      std::optional<std::string_view> locale);

}  // namespace quillhaven_viewmodel::session_stats
