#include "krev_battle_world/merged/pre_pass.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <bit>

#include "krev_battle_world/log.hpp"

namespace krev_battle_world::merged {
namespace {

namespace events = krev_replays::analyzer::events;
using krev_replays::analyzer::DecodedPacket;

// A float's bits as an integer that orders like the float's IEEE total order (-NaN < -inf < ... < -0 < +0 < ...
// < +inf < +NaN): negative floats have their magnitude bits flipped. Cheaper than std::strong_order in a sort.
std::int32_t total_order_key(float value) {
  const auto bits = std::bit_cast<std::int32_t>(value);
  return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}

bool clock_less(float a, float b) { return total_order_key(a) < total_order_key(b); }

// Merges the sorted `run` into the sorted `joined`, filling from the back; of equal clocks the samples already in
// `joined` stay first.
template <class Sample, class Less>
void merge_from_back(std::vector<Sample>& joined, const std::vector<Sample>& run, Less less) {
  std::size_t a = joined.size();
  std::size_t b = run.size();
  joined.resize(a + b);
  std::size_t k = a + b;
  while (b > 0) {
    if (a > 0 && less(run[b - 1], joined[a - 1])) {
      joined[--k] = joined[--a];
    } else {
      joined[--k] = run[--b];
    }
  }
}

// Joins one entity's samples from every replay (runs in replay order) into one list sorted by clock in the total
// order of floats, stable, so that of equal clocks the earliest replay's sample comes first; then drops every
// sample whose clock equals (ordinary float equality) that of the sample kept before it.
template <class Sample>
std::vector<Sample> join_runs(std::vector<std::vector<Sample>*>& runs) {
  const auto less = [](const Sample& a, const Sample& b) { return clock_less(a.clock, b.clock); };
  const bool sorted = std::all_of(runs.begin(), runs.end(),
                                  [&](const auto* run) { return std::is_sorted(run->begin(), run->end(), less); });
  std::size_t total = 0;
  for (const auto* run : runs) total += run->size();
  std::vector<Sample> joined = std::move(*runs.front());
  joined.reserve(total);
  if (sorted) {
    // The usual case, every replay's samples in clock order: each run is merged in from the back, in place, so
    // that no second buffer is needed.
    for (std::size_t r = 1; r < runs.size(); ++r) merge_from_back(joined, *runs[r], less);
  } else {
    for (std::size_t r = 1; r < runs.size(); ++r) joined.insert(joined.end(), runs[r]->begin(), runs[r]->end());
    std::stable_sort(joined.begin(), joined.end(), less);
  }
  // Not std::unique: float equality is no equivalence (NaN), which it requires.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < joined.size(); ++i) {
    if (kept > 0 && joined[i].clock == joined[kept - 1].clock) continue;
    if (kept != i) joined[kept] = joined[i];
    ++kept;
  }
  joined.resize(kept);
  return joined;
}

template <class T>
bool has_content(const std::optional<T>& value) {
  return value.has_value();
}
template <class T>
bool has_content(const std::vector<T>& value) {
  return !value.empty();
}

template <class T>
void take_if_unset(T& merged, const T& other) {
  if constexpr (std::is_same_v<T, float>) {
    if (merged == 0 && other > 0) merged = other;
  } else if constexpr (std::is_same_v<T, krev_core::GameParamId>) {
    if (merged.value() == 0 && other.value() != 0) merged = other;
  } else if constexpr (std::is_integral_v<T>) {
    if (merged == 0 && other > 0) merged = other;
  } else {
    // Optionals and lists: empty takes non-empty.
    if (!has_content(merged) && has_content(other)) merged = other;
  }
}

void merge_vehicle_props(VehicleProps& merged, const VehicleProps& other) {
  take_if_unset(merged.crew_params_id, other.crew_params_id);
  take_if_unset(merged.ship_params_id, other.ship_params_id);
  take_if_unset(merged.health, other.health);
  take_if_unset(merged.max_health, other.max_health);
  take_if_unset(merged.burning_flags, other.burning_flags);
  take_if_unset(merged.visibility_flags, other.visibility_flags);
  take_if_unset(merged.team_id, other.team_id);
  take_if_unset(merged.ship_config, other.ship_config);
  for (std::size_t i = 0; i < merged.learned_skills.size(); ++i) {
    take_if_unset(merged.learned_skills[i], other.learned_skills[i]);
  }
  take_if_unset(merged.selected_weapon, other.selected_weapon);
  take_if_unset(merged.buoyancy_state, other.buoyancy_state);
  take_if_unset(merged.regen_pool, other.regen_pool);
  take_if_unset(merged.highlight, other.highlight);
  take_if_unset(merged.speed, other.speed);
  take_if_unset(merged.modules, other.modules);
}

}  // namespace

void ReplayProbe::on_packet(const DecodedPacket& packet) {
  if (packet.clock > last_clock) last_clock = packet.clock;
  if (const auto* property = packet.payload.get_if<events::EntityProperty>()) {
    if (waiting_stage_clock || property->property != "battleStage") return;
    const auto id = property->value.as_u32_bits();
    if (!id) return;
    const auto stage = constants->stage(static_cast<std::int32_t>(*id));
    if (stage && *stage == dovuzeruro::rpc::BattleStage::WAITING) waiting_stage_clock = packet.clock;
  } else if (const auto* arena = packet.payload.get_if<events::ArenaStateReceived>()) {
    if (team_id || arena->unreadable() != nullptr) return;
    for (const auto* list : {&arena->players, &arena->bots}) {
      const auto found =
          std::find_if(list->begin(), list->end(), [this](const auto& state) { return state.username == player_name; });
      if (found != list->end()) {
        team_id = found->team_id;
        return;
      }
    }
  }
}

void EntityTrackCollector::on_packet(const DecodedPacket& packet) {
  const auto add_position = [&](EntityId id, const dovuzeruro::rpc::Vector3& p) {
    tracks[id].positions.push_back({packet.clock, p.x, p.y, p.z});
  };
  if (const auto* position = packet.payload.get_if<events::Position>()) {
    add_position(position->entity_id, position->position);
  } else if (const auto* orientation = packet.payload.get_if<events::PlayerOrientation>()) {
    if (orientation->parent_id.value() == 0) add_position(orientation->entity_id, orientation->position);
  } else if (const auto* vision = packet.payload.get_if<events::MinimapVisionInfo>()) {
    for (const auto& entry : vision->vehicles) {
      if (entry.no_position || entry.lost) continue;
      tracks[entry.vehicle_id].vision.push_back({packet.clock, {entry.x, entry.y}});
    }
  }
}

EntityTracks merge_entity_tracks(std::vector<EntityTracks> track_maps) {
  struct Runs {
    std::vector<std::vector<TrackPosition>*> positions;
    std::vector<std::vector<VisionSample>*> vision;
  };
  std::unordered_map<EntityId, Runs> runs;
  for (EntityTracks& tracks : track_maps) {
    for (auto& [id, track] : tracks) {
      Runs& entity = runs[id];
      entity.positions.push_back(&track.positions);
      entity.vision.push_back(&track.vision);
    }
  }
  EntityTracks merged;
  merged.reserve(runs.size());
  for (auto& [id, entity] : runs)
    merged.emplace(id, EntityTrack{join_runs(entity.positions), join_runs(entity.vision)});
  return merged;
}

VehicleFacts merge_vehicle_facts(std::vector<VehicleFacts> facts) {
  VehicleFacts merged;
  for (const VehicleFacts& replay : facts) {
    for (const auto& [id, props] : replay) {
      auto [it, created] = merged.try_emplace(id);
      if (created) {
        // Flags have no empty state: the first replay that holds the entity gives them.
        it->second.alive = props.alive;
        it->second.is_invisible = props.is_invisible;
        it->second.crew_in_adaptation = props.crew_in_adaptation;
      }
      merge_vehicle_props(it->second, props);
    }
  }
  return merged;
}

bool is_perspective_method(std::string_view name) {
  return std::find(kPerspectiveMethods.begin(), kPerspectiveMethods.end(), name) != kPerspectiveMethods.end();
}

ReplayScan scan_replay(std::span<const krev_replays::EntitySpec> specs, const dovuzeruro::rpc::GameConstants& constants,
                       const krev_core::GameVersion& version, const ReplayFile& replay, std::size_t index) {
  ReplayProbe probe = observe_recording_player(replay.meta.playerName, constants);
  EntityTrackCollector tracks = observe_entity_tracks();
  auto facts = collect_vehicle_facts(version, constants);
  PacketVisitor* const visitors[] = {&probe, &tracks, &facts};
  const auto done = run_decoded_packet_loop(specs, constants, version, replay, visitors);
  if (!done) {
    // What was read before the bad packet is kept, but the merge is then short of part of this replay.
    log::logger(log::Target::Merged)
        .warn("merge: pre-pass of replay #{} stops at an unreadable packet: {}", index, done.error().to_string());
  }
  return ReplayScan{probe.team_id, probe.waiting_stage_clock, probe.last_clock, std::move(tracks.tracks),
                    facts.take(),  done.has_value()};
}

std::expected<void, MergeError> check_versions(const ReplayFile& primary, std::span<const ReplayFile* const> merges) {
  const std::string& version = primary.meta.clientVersionFromExe;
  for (std::size_t i = 0; i < merges.size(); ++i) {
    const auto& meta = merges[i]->meta;
    if (meta.clientVersionFromExe != version) {
      return std::unexpected(MergeError::VersionMismatch{version, meta.clientVersionFromExe, meta.playerName, i + 1});
    }
  }
  return {};
}

std::optional<std::uint64_t> announced_arena_id(const krev_replays::Packet& packet) {
  const auto* method = std::get_if<krev_replays::packets::EntityMethod>(&packet.payload);
  if (method == nullptr || method->method != "onArenaStateReceived" || method->args.empty()) return std::nullopt;
  const auto& first = method->args.front();
  // The id's bits, whichever of the two 64-bit kinds the build declares.
  if (const auto* id = first.get_if<std::int64_t>()) return static_cast<std::uint64_t>(*id);
  if (const auto* id = first.get_if<std::uint64_t>()) return *id;
  return std::nullopt;
}

std::expected<bool, MergeError> check_arena_ids(std::span<const std::optional<std::uint64_t>> ids) {
  if (ids.empty() || !ids.front()) return false;
  const std::uint64_t primary = *ids.front();
  bool all_known = true;
  for (std::size_t i = 1; i < ids.size(); ++i) {
    if (!ids[i]) {
      all_known = false;
    } else if (*ids[i] != primary) {
      return std::unexpected(MergeError::ArenaIdMismatch{primary, *ids[i], i});
    }
  }
  return all_known;
}

}  // namespace krev_battle_world::merged
