#pragma once
// Aggregates of a group of games of the session statistics: counts, extremes and totals of the per-game
// figures, the group's personal rating and the rows of a ship's table. Works on the statistics tab's own
// per-game records (any type with the fields of PerGameFigures), passed by reference.

#include <algorithm>
#include <array>
#include <concepts>
#include <cstdint>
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

namespace detail {
template <class T>
void add(StatSpread<T>& spread, T value) {
  spread.lowest = spread.lowest ? std::min(*spread.lowest, value) : value;
  spread.highest = spread.highest ? std::max(*spread.highest, value) : value;
  // Wraps like the unsigned sum would; real values never get near.
  spread.total = static_cast<T>(static_cast<std::uint64_t>(spread.total) + static_cast<std::uint64_t>(value));
}
}  // namespace detail

// Builds a GamesSummary one game at a time, for callers that group the games as they scan them.
class SummaryBuilder {
 public:
  template <PerGameFigures G>
  void add(const G& game) {
    if (summary_.games == 0) summary_.ship_id = static_cast<std::uint64_t>(game.ship_id);
    ++summary_.games;
    if (game.is_win) {
      ++summary_.wins;
    } else if (game.is_loss) {
      ++summary_.losses;
    } else {
      summary_.draws += game.is_draw ? 1 : 0;
    }
    detail::add<std::uint64_t>(summary_.damage, game.damage);
    detail::add<std::uint64_t>(summary_.spotting_damage, game.spotting_damage);
    detail::add<std::int64_t>(summary_.frags, game.frags);
    detail::add<std::int64_t>(summary_.raw_xp, game.raw_xp);
    detail::add<std::int64_t>(summary_.base_xp, game.base_xp);
    // The games outlive the builder; the greatest key is copied once, at the end.
    const std::string_view key = game.sort_key;
    if (summary_.games == 1 || key > latest_) latest_ = key;
  }
  [[nodiscard]] GamesSummary finish() && {
    summary_.latest_sort_key = latest_;
    return std::move(summary_);
  }

 private:
  GamesSummary summary_;
  std::string_view latest_;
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
