#include "krev_battle_world/view.hpp"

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
  return cache;
}

void ViewCache::refresh(const ComponentWorld& world) {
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
  ++refresh_count;
}

}  // namespace krev_battle_world
