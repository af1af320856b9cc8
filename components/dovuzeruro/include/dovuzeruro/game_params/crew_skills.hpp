#pragma once
// Crew skill texts (their catalogue keys, titles and descriptions) and the skill trees that the
// game showed for a ship class in a given build.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/game_params/types.hpp"
#include "krev_core/game_version.hpp"

namespace dovuzeruro::game_params {

// The crew skills the analyses recognise by internal name; the value is the position in this list.
// clang-format off
enum class KnownCrewSkill : std::uint8_t {
  DetectionAlert, TriggerSpreading, HePenetration, GmReloadAaDamageConstant, DefenceCritFireFlooding, GmTurn, TorpedoReload, ConsumablesCrashcrewRegencrewReload, ConsumablesDuration, DetectionTorpedoRange, HeFireProbability, GmRangeAaDamageBubbles, PlanesDefenseDamageConstant, PlanesForsageDuration, DetectionVisibilityRange, ConsumablesReload, DefenceFireProbability, PlanesAimingBoost, PlanesSpeed, ConsumablesAdditional, DefenseCritProbability, Maneuverability, GmShellReload, PlanesConsumablesCallfightersUpgrade, ArmamentReloadAaDamage, TorpedoSpeed, DefenseHp, AtbaAccuracy, AaPrioritysectorDamageConstant, DetectionAiming, PlanesReload, TorpedoDamage, ConsumablesFighterAdditional, PlanesConsumablesSpeedboosterReload, DetectionDirection, AaDamageConstantBubbles, AaDamageConstantBubblesCv, ApDamageBb, ApDamageCa, ApDamageDd, AtbaRange, AtbaUpgrade, ConsumablesCrashcrewRegencrewUpgrade, ConsumablesSpotterUpgrade, DefenceUw, DetectionVisibilityCrashcrew, HeFireProbabilityCv, HeSapDamage, PlanesApDamage, PlanesConsumablesCallfightersAdditional, PlanesConsumablesCallfightersPreparationtime, PlanesConsumablesCallfightersRange, PlanesConsumablesRegeneratehealthUpgrade, PlanesDefenseDamageBubbles, PlanesDivebomberSpeed, PlanesForsageRenewal, PlanesHp, PlanesTorpedoArmingrange, PlanesTorpedoSpeed, PlanesTorpedoUwReduced, TorpedoFloodingProbability, TriggerSpeedBb, TriggerGmAtbaReloadBb, TriggerGmAtbaReloadCa, TriggerGmReload, TriggerSpeed, TriggerSpeedAccuracy, TriggerPingerReloadBuff, TriggerPingerSpeedBuff, SubmarineHoldSectors, TriggerConsSonarTimeCoeff, TriggerSeenTorpedoReload, SubmarineTorpedoPingDamage, TriggerConsRudderTimeCoeff, SubmarineBatteryCapacity, SubmarineDangerAlert, SubmarineBatteryBurnDown, SubmarineSpeed, SubmarineConsumablesReload, SubmarineConsumablesDuration, TriggerBurnGmReload, ArmamentReloadSubmarine, PlanesConsumablesActiveManeuveringUpgrade
};
// clang-format on
inline constexpr std::size_t kKnownCrewSkillCount = 83;

struct CrewSkillKind {
  // A recognised skill, or the numeric skill type of one that is not.
  std::variant<KnownCrewSkill, std::uint32_t> value;

  // Exact, case-sensitive match of the whole internal name.
  static CrewSkillKind from_name(std::string_view internal_name, std::uint32_t skill_type);
  std::optional<KnownCrewSkill> known() const;
  friend bool operator==(const CrewSkillKind&, const CrewSkillKind&) = default;
};

struct CrewSkillEntry {
  std::string internal_name;
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::uint32_t skill_type = 0;
  std::optional<std::uint8_t> tier;
  bool learned = false;
  friend bool operator==(const CrewSkillEntry&, const CrewSkillEntry&) = default;
};

struct SkillTreeGroup {
  std::optional<std::uint8_t> tier;
  std::vector<CrewSkillEntry> entries;
  friend bool operator==(const SkillTreeGroup&, const SkillTreeGroup&) = default;
};
using SkillTree = std::vector<SkillTreeGroup>;

// The key to try first and the one to try second: prefix + "_" + the name in upper snake case, and
// prefix + "_" + the whole name upper-cased; games before 0.10 used the second spelling.
std::pair<std::string, std::string> skill_text_keys(std::string_view internal_name, std::string_view prefix,
                                                    const krev_core::GameVersion& version);
std::optional<std::string> skill_title_key(const CrewSkill& skill, const GameDataLookup& provider,
                                           const krev_core::GameVersion& version);
// The catalogue's description, else one assembled from the skill's modifiers and trigger.
std::optional<std::string> skill_description_key(const CrewSkill& skill, Species species,
                                                 const GameDataLookup& lookup, const krev_core::GameVersion& version);
// Adjacent entries with the same tier (or both none) form one group.
SkillTree group_skills_by_tier(std::vector<CrewSkillEntry> entries);
// The commander's skills as the tree of that build shows them for the ship class.
SkillTree describe_crew_skill(const Param* commander, const std::unordered_set<std::uint32_t>& learned,
                              Species species, const GameDataLookup& provider,
                              const krev_core::GameVersion& version);

}  // namespace dovuzeruro::game_params
