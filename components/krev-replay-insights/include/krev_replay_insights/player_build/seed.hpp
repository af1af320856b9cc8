#pragma once
// Fills a read battle world's consumable inventories from the players' builds, so that the consumables
// ingest counts uses and active times against known slots.

#include <map>
#include <span>
#include <vector>

#include "krev_battle_world/components.hpp"
#include "krev_core/ids.hpp"
#include "krev_replay_insights/player_build/resolver.hpp"
#include "krev_replays/analyzer/vehicle_props.hpp"

namespace krev_battle_world {
class BattleWorld;
}

namespace krev_replay_insights::player_build {

using krev_battle_world::ConsumableEntry;
// The player's vehicle entity id to the facts of its build.
using BuildFactsByEntity = std::map<krev_core::EntityId, BuildFacts>;

// The build of a ship as its vehicle's properties recorded it.
BuildFacts build_facts_of(const krev_replays::analyzer::VehicleProps& props);

// One entry per slot, in slot order, with no uses counted yet.
std::vector<ConsumableEntry> planner_slot_to_consumable(std::span<const ResolvedSlot> slots);

// Replaces the inventory entries of every entity whose build resolves to at least one slot; recorded
// activations stay. Entities whose build does not resolve are left as they are.
void seed_consumable_inventories_from_facts(krev_battle_world::BattleWorld& world,
                                            const BuildFactsByEntity& facts_by_entity, const GameParamLookup& provider);

}  // namespace krev_replay_insights::player_build
