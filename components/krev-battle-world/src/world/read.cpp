/*
 * Copies capture point data out of a world, merges the damage logs of several replays and finds a
 * display name for the recording player's ship. For the merge, each replay runs through its own
 * BattleWorld, and the resulting DamageLog goes into one shared DamageLogMerge, which drops
 * entries it has already seen. Its finish call sorts and gives up the result, so it must follow
 * the last add.
 */
#include "krev_battle_world/read.hpp"

#include <algorithm>
#include <bit>
#include <compare>
#include <utility>

#include <spdlog/spdlog.h>

#include "krev_battle_world/battle_world.hpp"
#include "krev_battle_world/log.hpp"
#include "krev_battle_world/ship_lookup.hpp"
#include "krev_replays/packet.hpp"
#include "krev_replays/replay_file.hpp"

namespace krev_battle_world {

std::vector<std::optional<CapturePointData>> capture_point_slots(const ComponentWorld& world) {
  std::vector<std::optional<CapturePointData>> out;
  const auto& list = world.res<CapturePointList>();
  out.reserve(list.size());
  for (const Entity entity : list) {
    const auto* data = world.get<CapturePointData>(entity);
    // A listed entity without data still takes a slot, so positions in the result match positions
    // in the list.
    out.push_back(data != nullptr ? std::optional(*data) : std::nullopt);
  }
  return out;
}

std::vector<std::optional<CapturePointData>> BattleWorld::capture_point_data() const {
  return capture_point_slots(world_);
}

std::size_t DamageLogMerge::IdentityHash::operator()(const Identity& id) const noexcept {
  // Puts the damaged id in the high half and the event entity in the low half: 1 and 2 give
  // 0x100000002, while 2 and 1 give 0x200000001.
  const std::uint64_t ids = (std::uint64_t{id.damaged.value()} << 32) | id.event_entity.value();
  return std::hash<std::uint64_t>{}(ids) ^ (std::hash<std::uint32_t>{}(id.clock_bits) * 0x9E3779B97F4A7C15ULL);
}

void DamageLogMerge::add(const DamageLog& log) {
  for (const auto& [damaged, entries] : log) {
    // Looked up only at the first new entry, so a ship whose entries are all duplicates adds no
    // empty list.
    std::vector<DamageLogEntry>* merged = nullptr;
    for (const DamageLogEntry& entry : entries) {
      // Clocks are compared by their bits, so a NaN clock equals its own copy and is dropped as a
      // duplicate too. The entry added first is the one kept.
      if (!seen_.insert(Identity{damaged, entry.entity_id, std::bit_cast<std::uint32_t>(entry.clock)}).second) {
        continue;
      }
      if (merged == nullptr) merged = &merged_[damaged];
      merged->push_back(entry);
    }
  }
}

DamageLog DamageLogMerge::finish() && {
  for (auto& [damaged, entries] : merged_) {
    // Total order, so that NaN clocks cannot break the sort.
    std::ranges::stable_sort(entries, [](const DamageLogEntry& a, const DamageLogEntry& b) {
      return std::strong_order(a.clock, b.clock) < 0;
    });
  }
  // The merge is used up here: both the seen identities and the merged entries are gone
  // afterwards.
  seen_.clear();
  return std::move(merged_);
}

DamageLog merge_damage_logs(const dovuzeruro::game_params::GameMetadataProvider& provider,
                            const dovuzeruro::rpc::GameConstants* constants,
                            const krev_core::GameVersion& /*version: each replay is framed with its own*/,
                            std::span<const dovuzeruro::rpc::EntitySpec> entity_specs,
                            std::span<const krev_replays::ReplayFile* const> replays) {
  DamageLogMerge merge;
  for (const krev_replays::ReplayFile* replay : replays) {
    if (replay == nullptr) continue;
    auto battle = BattleWorld::create(replay->meta, provider, constants);
    if (!battle) {
      log::logger(log::Target::World).warn("damage log merge skips a replay: {}", battle.error().to_string());
      continue;
    }
    // A packet that cannot be read ends this replay; what came before it stays.
    (void)battle->process_stream(entity_specs, replay->packet_data);
    // Runs even when the stream stopped early, which is how the entries before the unreadable
    // packet are kept.
    merge.add(battle->world().res<DamageLog>());
  }
  return std::move(merge).finish();
}

std::string recording_ship_display_name(const krev_replays::ReplayMeta& meta,
                                        const dovuzeruro::game_params::GameMetadataProvider& provider,
                                        const UiTextLookup& ui_text) {
  // The first vehicle with relation 0 is taken as the recording one. If it, its parameter or its
  // localized name is missing, the spectator text is used, and last of all the bare key.
  const auto own = std::ranges::find(meta.vehicles, std::uint32_t{0}, &krev_replays::VehicleInfoMeta::relation);
  if (own != meta.vehicles.end()) {
    if (const auto ship = param_by_id(provider, GameParamId(own->shipId))) {
      if (auto name = provider.localized_param_name(*ship)) return std::move(*name);
    }
  }
  if (ui_text) {
    if (auto text = ui_text(kSpectatorTextKey)) return std::move(*text);
  }
  return std::string(kSpectatorTextKey);
}

}  // namespace krev_battle_world
