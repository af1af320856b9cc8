/*
 * Applies vehicle, gun and ammunition events to ships that already have a world entity. Every
 * handler resolves the game id through GameEntityIndex and drops the event when no live entity
 * answers to it. The two property handlers also require a Vehicle component and send their changes
 * through one helper, which compares the fire bits before and after. Aim is shared by three
 * handlers: whichever event comes first inserts it, and the others then fill in their own part.
 */
#include "krev_battle_world/ingest/vehicles.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include <spdlog/spdlog.h>

#include "dovuzeruro/rpc/constants.hpp"
#include "krev_battle_world/ingest/caps.hpp"
#include "krev_battle_world/log.hpp"

namespace krev_battle_world {

namespace {

using dovuzeruro::rpc::GameConstants;
using krev_replays::analyzer::VehicleProps;

// The live world entity of a game id the index knows; these steps never create one.
std::optional<Entity> known_entity(const ComponentWorld& world, EntityId id) {
  const auto& index = world.res<GameEntityIndex>();
  const auto it = index.find(id);
  // The index can still name an entity that has been despawned, so finding the id is not enough.
  if (it == index.end() || !world.is_alive(it->second)) return std::nullopt;
  return it->second;
}

const GameConstants& constants_of(const IngestContext& context) {
  return context.constants != nullptr ? *context.constants : GameConstants::builtin();
}

std::uint16_t fire_sections(const VehicleState& state) {
  return static_cast<std::uint16_t>(state.props.burning_flags & kFireSectionBits);
}

// Applies `change` to the ship's properties and records a change of its fire sections; a ship without
// VehicleState is left alone.
template <class Change>
void apply_to_vehicle_state(ComponentWorld& world, Entity entity, EntityId id, float clock, Change&& change) {
  VehicleState* state = world.get_mut<VehicleState>(entity);
  if (state == nullptr) return;
  // Copied before the change runs, because `change` edits the properties in place. If only bits
  // outside kFireSectionBits differ afterwards, the two values are equal and nothing is recorded.
  const std::uint16_t before = fire_sections(*state);
  std::forward<Change>(change)(state->props);
  const std::uint16_t after = fire_sections(*state);
  if (before != after) world.res_mut<BurningFlagChanges>().push_back(BurningFlagChange{id, clock, before, after});
}

void note_burning_flags_seen(ComponentWorld& world) {
  // Reads first, so that mutable access is taken only for the first sighting.
  if (!world.res<BurningFlagsSeen>().value) world.res_mut<BurningFlagsSeen>().value = true;
}

// "targetLocalPos" carries the aim direction in its low byte: 256 steps over a full turn, starting at -pi.
// Kept in f32 with the game's constants so that the angles match the game's bit for bit.
float target_yaw_of(std::uint32_t bits) {
  const auto step = static_cast<float>(bits & 0xFFU);
  // Step 0 gives -pi, 128 gives 0 and 192 gives about pi/2. The product with 1/256 is exact in
  // f32, so regrouping the factors could change the rounding of the later operations.
  return step * 0.00390625F * 6.2831855F + -3.1415927F;
}


}  // namespace

void ingest_vehicle_property(ComponentWorld& world, const events::EntityProperty& event, float clock,
                             const IngestContext& context) {
  const auto entity = known_entity(world, event.entity_id);
  if (!entity || !world.has<Vehicle>(*entity)) return;
  // Noted before the value is applied, and even for a ship without VehicleState: it tells that the
  // property was sent, not that it changed.
  if (event.property == "burningFlags") note_burning_flags_seen(world);
  apply_to_vehicle_state(world, *entity, event.entity_id, clock, [&](VehicleProps& props) {
    props.apply_property(event.property, event.value, context.version, constants_of(context));
  });
  if (event.property != "targetLocalPos" || !event.value.is_integer()) return;
  const float yaw = target_yaw_of(event.value.as_u32_bits().value_or(0));
  if (Aim* aim = world.get_mut<Aim>(*entity)) {
    aim->target_yaw = yaw;
    return;
  }
  // First aim information for this ship; gun yaws and ammunition stay empty until their own events
  // arrive.
  world.insert(*entity, Aim{{}, yaw, {}});
}

void ingest_player_create(ComponentWorld& world, EntityId entity_id, const PropertyMap& properties, float clock,
                          const IngestContext& context) {
  const auto entity = known_entity(world, entity_id);
  if (!entity || !world.has<Vehicle>(*entity)) return;
  if (properties.contains("burningFlags")) note_burning_flags_seen(world);
  // The whole map is applied as one change, so it yields at most one BurningFlagChange.
  apply_to_vehicle_state(world, *entity, entity_id, clock, [&](VehicleProps& props) {
    VehicleProps::apply_properties(props, properties, context.version, constants_of(context));
  });
}

void ingest_sync_gun(ComponentWorld& world, const events::SyncGun& event, float, const IngestContext&) {
  if (event.weapon != 0) return;  // only the main battery is kept
  const auto entity = known_entity(world, event.entity_id);
  if (!entity) return;
  // Must come before the resize below, since the gun number from the event decides how long the
  // list becomes.
  if (event.gun >= kMaxGuns) {
    if (first_cap_overflow(world, CappedList::Guns)) {
      log::logger(log::Target::Vehicles)
          .warn("dropping gun angles past the gun cap; later ones are dropped silently entity={} gun={} cap={}",
                event.entity_id.value(), event.gun, kMaxGuns);
    }
    return;
  }
  const std::size_t length = std::size_t{event.gun} + 1;  // at most kMaxGuns
  if (Aim* aim = world.get_mut<Aim>(*entity)) {
    // Only grows, so yaws already stored survive. With one yaw stored, gun 3 makes the length 4
    // and leaves guns 1 and 2 at 0.
    if (aim->gun_yaws.size() < length) aim->gun_yaws.resize(length, 0.0F);
    aim->gun_yaws[event.gun] = event.yaw;
    return;
  }
  Aim aim;
  aim.gun_yaws.assign(length, 0.0F);
  aim.gun_yaws.back() = event.yaw;
  world.insert(*entity, std::move(aim));
}

void ingest_set_ammo(ComponentWorld& world, const events::SetAmmoForWeapon& event, float, const IngestContext&) {
  const auto entity = known_entity(world, event.entity_id);
  if (!entity) return;
  const AmmoWeapon weapon = AmmoWeapon::from_number(event.weapon);
  if (Aim* aim = world.get_mut<Aim>(*entity)) {
    // One entry per weapon: a later event for the same weapon replaces its ammunition.
    aim->ammo.insert_or_assign(weapon, event.ammo_params_id);
    return;
  }
  Aim aim;
  aim.ammo.emplace(weapon, event.ammo_params_id);
  world.insert(*entity, std::move(aim));
}

}  // namespace krev_battle_world
