#pragma once
// A player's build as the replay records it (numeric parameter ids) resolved against the game data: the
// shared parameters, the modifiers added up for the ship's class, and each consumable slot with its charges
// and times after all modifiers.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dovuzeruro/game_params/types.hpp"
#include "dovuzeruro/rpc/enums.hpp"

namespace dovuzeruro::game_params {
class GameParamLookup;
}
namespace krev_replays::analyzer {
class ReplayPlayer;
struct VehicleProps;
}

namespace krev_replay_insights::player_build {

using dovuzeruro::game_params::GameParamId;
using dovuzeruro::game_params::Param;
using dovuzeruro::game_params::SharedParam;
using dovuzeruro::game_params::Species;
using dovuzeruro::rpc::ConsumableType;
using Modifier = dovuzeruro::game_params::CrewSkillModifier;
using GameParamLookup = dovuzeruro::game_params::GameParamLookup;
using SlotDuration = std::chrono::nanoseconds;

// Learned captain skill ids, one list per ship class.
struct CrewSkillsByClass {
  std::vector<std::uint8_t> aircraft_carrier;
  std::vector<std::uint8_t> battleship;
  std::vector<std::uint8_t> cruiser;
  std::vector<std::uint8_t> destroyer;
  std::vector<std::uint8_t> auxiliary;
  std::vector<std::uint8_t> submarine;
  friend bool operator==(const CrewSkillsByClass&, const CrewSkillsByClass&) = default;
};

// The facts about one player's build, as the replay gives them.
struct BuildFacts {
  GameParamId ship_id;
  GameParamId vehicle_id;  // the ship as the battle world knows it; the seeding takes the class from it
  std::vector<GameParamId> units;
  std::vector<GameParamId> modernization;
  std::vector<GameParamId> exteriors;
  std::vector<GameParamId> abilities;  // one per consumable slot; the position is the slot index
  GameParamId captain_id;              // 0: none
  CrewSkillsByClass crew_skills;
  friend bool operator==(const BuildFacts&, const BuildFacts&) = default;
};

struct ScopedModifier {
  std::string name;
  std::vector<std::string> excluded_consumables;
  float value = 1.0F;
  friend bool operator==(const ScopedModifier&, const ScopedModifier&) = default;
};

// The modifiers of one build added up for its ship class.
struct ModifierTotals {
  std::vector<ScopedModifier> scoped;  // modifiers with an exclusion list, in application order
  std::unordered_map<std::string, float> multipliers;
  std::unordered_map<std::string, float> addends;

  void apply_modifier(const Modifier& modifier, Species species);
  // Applies the modifiers of the captain's skills named by `captain_skills`; returns copies of them in order.
  std::vector<Modifier> apply_captain_skills(const Param* captain, std::span<const std::uint8_t> captain_skills,
                                             Species species);

  // Extra charges of a consumable of type `consumable_type`, floored at 0.
  std::uint32_t additional_consumables(std::string_view consumable_type) const;
  float consumable_reload_factor(std::string_view consumable_type) const;
  float consumable_work_time_factor(std::string_view consumable_type) const;
  float regeneration_factor() const;
};

struct ResolvedSlot {
  std::string variant_name;
  std::string consumable_type_name;
  std::string ability_name;
  ConsumableType consumable_type = ConsumableType::crashCrew;
  std::optional<std::uint32_t> base_charges;  // none: unlimited
  std::optional<std::uint32_t> charges;
  std::optional<float> regeneration_hp_speed;
  std::optional<float> regeneration_hp_speed_units;
  SlotDuration work_time{};
  SlotDuration reload_time{};
  SharedParam ability;
  std::uint32_t additional_charges = 0;
  std::uint8_t slot_index = 0;
};

struct BuildInventory {
  std::vector<SharedParam> units;
  std::vector<SharedParam> modernizations;
  std::vector<std::uint8_t> captain_skills;
  std::vector<SharedParam> exteriors;
  std::vector<ResolvedSlot> slots;
  ModifierTotals modifier_totals;
  std::vector<Modifier> applied_modifiers;
  SharedParam ship;
  SharedParam captain;  // null: none given, or unknown
  Species species = Species::Null;
};

// Ability slots beyond this many are not resolved: a slot index is one byte.
inline constexpr std::size_t kMaxSlots = 256;

// None only when the provider does not know `ship_id`.
std::optional<BuildInventory> build_inventory_from_facts(const GameParamLookup& provider, GameParamId ship_id,
                                                         std::span<const GameParamId> units,
                                                         std::span<const GameParamId> modernization,
                                                         std::optional<GameParamId> captain_id,
                                                         std::span<const std::uint8_t> captain_skills,
                                                         std::span<const GameParamId> exteriors,
                                                         std::span<const GameParamId> abilities, Species species);

// The slots of `abilities` that resolve to an ability category, in slot order.
std::vector<ResolvedSlot> resolve_slots(const GameParamLookup& provider, const Param& ship,
                                        std::span<const GameParamId> abilities, const ModifierTotals& totals);

// The build of a roster player carrying its battle summary; none without a summary, without a ship
// configuration, or when the ship's class is not a known species.
std::optional<BuildInventory> build_inventory_for_vehicle(const krev_replays::analyzer::ReplayPlayer& player,
                                                          const GameParamLookup& provider);

// The learned skills of a class; the seeding also hands Auxiliary its own list.
const std::vector<std::uint8_t>& skills_for_class(const CrewSkillsByClass& skills, Species species);

// The captain's learned skills that a result row and a build display read for a ship of `species`:
// Auxiliary and the other species take none, unlike the seeding.
const std::vector<std::uint8_t>& learned_skills_for_species(const krev_replays::analyzer::VehicleProps& props,
                                                            Species species);

// Decimal digits, or "unknown" when absent.
std::string number_or_unknown(std::optional<std::uint32_t> value);

// Seconds as a float: whole seconds plus the nanoseconds divided by 1e9.
float duration_seconds(SlotDuration duration);

}  // namespace krev_replay_insights::player_build
