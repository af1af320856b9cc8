#pragma once
// The read-only picture of a battle world between two packets, and the prepared queries behind it.

#include <cstdint>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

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

 private:
  // The world and store layout the queries were last brought up to date with: a refresh while neither
  // changed has nothing to find.
  std::uint64_t world_id_ = 0;
  std::uint64_t layout_version_ = 0;
};

// A shell salvo in flight: the salvo as decoded, when it arrived and on which avatar. The minimap's names:
// `launch` is spawn_clock, `owner` salvo.owner_id, `ammo` salvo.params_id; per shot the start is pos, the
// end tar_pos and the flight duration server_time_left.
using SalvoInFlight = ProjectileArtillerySalvo;
// A torpedo in flight. Its pos and dir (velocity, world units per second) hold from update_clock on, so a
// run is drawn from update_clock, not spawn_clock; it turns while it carries a maneuver (target_yaw and
// yaw_speed in radians and radians per second) and runs straight without one.
using TorpedoInFlight = ProjectileTorpedo;

// One use of a consumable, under the names the minimap reads.
struct ConsumableActivationRecord {
  dovuzeruro::rpc::ConsumableType consumable = dovuzeruro::rpc::ConsumableType::crashCrew;
  float start = 0;     // game clock of the activation
  float duration = 0;  // seconds
  friend bool operator==(const ConsumableActivationRecord&, const ConsumableActivationRecord&) = default;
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

  // --- battle-wide state, read in place

  // Ship entity id to its player.
  const BattlePlayers& players() const { return world_->res<BattlePlayers>(); }
  // Slot i holds team i.
  const TeamScores& team_scores() const { return world_->res<TeamScores>(); }
  // In the order picked up.
  const BuffPickups& buff_pickups() const { return world_->res<BuffPickups>(); }
  const BuffPickups& collected_drops() const { return buff_pickups(); }
  // The shot kills made while the last packet was applied.
  const PacketShotKills& packet_shot_kills() const { return world_->res<PacketShotKills>(); }
  const PacketShotKills& packet_events() const { return packet_shot_kills(); }
  // Every shot kill of the battle so far (kept only when the world records shot kills).
  const ShotKillLog& shot_kill_log() const { return world_->res<ShotKillLog>(); }
  // The scoring rules; null until the battle logic reported them.
  const MissionSettings* mission_settings() const;
  const MissionSettings* scoring() const { return mission_settings(); }
  // Every ship death in arrival order (the minimap reads `cause` as the kill's reason).
  const KillLog& kills() const { return world_->res<KillLog>(); }
  // The latest death of each victim.
  const DeathRecords& deaths() const { return world_->res<DeathRecords>(); }
  const DeathRecords& ship_deaths() const { return deaths(); }
  // In arrival order. A sender's record is sender_player; its relation is known when sender_relation is set;
  // channels Division, Global, Team and System are the codes 0 to 3.
  const GameChat& chat() const { return world_->res<GameChat>(); }
  const GameChat& chat_messages() const { return chat(); }
  // The recording player's ribbon counts and damage statistics.
  const SelfPlayerStats& player_statistics() const { return world_->res<SelfPlayerStats>(); }
  const auto& self_ribbon_counts() const { return player_statistics().ribbon_counts; }
  const auto& self_damage_stats() const { return player_statistics().damage_stats; }

  // A BattleStage code; kUnknownBattleStage until the battle logic reported one.
  std::uint8_t battle_stage() const { return match().battle_stage; }
  // Whole seconds, the last "timeLeft".
  std::optional<std::int64_t> time_left() const { return match().time_left; }
  // The battle start: the first stage update to WAITING.
  std::optional<float> waiting_stage_clock() const { return match().waiting_stage_clock; }
  std::optional<float> battle_start_clock() const { return waiting_stage_clock(); }
  std::optional<float> battle_end_clock() const { return match().battle_end_clock; }
  // None while the outcome is unknown; 255 for a battle without a winner; else the winning team's low byte.
  std::optional<std::uint8_t> winner_team() const;
  // Null while unknown.
  const dovuzeruro::rpc::FinishType* finish_reason() const;

  // --- lists and maps, copied on request

  // One record per slot of CapturePointList, in slot order (slot = index, shown as 'A' + index); a slot whose
  // entity is gone or has no data gives the default record.
  std::vector<CapturePointData> capture_points() const;
  // Salvos and torpedoes in flight, in list order; entities that are gone are left out.
  std::vector<SalvoInFlight> shells() const;
  std::vector<TorpedoInFlight> torpedoes() const;
  // In list order; zones that are gone are left out.
  std::vector<WeatherZoneData> weather_zones() const;

  // The ship of a game entity id: null when the id was never seen, its entity is gone or has no VehicleState.
  const VehicleState* vehicle_state(EntityId id) const;
  const krev_replays::analyzer::VehicleProps* vehicle(EntityId id) const;

  // By game entity id, over the entities of the walked queries. Ships without a target yaw, without an
  // artillery ammunition, or with an empty list are absent.
  std::unordered_map<EntityId, float> target_yaws() const;
  std::unordered_map<EntityId, float> aim_yaws() const { return target_yaws(); }
  std::unordered_map<EntityId, GameParamId> artillery_ammo() const;
  std::unordered_map<EntityId, GameParamId> selected_ammo() const { return artillery_ammo(); }
  std::unordered_map<EntityId, std::vector<ConsumableUse>> consumable_uses() const;
  std::unordered_map<EntityId, std::vector<ConsumableActivationRecord>> consumable_activations() const;
  std::unordered_map<EntityId, std::vector<ConsumableSlot>> consumable_slots() const;
  std::unordered_map<EntityId, std::vector<ConsumableSlot>> consumable_inventories() const {
    return consumable_slots();
  }
  // Every positioned entity by game entity id; a placement's `seen` is the minimap's visible flag.
  std::unordered_map<EntityId, Transform3d> transforms() const;
  std::unordered_map<EntityId, MinimapPlacement> minimap_placements() const;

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
  const MatchState& match() const { return world_->res<MatchState>(); }

  dovuzeruro::rpc::GameType game_type_;
  const ComponentWorld* world_;
  const ViewCache* cache_;
};

}  // namespace krev_battle_world
