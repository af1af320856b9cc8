#include "quillhaven_viewmodel/session_stats/session_stats.hpp"

namespace quillhaven_viewmodel::session_stats {

namespace ev = krev_replay_insights::expected_values;

std::uint8_t rating_band_of(double rating) { return ev::rating_band_for(rating); }

std::optional<RatingSpread> rating_spread_of(std::span<const RatingInput> games, const ExpectedValuesData& expected) {
  if (games.empty()) return std::nullopt;
  const auto ship = games.front().ship_id;
  if (std::ranges::any_of(games, [&](const RatingInput& g) { return g.ship_id != ship; })) return std::nullopt;
  std::optional<double> lowest, highest;
  std::uint64_t damage = 0;
  std::int64_t frags = 0;
  std::uint32_t wins = 0;
  for (const auto& game : games) {
    const ev::ShipBattleTotals one{ship, game.damage, game.frags, 1, game.is_win ? 1u : 0u};
    if (const auto rated = ExpectedValuesData::rating(&expected, std::span(&one, 1))) {
      lowest = lowest ? std::min(*lowest, rated->value) : rated->value;
      highest = highest ? std::max(*highest, rated->value) : rated->value;
    }
    damage += game.damage;
    frags += game.frags;
    wins += game.is_win ? 1 : 0;
  }
  if (!lowest) return std::nullopt;
  const auto battles = static_cast<std::uint32_t>(std::min<std::size_t>(games.size(), UINT32_MAX));
  const ev::ShipBattleTotals group{ship, damage, frags, battles, wins};
  const auto average = ExpectedValuesData::rating(&expected, std::span(&group, 1));
  if (!average) return std::nullopt;
  return RatingSpread{
      {*lowest, rating_band_of(*lowest)}, {*highest, rating_band_of(*highest)}, {average->value, average->band}};
}

}  // namespace quillhaven_viewmodel::session_stats
