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
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// result as rating_spread_of over the ship's games. The average comes from the group's summary, which the
// caller makes of the same games.
class RatingSpreadBuilder {
 public:
  explicit RatingSpreadBuilder(std::optional<krev_replay_insights::expected_values::ShipExpectedValues> expected)
      : expected_(expected) {
    // Without values nothing is rated; the kept figures still serve the caller's summary.
    if (expected_) {
      rate_.emplace(*expected_);
      by_figures_ = rate_->monotone();
    }
  }
  // True when the game is kept in kept_figures (its damage and frags extremes stand for it there).
  [[gnu::always_inline]] bool add(std::uint64_t damage, std::int64_t frags, bool is_win) {
    // Where more damage, more frags or a win never rate lower, only the least and the most damage of each
    // outcome and frag count can rate lowest or highest: those are kept, and rated at finish. Other games
    // (rare frag counts, vast damage) are rated at once.
    const auto bucket = static_cast<std::uint64_t>(frags);
    if (by_figures_ && bucket < kFragBuckets && damage <= UINT32_MAX) [[likely]] {
      Extremes& e = extremes_[(is_win ? kFragBuckets : 0) + bucket];
      const auto d = static_cast<std::uint32_t>(damage);
      e.least = std::min(e.least, d);
      e.most = std::max(e.most, d);
      return true;
    }
    if (rate_) rate(damage, frags, is_win);
    return false;
  }
  // The least and most damage and frags of the games kept; none when no game was.
  struct KeptFigures {
    std::uint64_t least_damage = 0, most_damage = 0;
    std::int64_t least_frags = 0, most_frags = 0;
  };
  [[nodiscard]] std::optional<KeptFigures> kept_figures() const;
  // `group` summarises the games given to add.
  [[nodiscard]] std::optional<RatingSpread> finish(const GamesSummary& group) const;
  [[nodiscard]] const std::optional<krev_replay_insights::expected_values::ShipExpectedValues>& expected() const {
    return expected_;
  }

 private:
  static constexpr std::size_t kFragBuckets = 6;  // frags 0 to 5, per outcome
  struct Extremes {
    std::uint32_t least = UINT32_MAX, most = 0;  // damage; no game while least > most
    [[nodiscard]] bool empty() const { return least > most; }
  };
  void rate(std::uint64_t damage, std::int64_t frags, bool is_win);

  // What add reads comes first, beside the caller's summary of the ship.
  bool by_figures_ = true;
  std::array<Extremes, 2 * kFragBuckets> extremes_{};  // losses, then wins; by frags
  std::optional<krev_replay_insights::expected_values::ShipExpectedValues> expected_;
  std::optional<krev_replay_insights::expected_values::SingleBattleRating> rate_;
  bool rated_ = false;  // by rate
  double lowest_ = 0, highest_ = 0;
};

namespace detail {
// a > b in byte order, as std::string_view compares: one key per game is compared. The first 16 bytes at once
// where both have them (a key's date and time mostly differ there), then eight at a time.
[[gnu::always_inline]] inline bool bytes_greater(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
#if defined(__SSE2__)
  if (n >= 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a.data()));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.data()));
    const unsigned differ = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) & 0xFFFFU;
    if (differ != 0) {
      const auto at = static_cast<std::size_t>(std::countr_zero(differ));
      return static_cast<unsigned char>(a[at]) > static_cast<unsigned char>(b[at]);
    }
    i = 16;
  }
#endif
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

// A spread built without optionals or a first-game case: the ends start past every value, so that the first
// value sets both.
template <class T>
struct SpreadBuilder {
  T lowest = std::numeric_limits<T>::max(), highest = std::numeric_limits<T>::lowest(), total{};
  [[gnu::always_inline]] void add(T value) {
    lowest = std::min(lowest, value);
    highest = std::max(highest, value);
    total = static_cast<T>(static_cast<std::uint64_t>(total) + static_cast<std::uint64_t>(value));
  }
  [[gnu::always_inline]] void add_to_total(T value) {
    total = static_cast<T>(static_cast<std::uint64_t>(total) + static_cast<std::uint64_t>(value));
  }
  void widen(T least, T most) {
    lowest = std::min(lowest, least);
    highest = std::max(highest, most);
  }
  // Only after a value was added.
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
  // Inlined into the callers' scans, which call it once per game. Without branches on the game's figures or
  // outcome, which follow no pattern.
  template <PerGameFigures G>
  [[gnu::always_inline]] void add(const G& game) {
    add_game<true>(game);
  }
  // As add, leaving the damage and frags extremes to a later widen: a caller that keeps them otherwise.
  template <PerGameFigures G>
  [[gnu::always_inline]] void add_without_damage_and_frag_extremes(const G& game) {
    add_game<false>(game);
  }
  void widen(std::uint64_t least_damage, std::uint64_t most_damage, std::int64_t least_frags, std::int64_t most_frags) {
    damage_.widen(least_damage, most_damage);
    frags_.widen(least_frags, most_frags);
  }

  // What the callers' own counts read of the games added so far.
  struct Counts {
    std::uint64_t games = 0, damage = 0;
    std::int64_t frags = 0;
    std::array<std::uint64_t, 8> outcomes{};  // by is_win + 2 is_loss + 4 is_draw
    [[nodiscard]] std::uint64_t with(unsigned flag) const {
      std::uint64_t n = 0;
      for (unsigned i = 0; i < outcomes.size(); ++i) n += (i & flag) != 0 ? outcomes[i] : 0;
      return n;
    }
  };
  [[nodiscard]] Counts counts() const {
    Counts c;
    c.outcomes = outcomes_;
    c.games = games_;
    c.damage = damage_.total;
    c.frags = frags_.total;
    return c;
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
    const auto& o = outcomes_;
    summary.wins = o[1] + o[3] + o[5] + o[7];
    summary.losses = o[2] + o[6];
    summary.draws = o[4];
    return summary;
  }

 private:
  template <bool Extremes, PerGameFigures G>
  [[gnu::always_inline]] void add_game(const G& game) {
    const std::string_view key = game.sort_key;
    const auto ship = static_cast<std::uint64_t>(game.ship_id);
    ship_id_ = games_ == 0 ? ship : ship_id_;
    if constexpr (Extremes) {
      damage_.add(game.damage);
      frags_.add(game.frags);
    } else {
      damage_.add_to_total(game.damage);
      frags_.add_to_total(game.frags);
    }
    spotting_damage_.add(game.spotting_damage);
    raw_xp_.add(game.raw_xp);
    base_xp_.add(game.base_xp);
    // The first key is greater than the empty one unless it is empty too, which is the same.
    if (detail::bytes_greater(key, latest_)) latest_ = key;
    ++games_;
    // The games by their outcome flags, counted without branches: the summary's counts (a win before a loss,
    // a loss before a draw) and a caller's other counts both come from them.
    const unsigned outcome = (static_cast<bool>(game.is_win) ? 1U : 0U) | (static_cast<bool>(game.is_loss) ? 2U : 0U) |
                             (static_cast<bool>(game.is_draw) ? 4U : 0U);
    ++outcomes_[outcome];
  }

  std::uint64_t ship_id_ = 0;
  detail::SpreadBuilder<std::uint64_t> damage_, spotting_damage_;
  detail::SpreadBuilder<std::int64_t> frags_, raw_xp_, base_xp_;
  std::string_view latest_;
  std::uint64_t games_ = 0;
  std::array<std::uint64_t, 8> outcomes_{};  // as Counts::outcomes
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
  // The number as data exports write it: digits, a sign and a decimal point, never a group separator.
  std::string plain;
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
