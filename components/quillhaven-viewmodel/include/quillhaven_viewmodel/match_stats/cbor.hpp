#pragma once
// The CBOR exchange with the build site's statistics service: the request as it goes out and the answer
// as it comes back, decoded strictly (a wrong item type or a doubled key refuses the whole answer).

#include "quillhaven_viewmodel/match_stats/match_stats.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillhaven_viewmodel::match_stats {

enum class PlayerStatus : std::uint8_t { Ok, Hidden, Unavailable, Unknown };

struct PlayerStatsOut {
  std::int64_t account_id = 0;
  std::string region;
  std::uint64_t ship_id = 0;
  PlayerStatus status = PlayerStatus::Unknown;
  std::string status_text;  // as the service sent it, also for an unknown status
  std::optional<std::int64_t> battles;
  std::optional<double> overall_win_rate;
  std::optional<std::int64_t> overall_avg_damage;
  std::optional<double> ship_win_rate;
  std::optional<std::int64_t> ship_battles;
  std::optional<std::int64_t> ship_avg_damage;
  std::optional<double> ship_pr;
  std::optional<double> pr;
  bool operator==(const PlayerStatsOut&) const = default;
};

struct MatchStatsResponse {
  std::int64_t arena_id = 0;
  std::vector<PlayerStatsOut> players;
  bool operator==(const MatchStatsResponse&) const = default;
};

// The answers of one client run may hold at most this much nesting.
inline constexpr std::size_t kMaxCborNesting = 256;

[[nodiscard]] std::string_view region_text(Realm realm);

// Definite lengths, text keys in their fixed order, every integer in its shortest form. Fails only for an
// id that does not fit the service's signed 64-bit integers.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> encode_match_stats_request(
    const MatchStatsRequest& request);

// The error text names what was wrong and where.
[[nodiscard]] std::expected<MatchStatsResponse, std::string> decode_match_stats_response(
    std::span<const std::uint8_t> bytes);

}  // namespace quillhaven_viewmodel::match_stats
