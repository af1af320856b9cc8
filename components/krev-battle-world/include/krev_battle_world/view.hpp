#pragma once
// The read-only picture of a battle world between two packets, and the prepared queries behind it.

#include <cstdint>
#include <tuple>
#include <utility>

#include "dovuzeruro/rpc/enums.hpp"
#include "krev_battle_world/resources.hpp"

namespace krev_battle_world {

// Sixteen queries prepared once per world, at its first view; every later view only finds the component
// stores that appeared since. Queries 0 to 13 are walked, 14 and 15 look one entity up.
struct ViewCache {
  template <class Read, class Required = ecs::With<>>
  using Query = ecs::PreparedQuery<Read, Required>;

  Query<ecs::Of<GameId, Transform3d>> transforms;                // 0
  Query<ecs::Of<GameId, MinimapPlacement>> minimap_placements;   // 1
  Query<ecs::Of<GameId, VehicleState>> vehicle_states;           // 2
  Query<ecs::Of<GameId, Aim>> aims;                              // 3
  Query<ecs::Of<GameId, Consumables>> consumables;               // 4
  Query<ecs::Of<GameId, Division>> divisions;                    // 5
  Query<ecs::Of<PlaneState>, ecs::With<Plane>> planes;           // 6
  Query<ecs::Of<WardState>, ecs::With<Ward>> wards;              // 7
  Query<ecs::Of<GameId, BuffZoneData>> buff_zones;               // 8
  Query<ecs::Of<GameId>, ecs::With<Vehicle>> vehicles;           // 9
  Query<ecs::Of<GameId>, ecs::With<Building>> buildings;         // 10
  Query<ecs::Of<GameId>, ecs::With<SmokeScreen>> smoke_screens;  // 11
  Query<ecs::Of<GameId, BuildingState>> building_states;         // 12
  Query<ecs::Of<GameId, SmokeScreenState>> smoke_screen_states;  // 13
  Query<ecs::Of<VehicleState>> vehicle_state_lookup;             // 14
  Query<ecs::Of<Aim>> aim_lookup;                                // 15

  // Prepares the sixteen queries against `world`, in order.
  static ViewCache build(const ComponentWorld& world);
  // Brings every query up to date with the stores that appeared since: 0 to 13, then 14 and 15.
  void refresh(const ComponentWorld& world);

  std::uint64_t refresh_count = 0;  // how often refresh ran
};

// Borrows the world; no packet may be applied while a view lives.
class WorldView {
 public:
  WorldView(dovuzeruro::rpc::GameType game_type, const ComponentWorld& world, const ViewCache& cache)
      : game_type_(std::move(game_type)), world_(&world), cache_(&cache) {}

  const dovuzeruro::rpc::GameType& game_type() const { return game_type_; }
  const ComponentWorld& world() const { return *world_; }
  const ViewCache& cache() const { return *cache_; }

  // Seconds of game time.
  float clock() const { return world_->res<BattleClock>().value; }

  // The walked queries, in the world's storage order (no order is promised).
  auto transform_query() const { return cache_->transforms.iter(*world_); }
  auto minimap_placement_query() const { return cache_->minimap_placements.iter(*world_); }
  auto vehicle_state_query() const { return cache_->vehicle_states.iter(*world_); }
  auto aim_query() const { return cache_->aims.iter(*world_); }
  auto consumables_query() const { return cache_->consumables.iter(*world_); }
  auto division_query() const { return cache_->divisions.iter(*world_); }
  auto plane_query() const { return cache_->planes.iter(*world_); }
  auto ward_query() const { return cache_->wards.iter(*world_); }
  auto buff_zone_query() const { return cache_->buff_zones.iter(*world_); }
  auto vehicle_query() const { return cache_->vehicles.iter(*world_); }
  auto building_query() const { return cache_->buildings.iter(*world_); }
  auto smoke_screen_query() const { return cache_->smoke_screens.iter(*world_); }
  auto building_state_query() const { return cache_->building_states.iter(*world_); }
  auto smoke_screen_state_query() const { return cache_->smoke_screen_states.iter(*world_); }
  // The looked-up queries: the component of one entity, or null.
  const VehicleState* vehicle_state_of(Entity entity) const {
    auto found = cache_->vehicle_state_lookup.get(*world_, entity);
    return found ? &std::get<0>(*found) : nullptr;
  }
  const Aim* aim_of(Entity entity) const {
    auto found = cache_->aim_lookup.get(*world_, entity);
    return found ? &std::get<0>(*found) : nullptr;
  }

 private:
  dovuzeruro::rpc::GameType game_type_;
  const ComponentWorld* world_;
  const ViewCache* cache_;
};

}  // namespace krev_battle_world
