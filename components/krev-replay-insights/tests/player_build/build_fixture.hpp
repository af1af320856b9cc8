/*
 * Builds a small in-memory set of game parameters that tests resolve builds against. The numeric
 * constants are the ids under which build_provider registers these parameters, and tests pass the
 * same ids, often through ids(), to the code under test. Three short helpers make the nested
 * values, and build_provider puts them together and hands the list to
 * GameMetadataProvider::from_parts. A ship's slot table names abilities by index text such as
 * PCY002, while a build names them by number, so a parameter's id and index have to be kept in
 * step.
 */
#pragma once
// A small game build for the build tests: one ship of each kind of slot rule, abilities, modernizations,
// a captain and signals.

#include <memory>
#include <string>
#include <vector>

#include "dovuzeruro/game_params/provider.hpp"
#include "krev_replay_insights/player_build/resolver.hpp"

namespace build_test {

namespace gp = dovuzeruro::game_params;
using krev_replay_insights::player_build::GameParamId;

inline constexpr std::uint64_t kShip = 100;           // Cruiser "SHIPX01", table names "Variant2" for PCY002 in slot 1
inline constexpr std::uint64_t kBareShip = 101;       // Destroyer without an abilities table
inline constexpr std::uint64_t kNotVehicle = 102;     // a ship id whose parameter is a Unit
inline constexpr std::uint64_t kUnknownClass = 103;   // a Vehicle of an unknown species
inline constexpr std::uint64_t kRepair = 200;         // PCY001 "regenCrew": Default 2 charges, 20 s / 80 s
inline constexpr std::uint64_t kDamageControl = 201;  // PCY002 "crashCrew": Default -1 charges, Variant2 3 charges
inline constexpr std::uint64_t kNoDefault = 202;      // PCY003 "rls": only "Special"
inline constexpr std::uint64_t kUpgrade = 300;        // MODA: ConsumableReloadTime 0.9 except crashCrew
inline constexpr std::uint64_t kSignal = 400;         // EXT1: additionalConsumables +1
inline constexpr std::uint64_t kCaptain = 500;        // PCW002, skill 3: ConsumablesWorkTime 1.1

// Without a species the result keeps the default of gp::Param. `data` takes any alternative of
// ParamData, so the same helper makes ships, units, abilities and crews.
inline gp::Param param(std::uint64_t id, std::string index, std::string name, gp::ParamData data,
                       std::optional<gp::Species> species = std::nullopt, std::string nation = "Nation_A") {
  gp::Param p;
  p.id = GameParamId{id};
  p.index = std::move(index);
  p.name = std::move(name);
  if (species) p.species = gp::ParamSpecies{*species};
  p.nation = std::move(nation);
  p.data = std::move(data);
  return p;
}

// Times are in seconds, and -1 charges stand for an unlimited consumable.
inline gp::AbilityCategory category(std::string type, std::int32_t charges, float work, float reload) {
  gp::AbilityCategory c;
  c.consumable_type = std::move(type);
  c.num_consumables = charges;
  c.work_time = work;
  c.reload_time = reload;
  return c;
}

// Gives every ship class the same value; `excluded` names the consumable types that the modifier
// leaves alone.
inline gp::CrewSkillModifier modifier(std::string name, float value, std::vector<std::string> excluded = {}) {
  return gp::CrewSkillModifier::uniform(std::move(name), value, std::move(excluded));
}

// `extra` joins the standard parameters.
inline std::shared_ptr<gp::GameMetadataProvider> build_provider(std::vector<gp::Param> extra = {}) {
  std::vector<gp::Param> params;
  gp::Vehicle ship;
  // One outer entry per slot, each a list of choices as ability index and variant name. In slot 1
  // another ability comes first, so the lookup has to match PCY002 and not take the first pair.
  ship.abilities = std::vector<gp::AbilitySlot>{{{"PCY001", "Default"}}, {{"Other", "X"}, {"PCY002", "Variant2"}}};
  params.push_back(param(kShip, "SHIPX01", "Ship X", ship, gp::Species::Cruiser));
  params.push_back(param(kBareShip, "SHIPD01", "Ship D", gp::Vehicle{}, gp::Species::Destroyer));
  params.push_back(param(kNotVehicle, "UNIT9", "Unit", gp::Unit{}, gp::Species::Cruiser));
  gp::Param odd = param(kUnknownClass, "SHIPQ01", "Ship Q", gp::Vehicle{});
  // param() accepts only a Species enumerator, so the unknown class is written afterwards as text.
  odd.species = gp::ParamSpecies{std::string("Spaceship")};
  params.push_back(std::move(odd));

  gp::Ability repair;
  repair.categories["Default"] = category("regenCrew", 2, 20.0F, 80.0F);
  repair.categories["Default"].regeneration_hp_speed = 0.5F;
  params.push_back(param(kRepair, "PCY001", "PCY001", repair));
  gp::Ability damage_control;
  // The two variants differ in charges and both times, so a result shows which one was picked.
  damage_control.categories["Default"] = category("crashCrew", -1, 5.0F, 60.0F);
  damage_control.categories["Variant2"] = category("crashCrew", 3, 10.0F, 40.0F);
  params.push_back(param(kDamageControl, "PCY002", "PCY002", damage_control));
  gp::Ability radar;
  // Without a Default entry, a slot that falls back to Default finds no category and is dropped.
  radar.categories["Special"] = category("rls", 1, 10.0F, 100.0F);
  params.push_back(param(kNoDefault, "PCY003", "PCY003", radar));

  gp::Modernization upgrade;
  upgrade.modifiers = {modifier("ConsumableReloadTime", 0.9F, {"crashCrew"})};
  params.push_back(param(kUpgrade, "MODA", "Upgrade A", upgrade));
  gp::Exterior signal;
  signal.modifiers = {modifier("additionalConsumables", 1.0F)};
  params.push_back(param(kSignal, "EXT1", "Signal", signal));
  gp::Crew crew;
  gp::CrewSkill skill;
  skill.skill_type = 3;
  skill.modifiers = std::vector<gp::CrewSkillModifier>{modifier("ConsumablesWorkTime", 1.1F)};
  // The list is shared as const, so the skills must be complete before this line.
  crew.skills = std::make_shared<const std::vector<gp::CrewSkill>>(std::vector<gp::CrewSkill>{skill});
  params.push_back(param(kCaptain, "PCW002", "Captain", crew));

  for (auto& p : extra) params.push_back(std::move(p));
  return gp::GameMetadataProvider::from_parts(std::move(params), {});
}

// Keeps order and repeats: the position of an id in an ability list becomes its slot index.
inline std::vector<GameParamId> ids(std::initializer_list<std::uint64_t> raw) {
  std::vector<GameParamId> out;
  for (const auto id : raw) out.push_back(GameParamId{id});
  return out;
}

}  // namespace build_test
