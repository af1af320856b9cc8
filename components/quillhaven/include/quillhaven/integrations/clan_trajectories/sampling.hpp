#pragma once
// The sampling behind extract_clan_trajectoires, over what it reads of a battle being played: the battle world
// is advanced packet by packet and looked at every 10 seconds of battle time. The program plays a replay's merged
// battle; tests drive a battle world from tables.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "dovuzeruro/game_params/provider.hpp"
#include "krev_battle_world/view.hpp"
#include "krev_replays/replay_meta.hpp"
#include "quillhaven/integrations/clan_trajectories/clan_trajectories.hpp"

namespace quillhaven::integrations::clan_trajectories {

class TrajectoryBattle {
 public:
  virtual ~TrajectoryBattle() = default;
  // Applies the next packet: the clock reached, nothing once the stream is finished, or the failure's text.
  virtual std::expected<std::optional<float>, std::string> advance() = 0;
  // The world as it stands; valid until the next advance.
  virtual krev_battle_world::WorldView view() = 0;
  // The replay's arena id, once a packet announced it.
  virtual std::optional<std::int64_t> arena_id() const = 0;
  // The highest packet clock of the stream.
  virtual float latest_clock() const = 0;
};

struct TrajectoryInputs {
  const krev_replays::ReplayMeta* meta = nullptr;
  // Ship names, species and tiers, and the map's translated name.
  const dovuzeruro::game_params::GameDataLookup* lookup = nullptr;
  std::int32_t map_size = 0;  // world units; the frame's scale
  float battle_start = 0;     // the clock every time is counted from
  // The recording players' teams that are known, in replay order.
  std::vector<std::int64_t> perspective_teams;
};

// Plays the battle to the end and assembles the match record (the main loop and final assembly of
// extract_clan_trajectoires).
[[nodiscard]] std::expected<nlohmann::ordered_json, ClanTrajectoryExtractError> sample_clan_trajectoires(
    TrajectoryBattle& battle, const TrajectoryInputs& inputs);

// A ship position in the normalised frame of a map of `map_size` world units, from its world position (x, z on
// the map plane) or from its minimap placement.
std::pair<float, float> frame_position_from_world(float wx, float wz, std::int32_t map_size);
std::pair<float, float> frame_position_from_minimap(float mx, float my, std::int32_t map_size);

}  // namespace quillhaven::integrations::clan_trajectories
