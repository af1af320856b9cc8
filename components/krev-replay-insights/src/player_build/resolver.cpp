/*
 * Turns the param ids of one ship's build into resolved params, accumulated modifier totals and
 * consumable slots with those totals applied. Modifiers from upgrades, captain skills and
 * exteriors are folded into one ModifierTotals first, and the slots are resolved last, because
 * charges, work time and reload time are read from the finished totals. Ids that do not resolve
 * are dropped, except that an unresolved ship makes build_inventory_from_facts return nothing.
 * build_inventory_for_vehicle gathers the same facts from a replay player and hands them on to
 * that function.
 */
#include "krev_replay_insights/player_build/resolver.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <spdlog/spdlog.h>

#include "dovuzeruro/game_params/provider.hpp"
#include "krev_battle_world/report/players.hpp"
#include "krev_core/logging.hpp"
#include "krev_core/saturating_cast.hpp"
#include "krev_replays/analyzer/replay_player.hpp"

namespace krev_replay_insights::player_build {
namespace {

constexpr std::string_view kLogTarget = "krev_replay_insights::player_build::resolver";

std::shared_ptr<spdlog::logger> logger() { return krev_core::logging::get(kLogTarget); }

namespace gp = dovuzeruro::game_params;

// An empty result and a result holding a null pointer both come out as null, so callers need just
// one check.
SharedParam lookup(const GameParamLookup& provider, GameParamId id) {
  auto found = provider.game_param_by_id(id);
  return found ? std::move(*found) : nullptr;
}

// Unresolved ids leave no gap, so a position in the result need not match the position in `ids`.
// resolve_slots walks its ids itself because the position matters there.
std::vector<SharedParam> resolve_list(const GameParamLookup& provider, std::span<const GameParamId> ids) {
  std::vector<SharedParam> out;
  out.reserve(ids.size());
  for (const GameParamId id : ids) {
    if (SharedParam param = lookup(provider, id)) out.push_back(std::move(param));
  }
  return out;
}

// Names matched here are summed from 0; other names are multiplied from 1. Two additive values of
// 1 give 2, while two factors of 0.9 give 0.81. The suffix test catches the per-type keys that
// additional_consumables builds; it is case-sensitive, so plain "additionalConsumables" has to be
// listed separately.
bool is_additive(std::string_view name) {
  return name == "additionalSlots" || name == "additionalCharges" || name == "additionalFighters" ||
         name == "additionalConsumables" || name.ends_with("AdditionalConsumables");
}

bool applies_to(const ScopedModifier& scoped, std::string_view consumable_type) {
  return std::ranges::find(scoped.excluded_consumables, consumable_type) == scoped.excluded_consumables.end();
}

// Callers pass the neutral value of their operation as `absent`, 0 for sums and 1 for products, so
// a modifier that was not applied leaves the result unchanged.
float map_value(const std::unordered_map<std::string, float>& map, const std::string& key, float absent) {
  const auto found = map.find(key);
  return found == map.end() ? absent : found->second;
}

// A non-negative number of seconds; negative and NaN give zero.
SlotDuration seconds_duration(float seconds) {
  // The comparison is negated because every comparison with NaN is false; `seconds <= 0` would let
  // NaN through to the cast.
  if (!(seconds > 0.0F)) return SlotDuration::zero();
  // The scaling is done in double: 1.5 s becomes 1,500,000,000, and near that size neighbouring
  // floats are already 128 apart.
  return SlotDuration(krev_core::saturating_cast<SlotDuration::rep>(std::round(static_cast<double>(seconds) * 1e9)));
}

// Gives null when the param holds another kind of data, so it serves as the type test too. The
// pointer reaches into `param` and is valid only while that param lives.
template <class Data>
const Data* data_of(const Param& param) {
  return std::get_if<Data>(&param.data);
}

}  // namespace

// The value is fixed for `species` at this point, so one ModifierTotals should be fed with a
// single species.
void ModifierTotals::apply_modifier(const Modifier& modifier, Species species) {
  const float value = modifier.value_for_species(species);
  // A modifier with exclusions cannot be folded into one number per name, since its effect depends
  // on the consumable type being asked about. It is kept whole for the query methods, and the
  // early return stops it from being counted a second time in the maps.
  if (!modifier.excluded_consumables.empty()) {
    scoped.push_back({modifier.name, modifier.excluded_consumables, value});
    return;
  }
  if (is_additive(modifier.name)) {
    // try_emplace inserts the neutral value only when the name is new and otherwise yields the
    // existing entry, so first and later modifiers take the same path.
    addends.try_emplace(modifier.name, 0.0F).first->second += value;
  } else {
    multipliers.try_emplace(modifier.name, 1.0F).first->second *= value;
  }
}

// Returns the modifiers in the order they were applied, so the caller can record them. A null
// captain, a param that is not a Crew or a crew without skills leaves the totals untouched and
// gives an empty list. Skill ids the crew does not have are skipped, and an id listed twice is
// applied twice.
std::vector<Modifier> ModifierTotals::apply_captain_skills(const Param* captain,
                                                           std::span<const std::uint8_t> captain_skills,
                                                           Species species) {
  std::vector<Modifier> applied;
  const gp::Crew* crew = captain != nullptr ? data_of<gp::Crew>(*captain) : nullptr;
  if (crew == nullptr || crew->skills == nullptr) return applied;
  for (const std::uint8_t id : captain_skills) {
    const auto skill = std::ranges::find(*crew->skills, std::uint32_t{id}, &gp::CrewSkill::skill_type);
    if (skill == crew->skills->end() || !skill->modifiers) continue;
    for (const Modifier& modifier : *skill->modifiers) {
      apply_modifier(modifier, species);
      applied.push_back(modifier);
    }
  }
  return applied;
}

// Adds the general sum, the sum under the type's own key and the scoped entries that do not
// exclude the type. With a general +1 and a scoped +1 that excludes this type, the result is 1
// here and 2 for a type that is not excluded.
std::uint32_t ModifierTotals::additional_consumables(std::string_view consumable_type) const {
  float sum = map_value(addends, "additionalConsumables", 0.0F) +
              map_value(addends, std::string(consumable_type) + "AdditionalConsumables", 0.0F);
  for (const ScopedModifier& entry : scoped) {
    if (entry.name == "additionalConsumables" && applies_to(entry, consumable_type)) sum += entry.value;
  }
  // A negative sum is raised to zero before the unsigned cast, so modifiers cannot take charges
  // away from the base count.
  return krev_core::saturating_cast<std::uint32_t>(std::max(sum, 0.0F));
}

// Multiplies the general factor, the type's own factor and the scoped ones that apply; 0.9 and
// 0.95 together give 0.855. With no matching modifier the factor is 1 and the reload time stays as
// it is.
float ModifierTotals::consumable_reload_factor(std::string_view consumable_type) const {
  float factor = map_value(multipliers, "ConsumableReloadTime", 1.0F) *
                 map_value(multipliers, std::string(consumable_type) + "ReloadCoeff", 1.0F);
  for (const ScopedModifier& entry : scoped) {
    if ((entry.name == "ConsumableReloadTime" || entry.name == "reloadFactor") && applies_to(entry, consumable_type)) {
      factor *= entry.value;
    }
  }
  return factor;
}

float ModifierTotals::consumable_work_time_factor(std::string_view consumable_type) const {
  float factor = map_value(multipliers, "ConsumablesWorkTime", 1.0F);
  for (const ScopedModifier& entry : scoped) {
    if (entry.name == "ConsumablesWorkTime" && applies_to(entry, consumable_type)) factor *= entry.value;
  }
  return factor;
}

float ModifierTotals::regeneration_factor() const { return map_value(multipliers, "regenerationHPSpeed", 1.0F); }

// Abilities that cannot be resolved are skipped, so the result can be shorter than `abilities`;
// slot_index keeps the original position. If the second of three abilities is unknown, the two
// slots returned carry indexes 0 and 2.
std::vector<ResolvedSlot> resolve_slots(const GameParamLookup& provider, const Param& ship,
                                        std::span<const GameParamId> abilities, const ModifierTotals& totals) {
  std::vector<ResolvedSlot> slots;
  const gp::Vehicle* vehicle = data_of<gp::Vehicle>(ship);
  // A null table, for a ship that is not a Vehicle or has no ability table, means each ability
  // uses its "Default" variant.
  const auto* table = vehicle != nullptr && vehicle->abilities ? &*vehicle->abilities : nullptr;
  if (abilities.size() > kMaxSlots) {
    logger()->debug("resolve_slots: slots beyond the one-byte slot index ignored ship={} abilities={}", ship.index,
                    abilities.size());
    // The span is cut before the loop because the loop index is later narrowed to the one-byte
    // slot_index.
    abilities = abilities.first(kMaxSlots);
  }
  for (std::size_t i = 0; i < abilities.size(); ++i) {
    const GameParamId id = abilities[i];
    const SharedParam param = lookup(provider, id);
    if (!param) {
      logger()->trace("resolve_slots: gp.game_param_by_id returned None ability_id={} ship={} slot_index={}", id.value,
                      ship.index, i);
      continue;
    }
    const gp::Ability* ability = data_of<gp::Ability>(*param);
    if (ability == nullptr) {
      logger()->debug(
          "resolve_slots: param is not an Ability ability_id={} ship={} slot_index={} ability_param_index={} "
          "ability_param_type={}",
          id.value, ship.index, i, param->index, gp::param_data_kind_name(param->data));
      continue;
    }
    std::string variant_name = "Default";
    if (table != nullptr && i < table->size()) {
      // The ship's table is indexed by slot position, and each pair maps an ability name to the
      // variant this ship uses. Without a pair for this ability, "Default" stays in place.
      const gp::AbilitySlot& pairs = (*table)[i];
      const auto match = std::ranges::find(pairs, param->name, &std::pair<std::string, std::string>::first);
      if (match != pairs.end()) variant_name = match->second;
    }
    const auto category = ability->categories.find(variant_name);
    if (category == ability->categories.end()) {
      std::vector<std::string_view> available;
      for (const auto& entry : ability->categories) available.push_back(entry.first);
      logger()->debug(
          "resolve_slots: ability has no matching variant category ability_id={} ship={} slot_index={} "
          "ability_param_index={} variant_name={} available_variants={}",
          id.value, ship.index, i, param->index, variant_name, available);
      continue;
    }
    const gp::AbilityCategory& data = category->second;
    // This reference reaches into the ability owned by `param`, which stays alive until the end of
    // the iteration.
    const std::string& type = data.consumable_type;
    ResolvedSlot slot;
    slot.variant_name = std::move(variant_name);
    slot.consumable_type_name = type;
    slot.ability_name = param->name;
    slot.consumable_type = ConsumableType::from_str(type);
    // With a negative count the charge fields are left at their ResolvedSlot defaults, and
    // additional charges are not looked up.
    if (data.num_consumables >= 0) {
      slot.additional_charges = totals.additional_consumables(type);
      slot.base_charges = static_cast<std::uint32_t>(data.num_consumables);
      // The sum is formed in 64 bits so it cannot wrap; 3 base and 1 additional charge give 4, and
      // anything above 4,294,967,295 is capped there.
      const std::uint64_t sum = std::uint64_t{*slot.base_charges} + slot.additional_charges;
      slot.charges =
          static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, std::numeric_limits<std::uint32_t>::max()));
    }
    // The factors are applied to seconds before the conversion, so a reload of 120 s with a factor
    // of 0.9 ends up at about 108 s.
    slot.work_time = seconds_duration(data.work_time * totals.consumable_work_time_factor(type));
    slot.reload_time = seconds_duration(data.reload_time * totals.consumable_reload_factor(type));
    const float regeneration = totals.regeneration_factor();
    if (data.regeneration_hp_speed) slot.regeneration_hp_speed = *data.regeneration_hp_speed * regeneration;
    if (data.regeneration_hp_speed_units) {
      slot.regeneration_hp_speed_units = *data.regeneration_hp_speed_units * regeneration;
    }
    slot.ability = param;
    slot.slot_index = static_cast<std::uint8_t>(i);
    slots.push_back(std::move(slot));
  }
  return slots;
}

// Builds the inventory in dependency order: params first, then totals, then slots. A missing or
// unresolved captain leaves a null pointer, which apply_captain_skills accepts. applied_modifiers
// lists upgrades first, then captain skills, then exteriors.
std::optional<BuildInventory> build_inventory_from_facts(const GameParamLookup& provider, GameParamId ship_id,
                                                         std::span<const GameParamId> units,
                                                         std::span<const GameParamId> modernization,
                                                         std::optional<GameParamId> captain_id,
                                                         std::span<const std::uint8_t> captain_skills,
                                                         std::span<const GameParamId> exteriors,
                                                         std::span<const GameParamId> abilities, Species species) {
  SharedParam ship = lookup(provider, ship_id);
  if (!ship) return std::nullopt;
  BuildInventory inventory;
  inventory.units = resolve_list(provider, units);
  inventory.modernizations = resolve_list(provider, modernization);
  inventory.exteriors = resolve_list(provider, exteriors);
  if (captain_id) inventory.captain = lookup(provider, *captain_id);
  // The skill ids are stored as given, even when the captain did not resolve and none of them had
  // an effect.
  inventory.captain_skills.assign(captain_skills.begin(), captain_skills.end());

  ModifierTotals& totals = inventory.modifier_totals;
  for (const SharedParam& param : inventory.modernizations) {
    // A param of another kind stays in the list but contributes no modifiers.
    if (const auto* upgrade = data_of<gp::Modernization>(*param)) {
      for (const Modifier& modifier : upgrade->modifiers) {
        totals.apply_modifier(modifier, species);
        inventory.applied_modifiers.push_back(modifier);
      }
    }
  }
  for (Modifier& modifier : totals.apply_captain_skills(inventory.captain.get(), captain_skills, species)) {
    inventory.applied_modifiers.push_back(std::move(modifier));
  }
  for (const SharedParam& param : inventory.exteriors) {
    if (const auto* exterior = data_of<gp::Exterior>(*param)) {
      for (const Modifier& modifier : exterior->modifiers) {
        totals.apply_modifier(modifier, species);
        inventory.applied_modifiers.push_back(modifier);
      }
    }
  }
  // All modifiers have to be in `totals` by now, because the slots store finished numbers. A ship
  // param that is not a Vehicle still yields an inventory, just without slots.
  if (data_of<gp::Vehicle>(*ship) != nullptr) inventory.slots = resolve_slots(provider, *ship, abilities, totals);
  // The move has to follow resolve_slots, since it leaves `ship` null.
  inventory.ship = std::move(ship);
  inventory.species = species;
  return inventory;
}

// The result refers into `skills`, or to a static empty list for species without a case, so
// `skills` must outlive its use.
const std::vector<std::uint8_t>& skills_for_class(const CrewSkillsByClass& skills, Species species) {
  static const std::vector<std::uint8_t> kNone;
  switch (species) {
    case Species::AirCarrier: return skills.aircraft_carrier;
    case Species::Battleship: return skills.battleship;
    case Species::Cruiser: return skills.cruiser;
    case Species::Destroyer: return skills.destroyer;
    case Species::Auxiliary: return skills.auxiliary;
    case Species::Submarine: return skills.submarine;
    default: return kNone;
  }
}

// Gives nothing when the player has no battle summary or vehicle, or when the species name is not
// recognised. A missing ship config is replaced by a default one, and the outcome then rests on
// looking up that config's ship id.
std::optional<BuildInventory> build_inventory_for_vehicle(const krev_replays::analyzer::ReplayPlayer& player,
                                                          const GameParamLookup& provider) {
  const auto* summary = krev_battle_world::report::battle_summary(player);
  if (summary == nullptr || !player.vehicle()) return std::nullopt;
  const auto species = gp::species_from_name(player.vehicle()->species());
  if (!species) return std::nullopt;
  const auto& props = summary->vehicle_state.props;
  const dovuzeruro::rpc::ShipConfig config = props.ship_config.value_or(dovuzeruro::rpc::ShipConfig{});
  const auto ids = [](const std::vector<std::uint64_t>& raw) {
    std::vector<GameParamId> out;
    out.reserve(raw.size());
    for (const std::uint64_t id : raw) out.push_back(GameParamId{id});
    return out;
  };
  std::optional<GameParamId> captain;
  if (summary->captain && summary->captain->param) captain = summary->captain->param->id;
  const std::vector<std::uint8_t>* skills = &learned_skills_for_species(props, *species);
  return build_inventory_from_facts(provider, GameParamId{config.ship_params_id.value()}, ids(config.units),
                                    ids(config.modernization), captain, *skills, ids(config.exteriors),
                                    ids(config.abilities), *species);
}

// Species without a case share one static empty list, so the returned reference does not point at
// a dead local.
const std::vector<std::uint8_t>& learned_skills_for_species(const krev_replays::analyzer::VehicleProps& props,
                                                            Species species) {
  using krev_replays::analyzer::SkillShipClass;
  static const std::vector<std::uint8_t> kNone;
  switch (species) {
    case Species::AirCarrier: return props.skills_for(SkillShipClass::AirCarrier);
    case Species::Battleship: return props.skills_for(SkillShipClass::Battleship);
    case Species::Cruiser: return props.skills_for(SkillShipClass::Cruiser);
    case Species::Destroyer: return props.skills_for(SkillShipClass::Destroyer);
    case Species::Submarine: return props.skills_for(SkillShipClass::Submarine);
    default: return kNone;
  }
}

std::string number_or_unknown(std::optional<std::uint32_t> value) {
  return value ? std::to_string(*value) : std::string("unknown");
}

// The whole seconds are split off so that the remainder is converted on its own: 1.5 s is 1 +
// 500,000,000 / 1e9. Converting the full nanosecond count to float in one go would round it first.
// The division relies on SlotDuration counting nanoseconds.
float duration_seconds(SlotDuration duration) {
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(duration);
  const auto nanos = duration - whole;
  return static_cast<float>(whole.count()) + static_cast<float>(nanos.count()) / 1e9F;
}

}  // namespace krev_replay_insights::player_build
