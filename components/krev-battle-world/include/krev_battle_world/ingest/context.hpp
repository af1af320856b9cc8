#pragma once
// What the ingest steps receive besides the event, the component world and the clock.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "krev_core/game_version.hpp"

namespace dovuzeruro::game_params {
class GameMetadataProvider;
}
namespace dovuzeruro::rpc {
struct GameConstants;
}
namespace krev_replays::analyzer {
class GameDataLookup;
}

namespace krev_battle_world {

// The world's options: plain fields, set after construction and before the first packet.
struct IngestOptions {
  // The projectile ingest keeps no shells in flight, and packets do not empty PacketShotKills.
  bool skip_flight_state = false;
  // The shot-kill ingest also appends every record to ShotKillLog.
  bool record_shot_kills = false;
  // The artillery-shot ingest also appends every salvo to SalvoLog.
  bool record_salvos = false;
};

struct IngestContext {
  const dovuzeruro::game_params::GameMetadataProvider* provider = nullptr;
  const dovuzeruro::rpc::GameConstants* constants = nullptr;
  krev_core::GameVersion version;
  // The provider's ship look-up in the form that player records are built with.
  const krev_replays::analyzer::GameDataLookup* ships = nullptr;
  IngestOptions options;
  // When set, minimap vision updates only ships whose state carries it, and squadron removal only
  // squadrons whose state carries it.
  std::optional<std::uint64_t> perspective_filter;
  // When set, the dispatch appends the name of every step it runs (for tests of the dispatch order).
  std::vector<std::string_view>* step_trace = nullptr;
};

}  // namespace krev_battle_world
