#pragma once
// Ribbons, damage statistics, deaths and damage entries.

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "dovuzeruro/rpc/arg_value.hpp"
#include "krev_battle_world/ingest/context.hpp"
#include "krev_battle_world/resources.hpp"
#include "krev_replays/analyzer/decoded.hpp"

namespace krev_battle_world {

namespace events = krev_replays::analyzer::events;

void ingest_ribbon(ComponentWorld& world, const events::Ribbon& event, float clock, const IngestContext& context);
void ingest_damage_stat(ComponentWorld& world, events::DamageStat&& event, float clock, const IngestContext& context);
void ingest_vehicle_death(ComponentWorld& world, const events::VehicleDeath& event, float clock,
                          const IngestContext& context);
void ingest_damages_on_ship(ComponentWorld& world, events::DamagesOnShip&& event, float clock,
                            const IngestContext& context);
void ingest_private_ribbons(ComponentWorld& world, const events::NestedProperty& event, float clock,
                            const IngestContext& context);
inline void ingest_combat_nested_property(ComponentWorld& world, const events::NestedProperty& event, float clock,
                                          const IngestContext& context) {
  ingest_private_ribbons(world, event, clock, context);
}

// One element of the "ribbons" list of "privateVehicleState": a dictionary with the integers "ribbonId" and
// "count" (each kept to its low 32 bits, signed; a count below 1 reads as 0). None for anything else.
std::optional<RibbonSlot> ribbon_slot_from_value(const dovuzeruro::rpc::ArgValue& value);
// Writes slot `index`, first growing the list with empty slots. The index comes from the replay: at or past
// kMaxRibbonSlots nothing is written and the result is false.
bool set_ribbon_slot(std::vector<RibbonSlot>& slots, std::uint64_t index, RibbonSlot slot);

// One counter of the ribbon panel.
struct RibbonCounter {
  Ribbon ribbon = dovuzeruro::rpc::RibbonKind::Plane;
  std::uint64_t count = 0;
  friend bool operator==(const RibbonCounter&, const RibbonCounter&) = default;
};

// The ribbon panel's counters, one per ribbon of `ribbon_counts`, in the panel's order: by game key in byte
// order, except that RIBBON_BULGE follows the last main-caliber ribbon present; ribbons without a game key
// come last, in ribbon order.
std::vector<RibbonCounter> ribbon_order(const std::unordered_map<Ribbon, std::uint64_t>& ribbon_counts);

}  // namespace krev_battle_world
