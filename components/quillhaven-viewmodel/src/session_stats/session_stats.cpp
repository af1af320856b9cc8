/*
 * Summarises a group of games into rating spreads and table rows. The rating builder keeps damage
 * extremes per frag count and outcome, and finish rates only those that could set the lowest or
 * highest value, then derives the average from the group's totals. Those totals have to cover the
 * same games that were fed to the builder. The row functions then format the finished figures for
 * a locale, leaving cells blank where there is nothing to show.
 */
#include "quillhaven_viewmodel/session_stats/session_stats.hpp"

#include "quillhaven_viewmodel/formatting/grouping.hpp"

#include <fmt/format.h>

#include <type_traits>

namespace quillhaven_viewmodel::session_stats {

namespace ev = krev_replay_insights::expected_values;

std::uint8_t rating_band_of(double rating) { return ev::rating_band_for(rating); }

// Rearranges "DD.MM.YYYY rest" into "YYYY-MM-DD rest" so that plain string order is time order.
// Parts are not padded, so this relies on fixed-width days and months. Text without a space, or
// without exactly two dots before it, comes back unchanged.
std::string game_time_sort_key(std::string_view game_time) {
  const auto space = game_time.find(' ');
  if (space == std::string_view::npos) return std::string(game_time);
  const std::string_view date = game_time.substr(0, space);
  const auto first_dot = date.find('.');
  if (first_dot == std::string_view::npos) return std::string(game_time);
  const auto second_dot = date.find('.', first_dot + 1);
  if (second_dot == std::string_view::npos || date.find('.', second_dot + 1) != std::string_view::npos) {
    return std::string(game_time);
  }
  const std::string_view day = date.substr(0, first_dot);
  const std::string_view month = date.substr(first_dot + 1, second_dot - first_dot - 1);
  const std::string_view year = date.substr(second_dot + 1);
  std::string key;
  key.reserve(game_time.size());
  key.append(year).append("-").append(month).append("-").append(day).append(" ").append(game_time.substr(space + 1));
  return key;
}

void RatingSpreadBuilder::rate(std::uint64_t damage, std::int64_t frags, bool is_win) {
  const auto rated = (*rate_)(damage, frags, is_win);
  if (!rated) return;
  // lowest_ and highest_ mean nothing until rated_ is set, so the first rating replaces both;
  // rated_ has to change after these two lines.
  lowest_ = !rated_ || *rated < lowest_ ? *rated : lowest_;
  highest_ = !rated_ || *rated > highest_ ? *rated : highest_;
  rated_ = true;
}

std::optional<RatingSpreadBuilder::KeptFigures> RatingSpreadBuilder::kept_figures() const {
  std::optional<KeptFigures> kept;
  for (std::size_t i = 0; i < extremes_.size(); ++i) {
    const Extremes& e = extremes_[i];
    if (e.empty()) continue;
    // Losses and wins occupy consecutive blocks of kFragBuckets, so the remainder is the frag
    // count in either block: index kFragBuckets + 3 is a win with 3 frags.
    const auto frags = static_cast<std::int64_t>(i % kFragBuckets);
    if (!kept) {
      kept = KeptFigures{e.least, e.most, frags, frags};
      continue;
    }
    kept->least_damage = std::min<std::uint64_t>(kept->least_damage, e.least);
    kept->most_damage = std::max<std::uint64_t>(kept->most_damage, e.most);
    kept->least_frags = std::min(kept->least_frags, frags);
    kept->most_frags = std::max(kept->most_frags, frags);
  }
  return kept;
}

std::optional<RatingSpread> RatingSpreadBuilder::finish(const GamesSummary& group) const {
  if (!expected_) return std::nullopt;
  bool rated = rated_;
  // Local copies let this const method extend the range without changing the builder.
  double lowest = lowest_, highest = highest_;
  const auto take = [&](std::uint32_t damage, std::size_t frags, bool win) {
    const auto value = (*rate_)(damage, static_cast<std::int64_t>(frags), win);
    if (!value) return;
    lowest = !rated || *value < lowest ? *value : lowest;
    highest = !rated || *value > highest ? *value : highest;
    rated = true;
  };
  // A kept extreme is rated unless another one with at least its frags, outcome and damage (for the highest)
  // or at most them (for the lowest) has been: it cannot rate past that one.
  const Extremes* losses = extremes_.data();
  const Extremes* wins = extremes_.data() + kFragBuckets;
  // Starting at -1 lets an extreme with 0 damage still be rated.
  std::int64_t most_won = -1, most_any = -1;
  // Runs from most frags to fewest. With a win at 5 frags and 80000 damage, a loss at 4 frags and
  // 85000 is rated because it did more damage, but a win at 3 frags and 70000 is skipped.
  for (std::size_t f = kFragBuckets; f-- > 0;) {
    if (!wins[f].empty() && wins[f].most > most_won) {
      take(wins[f].most, f, true);
      most_won = wins[f].most;
    }
    // Wins raise the bar for losses, but a loss never raises most_won: a win with the same figures
    // may still rate higher.
    most_any = std::max(most_any, most_won);
    if (!losses[f].empty() && losses[f].most > most_any) {
      take(losses[f].most, f, false);
      most_any = losses[f].most;
    }
  }
  std::int64_t least_lost = INT64_MAX, least_any = INT64_MAX;
  // The mirror scan for the lowest runs from fewest frags up. Here losses lower the bar for wins,
  // and wins do not affect least_lost.
  for (std::size_t f = 0; f < kFragBuckets; ++f) {
    if (!losses[f].empty() && losses[f].least < least_lost) {
      take(losses[f].least, f, false);
      least_lost = losses[f].least;
    }
    least_any = std::min(least_any, least_lost);
    if (!wins[f].empty() && wins[f].least < least_any) {
      take(wins[f].least, f, true);
      least_any = wins[f].least;
    }
  }
  if (!rated) return std::nullopt;
  // The average rates the summed damage, frags and wins together; it is not the mean of the
  // single-game ratings.
  ev::RatingSums sums;
  // The win count as 32 bits, as a ship's battle totals hold it.
  sums.add(*expected_, static_cast<double>(group.damage.total), static_cast<double>(group.frags.total),
           static_cast<std::uint32_t>(group.wins),
           static_cast<std::uint32_t>(std::min<std::uint64_t>(group.games, UINT32_MAX)));
  const auto average = ev::rating_of_sums(sums);
  if (!average) return std::nullopt;
  return RatingSpread{
      {lowest, rating_band_of(lowest)}, {highest, rating_band_of(highest)}, {average->value, average->band}};
}

std::optional<RatingSpread> rating_spread_of(std::span<const RatingInput> games, const ExpectedValuesData& expected) {
  if (games.empty()) return std::nullopt;
  const auto ship = games.front().ship_id;
  // Expected values belong to one ship, so a mixed list has no common basis and gives no spread.
  if (std::ranges::any_of(games, [&](const RatingInput& g) { return g.ship_id != ship; })) return std::nullopt;
  RatingSpreadBuilder builder(ev::expected_values_for_ship(&expected, ship));
  // Only the totals that finish reads are filled in; the other summary figures keep their
  // defaults.
  GamesSummary group;
  for (const auto& game : games) {
    builder.add(game.damage, game.frags, game.is_win);
    ++group.games;
    group.damage.total += game.damage;
    group.frags.total += game.frags;
    group.wins += game.is_win ? 1 : 0;
  }
  return builder.finish(group);
}

namespace {

StatCell rating_cell(const RatedValue& rated) {
  std::string text = fmt::format("{:.0f}", rated.value);
  return {text, rated.band, text};
}

template <class T>
StatCell grouped(const std::optional<T>& value, const GroupingPolicy& policy) {
  // A missing figure gives a blank cell rather than a zero.
  if (!value) return {};
  if constexpr (std::is_signed_v<T>) {
    // The shown text is grouped for the locale, while the plain text keeps bare digits.
    return {format_grouped_signed(*value, policy), std::nullopt, std::to_string(*value)};
  } else {
    return {format_grouped_integer(*value, policy), std::nullopt, std::to_string(*value)};
  }
}

template <class T>
ShipStatRow figure_row(ShipStat stat, const StatSpread<T>& spread, std::uint64_t games, const GroupingPolicy& policy) {
  ShipStatRow row{stat,
                  {grouped(spread.lowest, policy), grouped(spread.highest, policy),
                   grouped(std::optional<T>(spread.total), policy), StatCell{}}};
  // Without games the average cell stays blank, which also avoids dividing by zero.
  if (games == 0) return row;
  auto& average = row.cells[ShipStatRow::Average];
  // Frag averages are small, so they keep two decimals: 7 frags in 3 games show 2.33, where
  // integer division would give 2.
  if (stat == ShipStat::Frags) {
    average.text = fmt::format("{:.2f}", static_cast<double>(spread.total) / static_cast<double>(games));
    // games is cast to the signed type because dividing by the unsigned count would first turn a
    // negative total into a huge positive one. With the cast, -7 over 2 gives -3.
    average.plain = average.text;
  } else if constexpr (std::is_signed_v<T>) {
    // Division of the signed total truncates toward zero.
    average = grouped(std::optional<T>(spread.total / static_cast<T>(games)), policy);
  } else {
    average = grouped(std::optional<T>(spread.total / games), policy);
  }
  return row;
}

}  // namespace

std::vector<ShipStatRow> ship_stat_rows(const GamesSummary& summary, const std::optional<ShipRatingSummary>& rating,
                                        std::optional<std::string_view> locale) {
  const GroupingPolicy policy = grouping_policy_for(locale);
  std::vector<ShipStatRow> rows;
  // Five figure rows plus the optional rating row.
  rows.reserve(6);
  if (rating) {
    // Cells run lowest, highest, total, average; ratings have no total, so the third is blank.
    rows.push_back(
        {ShipStat::PersonalRating,
         {rating_cell(rating->lowest), rating_cell(rating->highest), StatCell{}, rating_cell(rating->average)}});
  }
  rows.push_back(figure_row(ShipStat::Damage, summary.damage, summary.games, policy));
  rows.push_back(figure_row(ShipStat::SpottingDamage, summary.spotting_damage, summary.games, policy));
  rows.push_back(figure_row(ShipStat::Frags, summary.frags, summary.games, policy));
  rows.push_back(figure_row(ShipStat::RawXp, summary.raw_xp, summary.games, policy));
  rows.push_back(figure_row(ShipStat::BaseXp, summary.base_xp, summary.games, policy));
  return rows;
}

}  // namespace quillhaven_viewmodel::session_stats
