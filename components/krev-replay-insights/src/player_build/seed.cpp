/*
 * Gives the entities of a battle world the consumables that their ship builds provide.
 * build_facts_of copies the needed ids and skills out of a vehicle's replay props, and the seeding
 * function resolves each set of facts into an inventory whose slots become consumable entries. An
 * entity whose facts yield no entries is logged and counted, but nothing is inserted for it.
 */
#include "krev_replay_insights/player_build/seed.hpp"

#include <spdlog/spdlog.h>

#include "dovuzeruro/game_params/provider.hpp"
#include "krev_battle_world/battle_world.hpp"
#include "krev_core/logging.hpp"

namespace krev_replay_insights::player_build {
namespace {

constexpr std::string_view kLogTarget = "krev_replay_insights::player_build::seed";

std::shared_ptr<spdlog::logger> logger() { return krev_core::logging::get(kLogTarget); }

// The entries of the entity's build; empty when the build does not resolve.
std::vector<ConsumableEntry> entries_of(const BuildFacts& facts, const GameParamLookup& provider) {
  auto vehicle = provider.game_param_by_id(facts.vehicle_id);
  // The lookup can come back empty, hold a null pointer or hold a param without a species, so the
  // three are tested in this order before anything is dereferenced. The species is required
  // because it selects both the skill list and the modifier values.
  if (!vehicle || !*vehicle || !(*vehicle)->species) return {};
  const Species* species = (*vehicle)->species->known();
  if (species == nullptr) return {};
  std::optional<GameParamId> captain;
  // Id 0 stands for no captain; it is passed on as an empty optional, so no lookup is made and no
  // captain skills apply.
  if (facts.captain_id.value != 0) captain = facts.captain_id;
  auto inventory = build_inventory_from_facts(provider, facts.ship_id, facts.units, facts.modernization, captain,
                                              skills_for_class(facts.crew_skills, *species), facts.exteriors,
                                              facts.abilities, *species);
  if (!inventory) return {};
  return planner_slot_to_consumable(inventory->slots);
}

}  // namespace

// The facts own copies of the lists, so they stay usable after `props` has changed or gone.
BuildFacts build_facts_of(const krev_replays::analyzer::VehicleProps& props) {
  using krev_replays::analyzer::SkillShipClass;
  const auto ids = [](const std::vector<std::uint64_t>& raw) {
    std::vector<GameParamId> out;
    out.reserve(raw.size());
    for (const std::uint64_t id : raw) out.push_back(GameParamId{id});
    return out;
  };
  BuildFacts facts;
  // vehicle_id comes from the props themselves and ship_id from the ship config. entries_of takes
  // the species from the former and builds the inventory from the latter.
  facts.vehicle_id = GameParamId{props.ship_params_id.value()};
  facts.captain_id = GameParamId{props.crew_params_id.value()};
  const auto config = props.ship_config.value_or(dovuzeruro::rpc::ShipConfig{});
  facts.ship_id = GameParamId{config.ship_params_id.value()};
  facts.units = ids(config.units);
  facts.modernization = ids(config.modernization);
  facts.exteriors = ids(config.exteriors);
  facts.abilities = ids(config.abilities);
  // These lists are assigned by position and all have the same type, so the order must follow the
  // member order of CrewSkillsByClass. A swapped pair would still compile and give ships another
  // class's skills.
  facts.crew_skills = {props.skills_for(SkillShipClass::AirCarrier), props.skills_for(SkillShipClass::Battleship),
                       props.skills_for(SkillShipClass::Cruiser),    props.skills_for(SkillShipClass::Destroyer),
                       props.skills_for(SkillShipClass::Auxiliary),  props.skills_for(SkillShipClass::Submarine)};
  return facts;
}

// Produces one entry per slot in the same order. slot_index is carried over rather than recounted
// because resolve_slots can leave gaps, and the durations become float seconds.
std::vector<ConsumableEntry> planner_slot_to_consumable(std::span<const ResolvedSlot> slots) {
  std::vector<ConsumableEntry> entries;
  entries.reserve(slots.size());
  for (const ResolvedSlot& slot : slots) {
    ConsumableEntry entry;
    entry.consumable_type_name = slot.consumable_type_name;
    entry.ability_name = slot.ability_name;
    entry.kind = slot.consumable_type;
    entry.max_charges = slot.charges;
    entry.regeneration_hp_speed = slot.regeneration_hp_speed;
    entry.regeneration_hp_speed_units = slot.regeneration_hp_speed_units;
    entry.work_time = duration_seconds(slot.work_time);
    entry.reload_time = duration_seconds(slot.reload_time);
    entry.slot_index = slot.slot_index;
    entries.push_back(std::move(entry));
  }
  return entries;
}

void seed_consumable_inventories_from_facts(krev_battle_world::BattleWorld& world,
                                            const BuildFactsByEntity& facts_by_entity,
                                            const GameParamLookup& provider) {
  std::size_t seeded = 0;
  std::size_t empty = 0;
  for (const auto& [entity_id, facts] : facts_by_entity) {
    std::vector<ConsumableEntry> entries = entries_of(facts, provider);
    // An empty list covers both a build that did not resolve and one that resolved without usable
    // slots; the count does not tell them apart.
    if (entries.empty()) {
      logger()->debug("build_inventory_from_facts returned empty entity_id={} vehicle_id={} abilities={}",
                      entity_id.value(), facts.vehicle_id.value, facts.abilities.size());
      ++empty;
      continue;
    }
    world.insert_for_game_id(entity_id, std::move(entries));
    ++seeded;
  }
  // Each entity raises exactly one of the two counters, so seeded and empty add up to total.
  logger()->info("seed_consumable_inventories_from_facts seeded={} empty={} total={}", seeded, empty,
                 facts_by_entity.size());
}

}  // namespace krev_replay_insights::player_build
