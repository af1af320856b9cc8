/*
 * Gives read access to a battle world: ViewCache keeps prepared queries up to date, and WorldView
 * turns resources and query results into lookups and lists. Accessors that return a vector or map
 * build a new copy on each call, while those that return a pointer refer to stored data and give
 * null when there is none. The cache has to be refreshed after the world's layout changes, because
 * prepared queries do not pick up new layouts by themselves.
 */
#include "krev_battle_world/view.hpp"

#include <variant>

#include "krev_battle_world/read.hpp"

namespace krev_battle_world {

ViewCache ViewCache::build(const ComponentWorld& world) {
  ViewCache cache;
  cache.transforms.refresh(world);
  cache.minimap_placements.refresh(world);
  cache.vehicle_states.refresh(world);
  cache.aims.refresh(world);
  cache.consumables.refresh(world);
  cache.divisions.refresh(world);
  cache.planes.refresh(world);
  cache.wards.refresh(world);
  cache.buff_zones.refresh(world);
  cache.vehicles.refresh(world);
  cache.buildings.refresh(world);
  cache.smoke_screens.refresh(world);
  cache.building_states.refresh(world);
  cache.smoke_screen_states.refresh(world);
  cache.vehicle_state_lookup.refresh(world);
  cache.aim_lookup.refresh(world);
  // Records which world and layout the queries were prepared for; refresh compares against this
  // pair to decide whether it has work to do.
  cache.world_id_ = world.id();
  cache.layout_version_ = world.layout_version();
  return cache;
}

void ViewCache::refresh(const ComponentWorld& world) {
  // Counts calls, including those that return early on the next line.
  ++refresh_count;
  // Changes to component values leave the layout version alone and need no work here. The world id
  // is compared as well, since two worlds can have the same layout version.
  if (world.id() == world_id_ && world.layout_version() == layout_version_) return;
  // The same queries as in build; one added there has to be added here too, or it would miss
  // entities with new layouts.
  transforms.refresh(world);
  minimap_placements.refresh(world);
  vehicle_states.refresh(world);
  aims.refresh(world);
  consumables.refresh(world);
  divisions.refresh(world);
  planes.refresh(world);
  wards.refresh(world);
  buff_zones.refresh(world);
  vehicles.refresh(world);
  buildings.refresh(world);
  smoke_screens.refresh(world);
  building_states.refresh(world);
  smoke_screen_states.refresh(world);
  vehicle_state_lookup.refresh(world);
  aim_lookup.refresh(world);
  world_id_ = world.id();
  layout_version_ = world.layout_version();
}

namespace {

// The data of every listed entity that still exists and carries a ProjectileState of the wanted kind.
template <class Kind, class List>
std::vector<Kind> projectiles_of(const ComponentWorld& world, const List& list) {
  std::vector<Kind> out;
  // Follows the order of the list. Entities that are gone, have no ProjectileState or hold another
  // kind are skipped, so an index in the result is not an index in the list.
  for (const Entity entity : list) {
    const ProjectileState* state = world.get<ProjectileState>(entity);
    if (state == nullptr) continue;
    if (const Kind* kind = std::get_if<Kind>(&state->value)) out.push_back(*kind);
  }
  return out;
}

}  // namespace

const MissionSettings* WorldView::mission_settings() const {
  const auto& settings = world_->res<MissionSettingsState>().settings;
  return settings ? &*settings : nullptr;
}

std::optional<std::uint8_t> WorldView::winner_team() const {
  const auto& winner = match().winner.value;
  if (std::holds_alternative<MatchWinner::Unknown>(winner)) return std::nullopt;
  // A finished match without a winner is reported as 255, which keeps it apart from the empty
  // result for an outcome not yet known.
  if (std::holds_alternative<MatchWinner::NoWinner>(winner)) return std::uint8_t{255};
  // Only the low eight bits of the team id survive, so 257 would come out as 1. std::get throws on
  // any other alternative, so the two checks above must come first.
  return static_cast<std::uint8_t>(std::get<MatchWinner::Team>(winner).team_id & 0xFF);
}

const dovuzeruro::rpc::FinishType* WorldView::finish_reason() const {
  const auto& reason = match().finish_reason;
  return reason ? &*reason : nullptr;
}

std::vector<CapturePointData> WorldView::capture_points() const {
  std::vector<CapturePointData> out;
  // A slot without data becomes a default value instead of being dropped, so that indexes still
  // match the capture point list.
  for (auto& slot : capture_point_slots(*world_)) out.push_back(slot ? std::move(*slot) : CapturePointData{});
  return out;
}

std::vector<SalvoInFlight> WorldView::shells() const {
  return projectiles_of<SalvoInFlight>(*world_, world_->res<ShellsInFlight>());
}

std::vector<TorpedoInFlight> WorldView::torpedoes() const {
  return projectiles_of<TorpedoInFlight>(*world_, world_->res<TorpedoesInFlight>());
}

std::vector<WeatherZoneData> WorldView::weather_zones() const {
  std::vector<WeatherZoneData> out;
  for (const Entity entity : world_->res<WeatherZoneList>()) {
    // Unlike capture points, zones without data are left out, so positions can shift against the
    // list.
    if (const auto* data = world_->get<WeatherZoneData>(entity)) out.push_back(*data);
  }
  return out;
}

const VehicleState* WorldView::vehicle_state(EntityId id) const {
  const auto& index = world_->res<GameEntityIndex>();
  const auto it = index.find(id);
  // An id that was never indexed gives null, the same result callers see for a vehicle without
  // state.
  return it == index.end() ? nullptr : vehicle_state_of(it->second);
}

const krev_replays::analyzer::VehicleProps* WorldView::vehicle(EntityId id) const {
  const VehicleState* state = vehicle_state(id);
  // The pointer leads into the vehicle's state and is valid no longer than that state.
  return state == nullptr ? nullptr : &state->props;
}

std::unordered_map<EntityId, float> WorldView::target_yaws() const {
  std::unordered_map<EntityId, float> out;
  for (auto [entity, id, aim] : aim_query()) {
    // A missing key means that no target yaw is set, which differs from a yaw of 0.
    if (aim.target_yaw) out.insert_or_assign(id.id, *aim.target_yaw);
  }
  return out;
}

std::unordered_map<EntityId, GameParamId> WorldView::artillery_ammo() const {
  std::unordered_map<EntityId, GameParamId> out;
  for (auto [entity, id, aim] : aim_query()) {
    // Ships whose ammo map has no artillery entry are left out of the result.
    if (const auto it = aim.ammo.find(AmmoWeapon::Kind::Artillery); it != aim.ammo.end()) {
      out.insert_or_assign(id.id, it->second);
    }
  }
  return out;
}

std::unordered_map<EntityId, std::vector<ConsumableUse>> WorldView::consumable_uses() const {
  std::unordered_map<EntityId, std::vector<ConsumableUse>> out;
  for (auto [entity, id, consumables] : consumables_query()) {
    // Vehicles without uses get no key, so callers must use find rather than at.
    if (!consumables.uses.empty()) out.insert_or_assign(id.id, consumables.uses);
  }
  return out;
}

std::unordered_map<EntityId, std::vector<ConsumableActivationRecord>> WorldView::consumable_activations() const {
  std::unordered_map<EntityId, std::vector<ConsumableActivationRecord>> out;
  for (auto [entity, id, consumables] : consumables_query()) {
    if (consumables.uses.empty()) continue;
    auto& list = out[id.id];
    // Should two entities share an id, this drops the records of the earlier one, so the last wins
    // as it does with insert_or_assign in the other maps.
    list.clear();
    list.reserve(consumables.uses.size());
    for (const ConsumableUse& use : consumables.uses) list.push_back({use.kind, use.clock, use.duration});
  }
  return out;
}

std::unordered_map<EntityId, std::vector<ConsumableSlot>> WorldView::consumable_slots() const {
  std::unordered_map<EntityId, std::vector<ConsumableSlot>> out;
  for (auto [entity, id, consumables] : consumables_query()) {
    if (!consumables.slots.empty()) out.insert_or_assign(id.id, consumables.slots);
  }
  return out;
}

std::unordered_map<EntityId, Transform3d> WorldView::transforms() const {
  std::unordered_map<EntityId, Transform3d> out;
  for (auto [entity, id, transform] : transform_query()) out.insert_or_assign(id.id, transform);
  return out;
}

std::unordered_map<EntityId, MinimapPlacement> WorldView::minimap_placements() const {
  std::unordered_map<EntityId, MinimapPlacement> out;
  for (auto [entity, id, placement] : minimap_placement_query()) out.insert_or_assign(id.id, placement);
  return out;
}

}  // namespace krev_battle_world
