#pragma once
// What merging several recordings of one battle needs before any of them is played: one decoding pass over each
// replay with its visitors, the joined entity tracks and vehicle facts, and the checks that refuse a replay.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dovuzeruro/rpc/constants.hpp"
#include "krev_battle_world/merged/merge_error.hpp"
#include "krev_core/game_version.hpp"
#include "krev_core/ids.hpp"
#include "krev_replays/analyzer/replay_scan.hpp"
#include "krev_replays/analyzer/vehicle_props.hpp"
#include "krev_replays/packet.hpp"
#include "krev_replays/replay_file.hpp"

namespace krev_battle_world::merged {

using krev_core::EntityId;
using krev_replays::ReplayFile;
using krev_replays::analyzer::VehicleProps;

// Sees every decoded packet of one replay, in stream order.
using PacketVisitor = krev_replays::analyzer::PacketObserver;

// Decodes a replay's whole packet stream (strict off) and shows every packet to the visitors in list order;
// returns the error of the first packet that cannot be read, where it stops.
using krev_replays::analyzer::decode_replay_with_visitors;
[[nodiscard]] inline std::expected<void, krev_replays::ParseError> run_decoded_packet_loop(
    std::span<const krev_replays::EntitySpec> specs, const dovuzeruro::rpc::GameConstants& constants,
    const krev_core::GameVersion& version, const ReplayFile& replay, std::span<PacketVisitor* const> visitors) {
  return decode_replay_with_visitors(specs, constants, version, replay, visitors);
}

// The recording player's team, the clock at which the battle reached its waiting stage, and the last clock.
class ReplayProbe final : public PacketVisitor {
 public:
  ReplayProbe(std::string name, const dovuzeruro::rpc::BattleConstants& battle_constants, float start_clock = 0)
      : player_name(std::move(name)), constants(&battle_constants), last_clock(start_clock) {}

  void on_packet(const krev_replays::analyzer::DecodedPacket& packet) override;

  std::optional<std::int64_t> team_id;  // from the first arena state that lists the recording player
  std::optional<float> waiting_stage_clock;
  std::string player_name;
  const dovuzeruro::rpc::BattleConstants* constants;  // its stage map names the stage ids
  float last_clock;                                   // the greatest packet clock seen
};

// A probe for the replay's recording player.
inline ReplayProbe observe_recording_player(std::string player_name, const dovuzeruro::rpc::GameConstants& constants) {
  return ReplayProbe(std::move(player_name), constants.battle);
}

struct TrackPosition {
  float clock = 0;
  float x = 0, y = 0, z = 0;  // world units; x and z on the map plane
  bool operator==(const TrackPosition&) const = default;
};

struct VisionSample {
  float clock = 0;
  std::array<float, 2> position{};  // minimap units
  bool operator==(const VisionSample&) const = default;
};

struct EntityTrack {
  std::vector<TrackPosition> positions;
  std::vector<VisionSample> vision;  // where the game placed the entity on the minimap
  bool operator==(const EntityTrack&) const = default;
};

// Per game entity, where it was over time.
using EntityTracks = std::unordered_map<EntityId, EntityTrack>;
// The tracks of every replay of a merged battle, joined by merge_entity_tracks.
using MergedEntityTracks = EntityTracks;

// Gathers one replay's world positions (the position packet, and the orientation packet of an entity without a
// parent) and its minimap placements that carry a position and are not lost.
class EntityTrackCollector final : public PacketVisitor {
 public:
  void on_packet(const krev_replays::analyzer::DecodedPacket& packet) override;

  EntityTracks tracks;
};

inline EntityTrackCollector observe_entity_tracks() { return {}; }

// Joins the replays' tracks, given in replay order: every list sorted by clock (stable, in the total order of
// floats), and of the samples that share a clock only the one from the earliest replay kept.
EntityTracks merge_entity_tracks(std::vector<EntityTracks> track_maps);

// Per game entity, the vehicle property record of one replay's ships (collect_vehicle_facts).
using VehicleFacts = std::map<EntityId, VehicleProps>;
// The playback's name for the merged battle's table.
using PlayerFacts = VehicleFacts;
using krev_replays::analyzer::collect_vehicle_facts;

// Joins the replays' vehicle facts, given in replay order. Each part of a record is supplied by the earliest
// replay that knows it: an id by the first one other than 0, a number by the first above 0, a list or block by
// the first that is not empty; the flags by the first replay that holds the entity.
VehicleFacts merge_vehicle_facts(std::vector<VehicleFacts> facts);

// The entity methods that a merge replay contributes to the merged world; every other method call comes from the
// primary replay alone.
inline constexpr std::array<std::string_view, 16> kPerspectiveMethods{
    "syncGun",
    "shootOnClient",
    "shootATBAGuns",
    "consumableUsed",
    "syncShipCracks",
    "receiveTorpedoes",
    "onConsumableUsed",
    "setAmmoForWeapon",
    "receive_wardAdded",
    "receive_wardRemoved",
    "receiveArtilleryShots",
    "receiveTorpedoDirection",
    "updateMinimapVisionInfo",
    "receive_addMinimapSquadron",
    "receive_removeMinimapSquadron",
    "receive_updateMinimapSquadron",
};

bool is_perspective_method(std::string_view name);
inline bool is_merge_shared_method(std::string_view name) { return is_perspective_method(name); }

// What the pre-pass learned of one replay.
struct ReplayScan {
  std::optional<std::int64_t> team_id;
  std::optional<float> waiting_stage_clock;
  float last_clock = 0;
  EntityTracks tracks;
  VehicleFacts vehicle_facts;
  bool complete = true;  // false when the stream stopped at a packet that could not be read
};

// Runs the pre-pass visitors over the replay at `index` of the list. A stream that cannot be read to its end gives
// what was read before the bad packet, and a warning naming the replay.
ReplayScan scan_replay(std::span<const krev_replays::EntitySpec> specs, const dovuzeruro::rpc::GameConstants& constants,
                       const krev_core::GameVersion& version, const ReplayFile& replay, std::size_t index);

// Refuses the first merge replay whose client version text differs from the primary's.
[[nodiscard]] std::expected<void, MergeError> check_versions(const ReplayFile& primary,
                                                             std::span<const ReplayFile* const> merges);

// The arena id that a raw packet announces: the first argument of an "onArenaStateReceived" call, when it is a
// 64-bit integer.
std::optional<std::uint64_t> announced_arena_id(const krev_replays::Packet& packet);

// The arena ids known so far, primary first. True once every replay has reported the primary's id; the first
// replay known to differ from the primary is refused. Nothing is decided while the primary's id is unknown.
[[nodiscard]] std::expected<bool, MergeError> check_arena_ids(std::span<const std::optional<std::uint64_t>> ids);

}  // namespace krev_battle_world::merged
