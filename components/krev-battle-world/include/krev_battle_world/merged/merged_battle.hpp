#pragma once
// Several recordings of one battle played into one world in common clock order: the primary replay in full,
// and from each other replay what it adds about the ships (their positions and properties, and a fixed set of
// combat and minimap calls), so that the battle shows from several perspectives at once.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/rpc/constants.hpp"
#include "krev_battle_world/battle_world.hpp"
#include "krev_battle_world/merged/merge_error.hpp"
#include "krev_battle_world/merged/pre_pass.hpp"
#include "krev_core/game_version.hpp"
#include "krev_replays/packet.hpp"
#include "krev_replays/replay_file.hpp"

namespace krev_battle_world::merged {

class MergedBattle {
 public:
  // Refuses a merge replay of another client version, then reads every replay once (the pre-pass) and builds
  // the world from the primary's metadata. Everything given is borrowed and must outlive the merged battle;
  // `version` frames every replay's packets. Fails also when the primary's metadata cannot make a world.
  [[nodiscard]] static std::expected<MergedBattle, MergeError> create(
      std::span<const krev_replays::EntitySpec> specs, const dovuzeruro::game_params::GameMetadataProvider& provider,
      const dovuzeruro::rpc::GameConstants& constants, const krev_core::GameVersion& version,
      const krev_replays::ReplayFile& primary, std::span<const krev_replays::ReplayFile* const> merges);

  // Applies at most one packet, the next one of the replay that is furthest behind (the lowest index on ties).
  // Returns the lowest clock reached among the replays still running, nothing once every replay is finished,
  // or the refusal of a replay of another battle, known as soon as both arena ids are. A replay that ends at an
  // unreadable packet is finished with a warning; the others go on.
  [[nodiscard]] std::expected<std::optional<float>, MergeError> advance();

  // Whether the game entity id names a live ship of the world.
  bool entity_is_vehicle(EntityId game_id) const;

  // Ends the merged battle and hands back its one world, with everything applied so far.
  BattleWorld into_primary_world() && { return std::move(world_); }
  BattleWorld into_world() && { return std::move(world_); }

  BattleWorld& world() { return world_; }
  const BattleWorld& world() const { return world_; }

  std::size_t replay_count() const { return sources_.size(); }
  // Per replay, primary first: its recording player's team, from the pre-pass.
  const std::vector<std::optional<std::int64_t>>& perspective_teams() const { return perspective_teams_; }
  // Per replay: the arena id of its first arena state, once it has been read.
  const std::vector<std::optional<std::uint64_t>>& arena_ids() const { return arena_ids_; }
  bool arena_ids_verified() const { return arena_ids_verified_; }
  bool finished(std::size_t index) const { return sources_.at(index).finished; }
  bool unreadable(std::size_t index) const { return sources_.at(index).unreadable; }
  float last_clock(std::size_t index) const { return sources_.at(index).last_clock; }
  // The clock at which the primary's battle reached its waiting stage, when it did.
  std::optional<float> primary_stage_clock() const { return primary_stage_clock_; }
  // The largest packet clock of all replays.
  float latest_clock() const { return latest_clock_; }
  // Every replay's positions and minimap placements per entity; safe to read from other threads.
  const std::shared_ptr<const MergedEntityTracks>& entity_tracks() const { return entity_tracks_; }
  const VehicleFacts& vehicle_facts() const { return vehicle_facts_; }

 private:
  struct Source {
    const krev_replays::ReplayFile* replay;
    krev_replays::PacketParser parser;
    std::span<const std::uint8_t> cursor;  // what is not read yet
    float last_clock = 0;
    bool finished = false;
    bool unreadable = false;
  };

  MergedBattle(BattleWorld world, std::vector<Source> sources)
      : world_(std::move(world)), sources_(std::move(sources)) {}

  // Whether a packet of the replay at `index` goes into the world.
  bool applies(std::size_t index, const krev_replays::Packet& packet) const;
  std::optional<float> lowest_running_clock() const;

  BattleWorld world_;
  std::vector<Source> sources_;
  std::vector<std::optional<std::int64_t>> perspective_teams_;
  std::vector<std::optional<std::uint64_t>> arena_ids_;
  bool arena_ids_verified_ = false;
  std::optional<float> primary_stage_clock_;
  float latest_clock_ = 0;
  std::shared_ptr<const MergedEntityTracks> entity_tracks_;
  VehicleFacts vehicle_facts_;
};

}  // namespace krev_battle_world::merged
