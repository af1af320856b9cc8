#pragma once
// The expected values that a player-statistics website publishes per ship (average damage, frags and
// win rate), and the personal rating band of a player's results measured against them.

#include "krev_core/string_map.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace krev_replay_insights::expected_values {

struct ShipExpectedValues {
  double average_damage_dealt = 0;  // damage per battle
  double average_frags = 0;         // frags per battle
  double win_rate = 0;              // percent, 0 to 100
  bool operator==(const ShipExpectedValues&) const = default;
};

// A ship's entry: its values, or nothing when the site lists the ship without values.
using ShipExpectedValuesEntry = std::optional<ShipExpectedValues>;

// One ship's results given to the rating: the sums over `battles` battles.
struct ShipBattleTotals {
  std::uint64_t ship_id = 0;  // game parameter id
  std::uint64_t damage = 0;
  std::int64_t frags = 0;
  std::uint32_t battles = 0;
  std::uint32_t wins = 0;
};

// The sums the rating is made of: the results over every rated battle, and what the expected values
// predict for the same battles. Kept as a running total when a rating follows a growing list of games.
struct RatingSums {
  std::uint64_t battles = 0;  // 64 bits, so that many battles cannot wrap the count round to 0
  double damage = 0, frags = 0, wins = 0;
  double expected_damage = 0, expected_frags = 0, expected_wins = 0;
  // Adds `battles_played` battles of one ship with these values.
  void add(const ShipExpectedValues& expected, double damage_dealt, double frags_made, double wins_made,
           std::uint32_t battles_played) {
    const double b = battles_played;
    battles += battles_played;
    damage += damage_dealt;
    frags += frags_made;
    wins += wins_made;
    expected_damage += b * expected.average_damage_dealt;
    expected_frags += b * expected.average_frags;
    expected_wins += expected.win_rate / 100 * b;
  }
};

// A band is a krev_core::PersonalRatingTier code, 0 to 7, or this.
inline constexpr std::uint8_t NO_RATING_BAND = 255;

class ExpectedValuesError {
 public:
  enum class Kind : std::uint8_t {
    InvalidJson,     // not JSON, or more than one value
    TooDeep,         // nesting past the reader's limit
    NotAnObject,     // the document is neither an object nor an array
    WrongLength,     // the array form does not hold exactly the time and the data
    MissingMember,   // "time" or "data" absent
    RepeatedMember,  // "time" or "data" given twice
    InvalidTime,     // "time" is not a non-negative integer
    InvalidData,     // "data" is not an object
    InvalidEntry,    // a ship's entry is neither values nor empty
  };

  ExpectedValuesError(Kind kind, std::string detail = {}) : kind_(kind), detail_(std::move(detail)) {}
  Kind kind() const { return kind_; }
  // The member name, or where the JSON broke; empty for the other kinds.
  const std::string& detail() const { return detail_; }
  std::string to_string() const;

 private:
  Kind kind_;
  std::string detail_;
};

// A personal rating and its band.
struct PersonalRating {
  double value = 0;
  std::uint8_t band = NO_RATING_BAND;
  bool operator==(const PersonalRating&) const = default;
};

struct ExpectedValuesData {
  std::uint64_t time = 0;                              // when the site computed the values; the rating does not use it
  krev_core::StringMap<ShipExpectedValuesEntry> data;  // by ship id as decimal text

  // The site's JSON document: {"time": ..., "data": {"<ship id>": entry, ...}}. An entry is an object
  // with "average_damage_dealt", "average_frags" and "win_rate", an array of those three numbers, or an
  // array of nulls (no values). Members the reader does not know are ignored; a known member given
  // twice fails the whole read. The document may also be the array [time, data]. "time" is an integer
  // written without sign, fraction or exponent; only white space may follow the document.
  [[nodiscard]] static std::expected<ExpectedValuesData, ExpectedValuesError> from_json(std::string_view text);

  // The band of the results of `totals` against `data`; null `data` means no values are loaded. Ships
  // without values are left out. NO_RATING_BAND when nothing is left, no battle counts, or the expected
  // damage is 0.
  static std::uint8_t rating_band(const ExpectedValuesData* data, std::span<const ShipBattleTotals> totals);
  // The same with the rating itself; none where rating_band gives NO_RATING_BAND.
  [[nodiscard]] static std::optional<PersonalRating> rating(const ExpectedValuesData* data,
                                                            std::span<const ShipBattleTotals> totals);
};

// The band a rating falls in, 0 to 7 (the first threshold it reaches from the top).
inline std::uint8_t rating_band_for(double rating) {
  constexpr std::array<double, 7> kThresholds{2450, 2100, 1750, 1550, 1350, 1100, 750};
  for (std::size_t i = 0; i < kThresholds.size(); ++i) {
    if (rating >= kThresholds[i]) return static_cast<std::uint8_t>(7 - i);
  }
  return 0;
}

namespace detail {
// max(0, x) where NaN counts as 0.
inline double floored(double x) { return x > 0 ? x : 0; }
inline double damage_term(double damage, double expected) { return floored((damage / expected - 0.4) / 0.6); }
inline double frags_term(double frags, double expected) { return floored((frags / expected - 0.1) / 0.9); }
// 1 - 0.7 as doubles give it, not 0.3.
inline double wins_term(double wins, double expected) { return floored((wins / expected - 0.7) / (1.0 - 0.7)); }
inline double rating_of_terms(double damage, double frags, double wins) {
  return (300 * frags + 700 * damage) + 150 * wins;
}
}  // namespace detail

// The rating of `sums`; none when no battle counts or the expected damage is 0. Inline: the statistics rate
// every game of a session on its own.
[[nodiscard]] inline std::optional<PersonalRating> rating_of_sums(const RatingSums& sums) {
  if (sums.battles == 0 || sums.expected_damage == 0) return std::nullopt;
  const double rating = detail::rating_of_terms(detail::damage_term(sums.damage, sums.expected_damage),
                                                detail::frags_term(sums.frags, sums.expected_frags),
                                                detail::wins_term(sums.wins, sums.expected_wins));
  return PersonalRating{rating, rating_band_for(rating)};
}

// One battle's rating against one ship's values: the value of rating_of_sums over that battle alone, with what
// does not change from battle to battle (the expected sums, both win terms) worked out once.
class SingleBattleRating {
 public:
  explicit SingleBattleRating(const ShipExpectedValues& expected) {
    RatingSums one;
    one.add(expected, 0, 0, 0, 1);
    expected_damage_ = one.expected_damage;
    expected_frags_ = one.expected_frags;
    expected_wins_ = one.expected_wins;
    win_term_ = detail::wins_term(0.0 + 1.0, expected_wins_);
    loss_term_ = detail::wins_term(0.0 + 0.0, expected_wins_);
  }
  [[nodiscard]] std::optional<double> operator()(std::uint64_t damage, std::int64_t frags, bool win) const {
    if (expected_damage_ == 0) return std::nullopt;
    return detail::rating_of_terms(detail::damage_term(0.0 + static_cast<double>(damage), expected_damage_),
                                   detail::frags_term(0.0 + static_cast<double>(frags), expected_frags_),
                                   win ? win_term_ : loss_term_);
  }
  // True when every expected sum is positive and finite: then more damage, more frags or a win never rate
  // lower, as each rounded step of the rating keeps the order of its operands.
  [[nodiscard]] bool monotone() const {
    const auto positive = [](double x) { return x > 0 && x < std::numeric_limits<double>::infinity(); };
    return positive(expected_damage_) && positive(expected_frags_) && positive(expected_wins_);
  }

 private:
  double expected_damage_ = 0, expected_frags_ = 0, expected_wins_ = 0;
  double win_term_ = 0, loss_term_ = 0;
};

// The ship's values; nothing when `data` is null, the ship is not listed or its entry is empty.
std::optional<ShipExpectedValues> expected_values_for_ship(const ExpectedValuesData* data, std::uint64_t ship_id);

}  // namespace krev_replay_insights::expected_values
