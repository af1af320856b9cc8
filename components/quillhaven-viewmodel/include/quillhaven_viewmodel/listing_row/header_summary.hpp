#pragma once
// The few figures of a replay's metadata that listings and the player tracker need without parsing the
// battle, and the roster and start of the battle in progress (tempArenaInfo.json has the same form).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dovuzeruro/game_params/types.hpp"
#include "krev_core/instant.hpp"
#include "krev_replays/replay_meta.hpp"

namespace quillhaven_viewmodel::listing_row {

using dovuzeruro::game_params::GameParamId;

struct ReplayHeaderSummary {
  std::optional<GameParamId> own_ship_id;  // absent for a spectator's replay
  std::string map_name;
  std::string game_type;  // empty when the metadata has none
  std::string scenario;
  std::string date_time;  // as stored
  std::optional<std::uint32_t> build;
  bool operator==(const ReplayHeaderSummary&) const = default;
};

struct LiveRosterEntry {
  std::string name;
  GameParamId ship_id;
  std::uint32_t relation = 0;  // 0 the recording player, 1 ally, 2 enemy
  bool operator==(const LiveRosterEntry&) const = default;
};

struct LiveArenaSummary {
  std::vector<LiveRosterEntry> players;
  std::optional<std::uint32_t> build;
  krev_core::Instant started_at;
};

[[nodiscard]] ReplayHeaderSummary replay_header_summary(const krev_replays::ReplayMeta& meta);
[[nodiscard]] ReplayHeaderSummary replay_header_summary(const krev_replays::ReplayMetaRef& meta);
// None when the date does not read as a local day.month.year time.
[[nodiscard]] std::optional<LiveArenaSummary> live_arena_summary(const krev_replays::ReplayMeta& meta);

}  // namespace quillhaven_viewmodel::listing_row
