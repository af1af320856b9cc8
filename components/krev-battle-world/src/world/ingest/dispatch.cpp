/*
 * Routes one decoded payload to the ingest steps for its kind by visiting its variant with a set
 * of overloads. The steps of an event run one after another in the order written, sharing the same
 * world, clock and context, so a later step sees what an earlier one stored. Several kinds first
 * mark their entity as seen. Where a step takes the event by move, that step comes last, because
 * the event may be empty afterwards.
 */
#include "krev_battle_world/ingest/dispatch.hpp"

#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "krev_battle_world/ingest/aviation.hpp"
#include "krev_battle_world/ingest/chat.hpp"
#include "krev_battle_world/ingest/combat.hpp"
#include "krev_battle_world/ingest/consumables.hpp"
#include "krev_battle_world/ingest/entities.hpp"
#include "krev_battle_world/ingest/hydrophone.hpp"
#include "krev_battle_world/ingest/index.hpp"
#include "krev_battle_world/ingest/match_state.hpp"
#include "krev_battle_world/ingest/positions.hpp"
#include "krev_battle_world/ingest/projectiles.hpp"
#include "krev_battle_world/ingest/vehicles.hpp"
#include "krev_battle_world/ingest/zones.hpp"

namespace krev_battle_world {

namespace {

// Names the step about to run when a test traces the dispatch.
inline void trace(const IngestContext& context, std::string_view step) {
  // The step names are string literals built by the macros below, so a view kept in the trace
  // stays valid after the dispatch.
  if (context.step_trace != nullptr) context.step_trace->push_back(step);
}

// Traces the function's own name, then calls it as step(world, arguments, clock, context). It
// works just where world, clock and context are in scope, and a step needs that exact parameter
// order. The do/while wrapper makes the expansion a single statement.
#define KREV_STEP(step, ...)                  \
  do {                                        \
    trace(context, #step);                    \
    step(world, __VA_ARGS__, clock, context); \
  } while (false)

// Separate from KREV_STEP because mark_entity_seen takes no context.
#define KREV_SEEN(id)                   \
  do {                                  \
    trace(context, "mark_entity_seen"); \
    mark_entity_seen(world, id, clock); \
  } while (false)

// Lives for a single visit and holds references, so the world and the context must outlive it. For
// a kind that has its own overload, that overload wins over the template at the end. A new kind
// without one compiles and lands in the template, so forgetting to add it gives no error.
struct Dispatcher {
  ComponentWorld& world;
  const IngestContext& context;
  float clock;

  void operator()(events::ChatMessage& e) { KREV_STEP(ingest_chat, std::move(e)); }
  void operator()(events::Ribbon& e) { KREV_STEP(ingest_ribbon, e); }
  void operator()(events::Position& e) {
    KREV_SEEN(e.entity_id);
    KREV_STEP(ingest_position, e);
  }
  void operator()(events::PlayerOrientation& e) {
    KREV_SEEN(e.entity_id);
    KREV_STEP(ingest_player_orientation, e);
  }
  void operator()(events::DamageStat& e) { KREV_STEP(ingest_damage_stat, std::move(e)); }
  void operator()(events::VehicleDeath& e) { KREV_STEP(ingest_vehicle_death, e); }
  // Each of the three steps acts only on the entities and names that concern it; none decides for the next.
  void operator()(events::EntityProperty& e) {
    KREV_SEEN(e.entity_id);
    KREV_STEP(ingest_vehicle_property, e);
    KREV_STEP(ingest_zone_team_property, e);
    KREV_STEP(ingest_match_property, e);
  }
  // Base and cell creation feed the same step, so ingest_player_create runs for whichever of the
  // two arrives, with that event's properties.
  void operator()(events::BasePlayerCreate& e) {
    KREV_SEEN(e.entity_id);
    KREV_STEP(ingest_player_create, e.entity_id, e.properties);
  }
  void operator()(events::CellPlayerCreate& e) {
    KREV_SEEN(e.entity_id);
    KREV_STEP(ingest_player_create, e.entity_id, e.properties);
  }
  // Entering updates nothing beyond the seen mark; the ship's own data comes with its creation
  // event.
  void operator()(events::EntityEnter& e) { KREV_SEEN(e.entity_id); }
  void operator()(events::EntityLeave& e) {
    // Written out by hand because ingest_entity_leave takes no context, which KREV_STEP would
    // pass. The name is still traced.
    trace(context, "ingest_entity_leave");
    ingest_entity_leave(world, e.entity_id, clock);
  }
  // No seen mark is made here: for ships, create_vehicle marks the entity as entered itself.
  void operator()(events::EntityCreate& e) { KREV_STEP(ingest_entity_create, std::move(e)); }
  // The arena id is stored before the players are registered. A call whose player states do not read is
  // dropped whole, as the decoder once did itself.
  void operator()(events::ArenaStateReceived& e) {
    // Returning before the first macro also keeps the dropped call out of the step trace.
    if (e.unreadable() != nullptr) return;
    // The event is lent to the first step and moved into the second, so these two cannot swap
    // places without the arena id being read from a moved-from event.
    KREV_STEP(ingest_arena_id, e);
    KREV_STEP(ingest_arena_players, std::move(e));
  }
  void operator()(events::GameRoomStateChanged& e) { KREV_STEP(ingest_player_room_states, std::move(e)); }
  void operator()(events::NewPlayerSpawnedInBattle& e) {
    if (e.unreadable() != nullptr) return;
    KREV_STEP(ingest_new_players, std::move(e));
  }
  void operator()(events::DamagesOnShip& e) { KREV_STEP(ingest_damages_on_ship, std::move(e)); }
  void operator()(events::MinimapVisionInfo& e) { KREV_STEP(ingest_minimap_vision, std::move(e)); }
  void operator()(events::NestedProperty& e) {
    // Both steps get every nested update and pick their own; ingest_private_ribbons, for one,
    // returns at once unless the property is "privateVehicleState".
    KREV_STEP(ingest_nested_zone_update, e);
    KREV_STEP(ingest_private_ribbons, e);
  }
  void operator()(events::BattleEnd& e) { KREV_STEP(ingest_battle_end, e); }
  void operator()(events::ConsumableUsed& e) { KREV_STEP(ingest_consumable_used, std::move(e)); }
  void operator()(events::DetectionBySurfaceHydrophone& e) { KREV_STEP(ingest_hydrophone_detection, e); }
  void operator()(events::SurfaceHydrophoneUpdate& e) { KREV_STEP(ingest_surface_hydrophone, std::move(e)); }
  void operator()(events::SurfaceHydrophoneRemoveTarget& e) { KREV_STEP(ingest_hydrophone_target_removed, e); }
  void operator()(events::HydrophoneCleared& e) { KREV_STEP(ingest_hydrophone_cleared, e); }
  void operator()(events::SubmarineHydrophoneTargets& e) {
    KREV_STEP(ingest_submarine_hydrophone_targets, std::move(e));
  }
  void operator()(events::ArtilleryShots& e) { KREV_STEP(ingest_artillery_shots, std::move(e)); }
  void operator()(events::Torpedoes& e) { KREV_STEP(ingest_torpedoes, std::move(e)); }
  void operator()(events::TorpedoDirection& e) { KREV_STEP(ingest_torpedo_direction, e); }
  void operator()(events::ShotKills& e) { KREV_STEP(ingest_shot_kills, std::move(e)); }
  void operator()(events::SyncGun& e) { KREV_STEP(ingest_sync_gun, e); }
  void operator()(events::AddMinimapSquadron& e) { KREV_STEP(ingest_squadron_added, e); }
  void operator()(events::WardAdded& e) { KREV_STEP(ingest_ward_added, e); }
  void operator()(events::WardRemoved& e) { KREV_STEP(ingest_ward_removed, e); }
  void operator()(events::RemoveMinimapSquadron& e) { KREV_STEP(ingest_squadron_removed, e); }
  void operator()(events::UpdateMinimapSquadron& e) { KREV_STEP(ingest_squadron_updated, e); }
  void operator()(events::SetAmmoForWeapon& e) { KREV_STEP(ingest_set_ammo, e); }
  void operator()(events::EntityPositionUpdate& e) { KREV_STEP(ingest_zone_position, e); }
  void operator()(events::BattleResults& e) { KREV_STEP(ingest_battle_results, std::move(e)); }

  // Every other kind (uninterpreted method calls, invalid values, camera and other packet-level kinds) is
  // dropped without touching the world.
  template <class Ignored>
  void operator()(Ignored&) {}
};

#undef KREV_STEP
#undef KREV_SEEN

}  // namespace

void ingest_event(krev_replays::analyzer::DecodedPayload&& event, ComponentWorld& world, const IngestContext& context,
                  float clock) {
  // event.value is visited as an lvalue on purpose: the overloads take non-const references, which
  // would not bind to the rvalues a moved variant hands out. The overloads do the moving
  // themselves, so the payload should not be read after this call.
  std::visit(Dispatcher{world, context, clock}, event.value);
}

}  // namespace krev_battle_world
