/*
 * Plays several recordings of one match into a single battle world. Creation reads each replay
 * once in full to gather teams, tracks and vehicle facts, then opens a fresh cursor per replay.
 * Each advance then reads one packet from the replay that is furthest behind. The primary's
 * packets all reach the world, while a merged replay adds only selected ones.
 */
#include "krev_battle_world/merged/merged_battle.hpp"

#include <spdlog/spdlog.h>

#include <cmath>
#include <compare>
#include <variant>

#include "krev_battle_world/components.hpp"
#include "krev_battle_world/log.hpp"

namespace krev_battle_world::merged {
namespace {

namespace packets = krev_replays::packets;

// Clocks compare in the total order of floats, so a NaN clock cannot stall the choice of replay.
bool clock_before(float a, float b) { return std::is_lt(std::strong_order(a, b)); }

}  // namespace

std::expected<MergedBattle, MergeError> MergedBattle::create(
    std::span<const krev_replays::EntitySpec> specs, const dovuzeruro::game_params::GameMetadataProvider& provider,
    const dovuzeruro::rpc::GameConstants& constants, const krev_core::GameVersion& version,
    const krev_replays::ReplayFile& primary, std::span<const krev_replays::ReplayFile* const> merges) {
  // Checked before the scans, so replays of differing versions fail without being decoded.
  if (auto versions = check_versions(primary, merges); !versions) return std::unexpected(std::move(versions.error()));

  // The primary takes index 0 and merge k index k; teams, arena ids and sources all share this
  // numbering.
  std::vector<const krev_replays::ReplayFile*> replays{&primary};
  replays.insert(replays.end(), merges.begin(), merges.end());

  std::vector<std::optional<std::int64_t>> teams;
  std::optional<float> primary_stage_clock;
  float latest_clock = 0;
  std::vector<EntityTracks> tracks;
  std::vector<VehicleFacts> facts;
  for (std::size_t i = 0; i < replays.size(); ++i) {
    ReplayScan scan = scan_replay(specs, constants, version, *replays[i], i);
    teams.push_back(scan.team_id);
    if (i == 0) primary_stage_clock = scan.waiting_stage_clock;
    latest_clock = std::fmax(latest_clock, scan.last_clock);  // a NaN never replaces a number
    tracks.push_back(std::move(scan.tracks));
    facts.push_back(std::move(scan.vehicle_facts));
  }

  auto world = BattleWorld::create(primary.meta, provider, &constants);
  if (!world) return std::unexpected(MergeError::UnusablePrimary{world.error().to_string()});

  std::vector<Source> sources;
  sources.reserve(replays.size());
  for (const auto* replay : replays) {
    sources.push_back(Source{replay, krev_replays::PacketParser(specs, version), replay->packet_data});
  }
  MergedBattle battle(std::move(*world), std::move(sources));
  battle.perspective_teams_ = std::move(teams);
  battle.arena_ids_.assign(replays.size(), std::nullopt);
  // A lone replay has nothing to be compared with, so it counts as verified from the start.
  battle.arena_ids_verified_ = replays.size() == 1;
  battle.primary_stage_clock_ = primary_stage_clock;
  battle.latest_clock_ = latest_clock;
  // Tracks and facts go in replay order, which decides ties: of samples with equal clocks the
  // primary's is kept, and later replays only fill vehicle values still unset.
  battle.entity_tracks_ = std::make_shared<const MergedEntityTracks>(merge_entity_tracks(std::move(tracks)));
  battle.vehicle_facts_ = merge_vehicle_facts(std::move(facts));
  return battle;
}

std::expected<std::optional<float>, MergeError> MergedBattle::advance() {
  while (true) {
    std::optional<std::size_t> chosen;
    for (std::size_t i = 0; i < sources_.size(); ++i) {
      if (sources_[i].finished) continue;
      // The comparison is strict, so equal clocks go to the lower index. With last clocks 10.0 and
      // 9.5, replay 1 is read next, and again until it passes 10.0.
      if (!chosen || clock_before(sources_[i].last_clock, sources_[*chosen].last_clock)) chosen = i;
    }
    if (!chosen) return std::nullopt;
    const std::size_t i = *chosen;
    Source& source = sources_[i];
    if (source.cursor.empty()) {
      source.finished = true;
      continue;
    }

    auto read = source.parser.parse_packet(source.cursor);
    if (!read || !*read) {
      if (!read) {
        log::logger(log::Target::Merged)
            .warn("merge: replay #{} ends at an unreadable packet: {}", i, read.error().to_string());
        source.unreadable = true;
      }
      // An unreadable packet ends only this replay; the loop goes on with the others.
      source.finished = true;
      continue;
    }
    krev_replays::Packet& packet = **read;

    if (sources_.size() >= 2) {
      // The world keeps team ids unsigned; a team id keeps its bits.
      const auto& team = perspective_teams_[i];
      // Set anew before each packet, since consecutive packets can come from replays of different
      // teams.
      world_.perspective_team() = team ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(*team)) : std::nullopt;
    }
    // The arena id and clock must be taken before the packet is moved into the world. A packet
    // that is not applied still advances its replay's clock.
    if (!arena_ids_[i]) arena_ids_[i] = announced_arena_id(packet);
    source.last_clock = packet.clock;
    if (applies(i, packet)) world_.process_packet(std::move(packet));

    if (!arena_ids_verified_) {
      auto verified = check_arena_ids(arena_ids_);
      // A mismatch surfaces only once both ids have been announced, so packets of both replays may
      // already be in the world by then.
      if (!verified) return std::unexpected(std::move(verified.error()));
      arena_ids_verified_ = *verified;
    }
    // The replay just read is not yet marked finished, so this holds a value; an empty result from
    // advance therefore means that every replay has ended.
    return lowest_running_clock();
  }
}

// For a merged replay, movement and property packets count only once the world holds the entity as
// a vehicle; earlier ones are dropped, not queued.
bool MergedBattle::applies(std::size_t index, const krev_replays::Packet& packet) const {
  if (index == 0) return true;
  return std::visit(
      [this](const auto& payload) {
        using T = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<T, packets::Position> || std::is_same_v<T, packets::EntityProperty> ||
                      std::is_same_v<T, packets::NestedProperty>) {
          return entity_is_vehicle(EntityId(payload.entity_id));
        } else if constexpr (std::is_same_v<T, packets::EntityMethod>) {
          return is_perspective_method(payload.method);
        } else {
          return false;
        }
      },
      packet.payload);
}

std::optional<float> MergedBattle::lowest_running_clock() const {
  std::optional<float> lowest;
  for (const Source& source : sources_) {
    if (!source.finished && (!lowest || clock_before(source.last_clock, *lowest))) lowest = source.last_clock;
  }
  return lowest;
}

bool MergedBattle::entity_is_vehicle(EntityId game_id) const {
  const auto& world = world_.world();
  const auto& index = world.res<GameEntityIndex>();
  const auto it = index.find(game_id);
  // The index can name an entity that is gone, so liveness is tested before the component.
  return it != index.end() && world.is_alive(it->second) && world.has<Vehicle>(it->second);
}

}  // namespace krev_battle_world::merged
