/*
 * Builds a commander's skill tree for one species and game version, with a title, description and
 * learned mark per skill. describe_crew_skill takes the skills from the learned set in old builds,
 * or else from a fixed table chosen by layout_for, and group_skills_by_tier cuts the ordered
 * entries into tiers. Titles and descriptions are looked up under two key spellings, in an order
 * that depends on the version. The spellings sit in a process-wide cache behind a shared lock, the
 * only mutable state the calls here share. CrewSkillKind stands apart and maps an internal name to
 * a known kind.
 */
#include "dovuzeruro/game_params/crew_skills.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <shared_mutex>

#include "dovuzeruro/game_params/icons.hpp"
#include "dovuzeruro/game_params/modifiers.hpp"
#include "krev_core/unicode.hpp"

namespace dovuzeruro::game_params {
namespace {

// One place in a skill tree. The name is compared with CrewSkill::internal_name, so it must match
// exactly, and it needs no entry in kCrewSkillKindNames. Slots of one tier must stay next to each
// other in a layout, because the grouping step starts a new tier whenever the number changes.
struct LayoutSlot {
  std::string_view name;
  std::uint8_t tier;
};

// clang-format off
constexpr std::array<std::string_view, 83> kCrewSkillKindNames = {
    "DetectionAlert", "TriggerSpreading", "HePenetration", "GmReloadAaDamageConstant", "DefenceCritFireFlooding", "GmTurn", "TorpedoReload", "ConsumablesCrashcrewRegencrewReload", "ConsumablesDuration", "DetectionTorpedoRange", "HeFireProbability", "GmRangeAaDamageBubbles", "PlanesDefenseDamageConstant", "PlanesForsageDuration", "DetectionVisibilityRange", "ConsumablesReload", "DefenceFireProbability", "PlanesAimingBoost", "PlanesSpeed", "ConsumablesAdditional", "DefenseCritProbability", "Maneuverability", "GmShellReload", "PlanesConsumablesCallfightersUpgrade", "ArmamentReloadAaDamage", "TorpedoSpeed", "DefenseHp", "AtbaAccuracy", "AaPrioritysectorDamageConstant", "DetectionAiming", "PlanesReload", "TorpedoDamage", "ConsumablesFighterAdditional", "PlanesConsumablesSpeedboosterReload", "DetectionDirection", "AaDamageConstantBubbles", "AaDamageConstantBubblesCv", "ApDamageBb", "ApDamageCa", "ApDamageDd", "AtbaRange", "AtbaUpgrade", "ConsumablesCrashcrewRegencrewUpgrade", "ConsumablesSpotterUpgrade", "DefenceUw", "DetectionVisibilityCrashcrew", "HeFireProbabilityCv", "HeSapDamage", "PlanesApDamage", "PlanesConsumablesCallfightersAdditional", "PlanesConsumablesCallfightersPreparationtime", "PlanesConsumablesCallfightersRange", "PlanesConsumablesRegeneratehealthUpgrade", "PlanesDefenseDamageBubbles", "PlanesDivebomberSpeed", "PlanesForsageRenewal", "PlanesHp", "PlanesTorpedoArmingrange", "PlanesTorpedoSpeed", "PlanesTorpedoUwReduced", "TorpedoFloodingProbability", "TriggerSpeedBb", "TriggerGmAtbaReloadBb", "TriggerGmAtbaReloadCa", "TriggerGmReload", "TriggerSpeed", "TriggerSpeedAccuracy", "TriggerPingerReloadBuff", "TriggerPingerSpeedBuff", "SubmarineHoldSectors", "TriggerConsSonarTimeCoeff", "TriggerSeenTorpedoReload", "SubmarineTorpedoPingDamage", "TriggerConsRudderTimeCoeff", "SubmarineBatteryCapacity", "SubmarineDangerAlert", "SubmarineBatteryBurnDown", "SubmarineSpeed", "SubmarineConsumablesReload", "SubmarineConsumablesDuration", "TriggerBurnGmReload", "ArmamentReloadSubmarine", "PlanesConsumablesActiveManeuveringUpgrade"};
// Eight slots per tier, as in kLayout2; the layouts after these two have five or six. The order of
// slots within a tier is the order of the entries in the finished tree.
constexpr LayoutSlot kLayout1[] = {
    {"PriorityTargetModifier", 1}, {"MeticulousPreventionModifier", 1}, {"IntuitionModifier", 1}, {"PlanePreparingModifier", 1}, {"AimingFightersPointModifier", 1}, {"FighterEfficiencyModifier", 1}, {"ArtilleryAlertModifier", 1}, {"OutOfAttackModifier", 1},
    {"EmergencyTeamCooldownModifier", 2}, {"AllSkillsCooldownModifier", 2}, {"MainGunsRotationModifier", 2}, {"TorpedoAcceleratorModifier", 2}, {"AdditionalSmokescreensModifier", 2}, {"PreparingOnboardShootersModifier", 2}, {"LastChanceModifier", 2}, {"LastEffortModifier", 2},
    {"AutoRepairModifier", 3}, {"SurvivalModifier", 3}, {"TorpedoReloadModifier", 3}, {"ParkingDeckModifier", 3}, {"AIGunsEfficiencyModifier", 3}, {"SuperintendentModifier", 3}, {"FireProbabilityModifier", 3}, {"TorpedoAlertnessModifier", 3},
    {"CentralATBAModifier", 4}, {"FireResistanceModifier", 4}, {"LandmineExploderModifier", 4}, {"AdditionalPlanesInSquadModifier", 4}, {"AIGunsRangeModifier", 4}, {"CentralAirDefenceModifier", 4}, {"NearEnemyIntuitionModifier", 4}, {"VisibilityModifier", 4},
};
// Differs from kLayout1 in six slots: three in tier 1 and one in each later tier. It also serves
// species without a column of their own from the third build range on.
constexpr LayoutSlot kLayout2[] = {
    {"PriorityTargetModifier", 1}, {"MeticulousPreventionModifier", 1}, {"IntuitionModifier", 1}, {"AirSupremacyModifier", 1}, {"AimingFightersPointModifier", 1}, {"ForsageDurationModifier", 1}, {"ArtilleryAlertModifier", 1}, {"ForsageRestorationModifier", 1},
    {"EmergencyTeamCooldownModifier", 2}, {"AllSkillsCooldownModifier", 2}, {"MainGunsRotationModifier", 2}, {"TorpedoAcceleratorModifier", 2}, {"AdditionalSmokescreensModifier", 2}, {"FlightSpeedModifier", 2}, {"LastChanceModifier", 2}, {"LastEffortModifier", 2},
    {"AutoRepairModifier", 3}, {"SurvivalModifier", 3}, {"TorpedoReloadModifier", 3}, {"NearAuraDamageTakenModifier", 3}, {"AIGunsEfficiencyModifier", 3}, {"SuperintendentModifier", 3}, {"FireProbabilityModifier", 3}, {"TorpedoAlertnessModifier", 3},
    {"CentralATBAModifier", 4}, {"FireResistanceModifier", 4}, {"LandmineExploderModifier", 4}, {"AccuracyIncreaseRateModifier", 4}, {"AIGunsRangeModifier", 4}, {"CentralAirDefenceModifier", 4}, {"NearEnemyIntuitionModifier", 4}, {"VisibilityModifier", 4},
};
constexpr LayoutSlot kLayout3[] = {
    {"PlanesForsageRenewal", 1}, {"PlanesForsageDuration", 1}, {"PlanesConsumablesSpeedboosterReload", 1}, {"PlanesReload", 1}, {"ConsumablesFighterAdditional", 1}, {"PlanesConsumablesCallfightersRange", 1},
    {"PlanesTorpedoArmingrange", 2}, {"PlanesTorpedoSpeed", 2}, {"PlanesSpeed", 2}, {"PlanesConsumablesRegeneratehealthUpgrade", 2}, {"AaDamageConstantBubblesCv", 2}, {"PlanesConsumablesCallfightersAdditional", 2},
    {"PlanesAimingBoost", 3}, {"PlanesApDamage", 3}, {"HeFireProbabilityCv", 3}, {"PlanesDefenseDamageConstant", 3}, {"PlanesHp", 3}, {"PlanesConsumablesCallfightersUpgrade", 3},
    {"PlanesDivebomberSpeed", 4}, {"PlanesTorpedoUwReduced", 4}, {"AtbaUpgrade", 4}, {"PlanesDefenseDamageBubbles", 4}, {"DetectionVisibilityCrashcrew", 4}, {"PlanesConsumablesCallfightersPreparationtime", 4},
};
constexpr LayoutSlot kLayout4[] = {
    {"GmShellReload", 1}, {"HeFireProbability", 1}, {"ConsumablesReload", 1}, {"ConsumablesCrashcrewRegencrewReload", 1}, {"DetectionAlert", 1}, {"DefenseCritProbability", 1},
    {"GmTurn", 2}, {"HePenetration", 2}, {"ConsumablesDuration", 2}, {"DetectionTorpedoRange", 2}, {"DetectionAiming", 2}, {"AaDamageConstantBubbles", 2},
    {"ApDamageBb", 3}, {"AtbaRange", 3}, {"ArmamentReloadAaDamage", 3}, {"DefenceCritFireFlooding", 3}, {"DefenceUw", 3}, {"AaPrioritysectorDamageConstant", 3},
    {"TriggerGmAccuracy", 4}, {"AtbaAccuracy", 4}, {"TriggerGmAtbaReloadBb", 4}, {"ConsumablesCrashcrewRegencrewUpgrade", 4}, {"DetectionVisibilityRange", 4}, {"DefenceFireProbability", 4},
};
// Besides cruisers, this serves auxiliaries from the third build range on, and submarines in the
// third and fourth ranges, before kLayout9 takes over for them.
constexpr LayoutSlot kLayout5[] = {
    {"GmTurn", 1}, {"TorpedoSpeed", 1}, {"ConsumablesReload", 1}, {"GmShellReload", 1}, {"DetectionAlert", 1}, {"Maneuverability", 1},
    {"HeFireProbability", 2}, {"TorpedoReload", 2}, {"ConsumablesDuration", 2}, {"ConsumablesSpotterUpgrade", 2}, {"DetectionAiming", 2}, {"AaPrioritysectorDamageConstant", 2},
    {"HeSapDamage", 3}, {"TorpedoDamage", 3}, {"ArmamentReloadAaDamage", 3}, {"ApDamageCa", 3}, {"ConsumablesAdditional", 3}, {"DefenseHp", 3},
    {"TriggerGmAtbaReloadCa", 4}, {"TriggerSpeedAccuracy", 4}, {"DetectionDirection", 4}, {"HePenetration", 4}, {"DetectionVisibilityRange", 4}, {"AaDamageConstantBubbles", 4},
};
constexpr LayoutSlot kLayout6[] = {
    {"GmTurn", 1}, {"TorpedoFloodingProbability", 1}, {"ConsumablesReload", 1}, {"GmShellReload", 1}, {"DetectionAlert", 1}, {"DefenseCritProbability", 1},
    {"HeFireProbability", 2}, {"TorpedoSpeed", 2}, {"ConsumablesDuration", 2}, {"ApDamageDd", 2}, {"DetectionAiming", 2}, {"Maneuverability", 2},
    {"GmReloadAaDamageConstant", 3}, {"TorpedoReload", 3}, {"ArmamentReloadAaDamage", 3}, {"HePenetration", 3}, {"ConsumablesAdditional", 3}, {"DefenseHp", 3},
    {"GmRangeAaDamageBubbles", 4}, {"TriggerSpeed", 4}, {"DetectionDirection", 4}, {"TriggerGmReload", 4}, {"DetectionVisibilityRange", 4}, {"TriggerSpreading", 4},
};
// Same as kLayout4 except for the first slot of tier 4, where TriggerSpeedBb replaces
// TriggerGmAccuracy.
constexpr LayoutSlot kLayout7[] = {
    {"GmShellReload", 1}, {"HeFireProbability", 1}, {"ConsumablesReload", 1}, {"ConsumablesCrashcrewRegencrewReload", 1}, {"DetectionAlert", 1}, {"DefenseCritProbability", 1},
    {"GmTurn", 2}, {"HePenetration", 2}, {"ConsumablesDuration", 2}, {"DetectionTorpedoRange", 2}, {"DetectionAiming", 2}, {"AaDamageConstantBubbles", 2},
    {"ApDamageBb", 3}, {"AtbaRange", 3}, {"ArmamentReloadAaDamage", 3}, {"DefenceCritFireFlooding", 3}, {"DefenceUw", 3}, {"AaPrioritysectorDamageConstant", 3},
    {"TriggerSpeedBb", 4}, {"AtbaAccuracy", 4}, {"TriggerGmAtbaReloadBb", 4}, {"ConsumablesCrashcrewRegencrewUpgrade", 4}, {"DetectionVisibilityRange", 4}, {"DefenceFireProbability", 4},
};
// Compared with kLayout7, TriggerSpeedBb moves from tier 4 to tier 2 in place of
// ConsumablesDuration, and TriggerBurnGmReload takes the freed slot. The same skill can thus have
// another tier in another build, which is why the tier is stored with the slot.
constexpr LayoutSlot kLayout8[] = {
    {"GmShellReload", 1}, {"HeFireProbability", 1}, {"ConsumablesReload", 1}, {"ConsumablesCrashcrewRegencrewReload", 1}, {"DetectionAlert", 1}, {"DefenseCritProbability", 1},
    {"GmTurn", 2}, {"HePenetration", 2}, {"TriggerSpeedBb", 2}, {"DetectionTorpedoRange", 2}, {"DetectionAiming", 2}, {"AaDamageConstantBubbles", 2},
    {"ApDamageBb", 3}, {"AtbaRange", 3}, {"ArmamentReloadAaDamage", 3}, {"DefenceCritFireFlooding", 3}, {"DefenceUw", 3}, {"AaPrioritysectorDamageConstant", 3},
    {"TriggerBurnGmReload", 4}, {"AtbaAccuracy", 4}, {"TriggerGmAtbaReloadBb", 4}, {"ConsumablesCrashcrewRegencrewUpgrade", 4}, {"DetectionVisibilityRange", 4}, {"DefenceFireProbability", 4},
};
constexpr LayoutSlot kLayout9[] = {
    {"TriggerPingerReloadBuff", 1}, {"TorpedoFloodingProbability", 1}, {"SubmarineConsumablesReload", 1}, {"DetectionAiming", 1}, {"DetectionAlert", 1},
    {"SubmarineBatteryCapacity", 2}, {"TriggerSeenTorpedoReload", 2}, {"TriggerConsRudderTimeCoeff", 2}, {"DefenseCritProbability", 2}, {"Maneuverability", 2},
    {"TriggerPingerSpeedBuff", 3}, {"SubmarineHoldSectors", 3}, {"SubmarineConsumablesDuration", 3}, {"SubmarineDangerAlert", 3}, {"ConsumablesAdditional", 3},
    {"ArmamentReloadSubmarine", 4}, {"SubmarineTorpedoPingDamage", 4}, {"TriggerConsSonarTimeCoeff", 4}, {"SubmarineBatteryBurnDown", 4}, {"SubmarineSpeed", 4},
};
// Holds the same skills as kLayout9, but three change tier: TriggerConsRudderTimeCoeff goes from 2
// to 1, SubmarineConsumablesDuration from 3 to 2 and SubmarineConsumablesReload from 1 to 3.
constexpr LayoutSlot kLayout10[] = {
    {"TriggerPingerReloadBuff", 1}, {"TorpedoFloodingProbability", 1}, {"TriggerConsRudderTimeCoeff", 1}, {"DetectionAiming", 1}, {"DetectionAlert", 1},
    {"SubmarineBatteryCapacity", 2}, {"TriggerSeenTorpedoReload", 2}, {"SubmarineConsumablesDuration", 2}, {"DefenseCritProbability", 2}, {"Maneuverability", 2},
    {"TriggerPingerSpeedBuff", 3}, {"SubmarineHoldSectors", 3}, {"SubmarineConsumablesReload", 3}, {"SubmarineDangerAlert", 3}, {"ConsumablesAdditional", 3},
    {"ArmamentReloadSubmarine", 4}, {"SubmarineTorpedoPingDamage", 4}, {"TriggerConsSonarTimeCoeff", 4}, {"SubmarineBatteryBurnDown", 4}, {"SubmarineSpeed", 4},
};
// Same as kLayout3 except for one tier 2 slot, where PlanesConsumablesActiveManeuveringUpgrade
// replaces PlanesConsumablesRegeneratehealthUpgrade.
constexpr LayoutSlot kLayout11[] = {
    {"PlanesForsageRenewal", 1}, {"PlanesForsageDuration", 1}, {"PlanesConsumablesSpeedboosterReload", 1}, {"PlanesReload", 1}, {"ConsumablesFighterAdditional", 1}, {"PlanesConsumablesCallfightersRange", 1},
    {"PlanesTorpedoArmingrange", 2}, {"PlanesTorpedoSpeed", 2}, {"PlanesSpeed", 2}, {"PlanesConsumablesActiveManeuveringUpgrade", 2}, {"AaDamageConstantBubblesCv", 2}, {"PlanesConsumablesCallfightersAdditional", 2},
    {"PlanesAimingBoost", 3}, {"PlanesApDamage", 3}, {"HeFireProbabilityCv", 3}, {"PlanesDefenseDamageConstant", 3}, {"PlanesHp", 3}, {"PlanesConsumablesCallfightersUpgrade", 3},
    {"PlanesDivebomberSpeed", 4}, {"PlanesTorpedoUwReduced", 4}, {"AtbaUpgrade", 4}, {"PlanesDefenseDamageBubbles", 4}, {"DetectionVisibilityCrashcrew", 4}, {"PlanesConsumablesCallfightersPreparationtime", 4},
};
// clang-format on

struct SkillKeys {
  // Upper-case words joined by underscores: a name split into "Gm" and "Turn" gives "GM_TURN".
  std::string snake;
  // The whole name in upper case without splitting, such as "GMTURN".
  std::string plain;
};

// Internal name to its two key spellings; filled on first use, never emptied.
struct SkillKeyCache {
  // Guards keys: shared for a lookup, exclusive for an insert.
  std::shared_mutex lock;
  // The transparent comparison lets find take a string_view without building a std::string for
  // each lookup.
  std::map<std::string, SkillKeys, std::less<>> keys;
};

// A function-local static is built on the first call, and the language makes that safe when
// several threads arrive at once.
SkillKeyCache& skill_key_cache() {
  static SkillKeyCache cache;
  return cache;
}

// Returns a copy, so the caller holds no reference into the map once the lock is gone. The result
// depends on the name alone, which is why an entry needs no renewal when the version or language
// changes.
SkillKeys skill_keys(std::string_view name) {
  auto& cache = skill_key_cache();
  {
    // This lock must end with its block: a shared_mutex cannot be upgraded, so asking for the
    // exclusive lock below while still holding the shared one would deadlock.
    std::shared_lock read(cache.lock);
    if (auto it = cache.keys.find(name); it != cache.keys.end()) return it->second;
  }
  SkillKeys keys;
  for (const auto& word : split_name_words(name)) {
    // The underscore goes before each word but the first, so there is none at either end.
    if (!keys.snake.empty()) keys.snake.push_back('_');
    keys.snake += krev_core::to_upper_unicode(word);
  }
  keys.plain = krev_core::to_upper_unicode(name);
  std::unique_lock write(cache.lock);
  // Two threads that miss the same name both work out the keys, since no lock is held meanwhile.
  // The later one overwrites the entry with an equal value, so the race costs only time.
  cache.keys.insert_or_assign(std::string(name), keys);
  return keys;
}

// A single space counts as no text, like a missing or empty string. Longer runs of blanks still
// pass.
bool is_text(const std::optional<std::string>& text) { return text && !text->empty() && *text != " "; }

// Picks a layout in two steps: the build gives a row and the species a column of kChoice, and the
// number found there indexes kLayouts. For example, a battleship at build 4000000 falls in row 3,
// column 1, which holds 7 and so gives kLayout7. The returned span points at static data and stays
// valid.
std::span<const LayoutSlot> layout_for(std::uint32_t build, Species species) {
  // The order is that of the columns in kChoice, so adding or moving an entry means changing each
  // row there and the inner array size. Other catches every species the switch does not name.
  enum Column { Carrier, Battle, Cruise, Destroy, Sub, Aux, Other };
  Column column = Other;
  switch (species) {
    case Species::AirCarrier: column = Carrier; break;
    case Species::Battleship: column = Battle; break;
    case Species::Cruiser: column = Cruise; break;
    case Species::Destroyer: column = Destroy; break;
    case Species::Submarine: column = Sub; break;
    case Species::Auxiliary: column = Aux; break;
    default: break;
  }
  // The empty span at index 0 only makes the numbers in kChoice equal those in the layout names;
  // no cell of the table uses it.
  static constexpr std::array<std::span<const LayoutSlot>, 12> kLayouts = {std::span<const LayoutSlot>{},
                                                                           kLayout1,
                                                                           kLayout2,
                                                                           kLayout3,
                                                                           kLayout4,
                                                                           kLayout5,
                                                                           kLayout6,
                                                                           kLayout7,
                                                                           kLayout8,
                                                                           kLayout9,
                                                                           kLayout10,
                                                                           kLayout11};
  // Rows of build ranges, columns in the order of Column.
  static constexpr std::array<std::array<std::uint8_t, 7>, 7> kChoice = {{
      {1, 1, 1, 1, 1, 1, 1},
      {2, 2, 2, 2, 2, 2, 2},
      {3, 4, 5, 6, 5, 5, 2},
      {3, 7, 5, 6, 5, 5, 2},
      {3, 8, 5, 6, 9, 5, 2},
      {3, 8, 5, 6, 10, 5, 2},
      {11, 8, 5, 6, 10, 5, 2},
  }};
  // The newest row is the default, so both a build of 0 and one from 12116141 on end up here.
  std::size_t row = 6;
  if (build != 0) {
    // The tests run upwards and the first match wins, so their order matters. The bounds mix < and
    // <=: build 3343484 already belongs to row 2, while 3912231 is still in it and 3912232 is the
    // first of row 3.
    if (build < 1325581)
      row = 0;
    else if (build < 3343484)
      row = 1;
    else if (build <= 3912231)
      row = 2;
    else if (build <= 4365480)
      row = 3;
    else if (build <= 6359963)
      row = 4;
    else if (build < 12116141)
      row = 5;
  }
  return kLayouts[kChoice[row][column]];
}

// Reads the tier stored with the skill itself, which only the old-build path of
// describe_crew_skill uses; later builds take it from the layout slot. A species not named here
// has no tier.
std::optional<std::uint8_t> tier_for(const SkillTier& tier, Species species) {
  switch (species) {
    case Species::AirCarrier: return tier.aircraft_carrier;
    case Species::Auxiliary: return tier.auxiliary;
    case Species::Battleship: return tier.battleship;
    case Species::Cruiser: return tier.cruiser;
    case Species::Destroyer: return tier.destroyer;
    case Species::Submarine: return tier.submarine;
    default: return std::nullopt;
  }
}

}  // namespace

// The position in kCrewSkillKindNames is cast straight to KnownCrewSkill, so the array and the
// enum must keep the same order. "GmTurn" is at index 5 and becomes the enumerator with value 5. A
// name that is not listed keeps the numeric skill_type instead, so the kind can still be told
// apart.
CrewSkillKind CrewSkillKind::from_name(std::string_view internal_name, std::uint32_t skill_type) {
  for (std::size_t i = 0; i < kCrewSkillKindNames.size(); ++i) {
    if (kCrewSkillKindNames[i] == internal_name) return {static_cast<KnownCrewSkill>(i)};
  }
  return {skill_type};
}

// Gives nothing when from_name fell back to the raw number.
std::optional<KnownCrewSkill> CrewSkillKind::known() const {
  if (const auto* kind = std::get_if<KnownCrewSkill>(&value)) return *kind;
  return std::nullopt;
}

std::pair<std::string, std::string> skill_text_keys(std::string_view internal_name, std::string_view prefix,
                                                    const krev_core::GameVersion& version) {
  const SkillKeys keys = skill_keys(internal_name);
  std::string snake = std::string(prefix) + "_" + keys.snake;
  std::string plain = std::string(prefix) + "_" + keys.plain;
  if (version.major != 0 || version.minor > 9) return {std::move(snake), std::move(plain)};
  return {std::move(plain), std::move(snake)};
}

// Hands back what translate_key returned, not the key. The second spelling is tried only when the
// first has no result; a blank title is returned as it is, unlike a blank description.
std::optional<std::string> skill_title_key(const CrewSkill& skill, const GameDataLookup& provider,
                                           const krev_core::GameVersion& version) {
  const auto [first, second] = skill_text_keys(skill.internal_name, "IDS_SKILL", version);
  if (auto title = provider.translate_key(first)) return title;
  return provider.translate_key(second);
}

// Prefers the translated description and otherwise puts one together from the modifiers, one line
// each. The second key is tried only if the first is missing; a blank first result goes straight
// to the assembled text.
std::optional<std::string> skill_description_key(const CrewSkill& skill, Species species, const GameDataLookup& lookup,
                                                 const krev_core::GameVersion& version) {
  const auto [first, second] = skill_text_keys(skill.internal_name, "IDS_SKILL_DESC", version);
  auto text = lookup.translate_key(first);
  if (!text) text = lookup.translate_key(second);
  if (is_text(text)) return text;

  const FormatContext context{lookup, version};
  std::vector<std::string> lines;
  // The skill's own modifiers come first, ahead of everything that depends on the trigger.
  if (skill.modifiers) lines = modifier_lines(*skill.modifiers, species, context);
  if (const auto& trigger = skill.logic_trigger) {
    // Records whether a line naming the trigger was added, since that decides how the trigger's
    // modifier lines are worded.
    bool described = false;
    if (trigger->trigger_type) {
      auto trigger_text =
          lookup.translate_key("IDS_SKILL_TRIGGER_" + krev_core::to_upper_unicode(*trigger->trigger_type));
      if (is_text(trigger_text)) {
        lines.push_back(std::move(*trigger_text));
        described = true;
      }
    }
    if (trigger->modifiers) {
      for (auto& line : modifier_lines(*trigger->modifiers, species, context)) {
        // With a trigger line above them the effects need no further note. Without one, each line
        // gets the suffix, or it would read like a permanent effect.
        lines.push_back(described ? std::move(line) : std::move(line) + " (when triggered)");
      }
    }
  }
  // No lines means no description at all, so the caller can tell this from an empty text.
  if (lines.empty()) return std::nullopt;
  std::string out;
  for (const auto& line : lines) {
    if (!out.empty()) out.push_back('\n');
    out += line;
  }
  return out;
}

// Compares each entry only with the last group, so the input must already be ordered by tier:
// tiers 1, 1, 2 give two groups, but 1, 2, 1 would give three. The order inside a tier is kept,
// and empty input gives an empty tree.
SkillTree group_skills_by_tier(std::vector<CrewSkillEntry> entries) {
  SkillTree tree;
  for (auto& entry : entries) {
    if (tree.empty() || tree.back().tier != entry.tier) tree.push_back({entry.tier, {}});
    // The move comes after entry.tier was read above; the entry must not be used past this point.
    tree.back().entries.push_back(std::move(entry));
  }
  return tree;
}

// Old builds, 1 to 296658, list only learned skills with the tiers stored in the data. Later
// builds, and a build of 0, list every layout slot the commander has a skill for and mark the
// learned ones, so a learned skill outside the layout does not appear.
SkillTree describe_crew_skill(const Param* commander, const std::unordered_set<std::uint32_t>& learned, Species species,
                              const GameDataLookup& provider, const krev_core::GameVersion& version) {
  const Crew* crew = commander ? std::get_if<Crew>(&commander->data) : nullptr;
  // A null commander, a param that is not a Crew and a crew without skills all give an empty tree.
  if (crew == nullptr || crew->skills == nullptr) return {};
  const auto& skills = *crew->skills;
  auto entry_of = [&](const CrewSkill& skill, std::optional<std::uint8_t> tier, bool is_learned) {
    return CrewSkillEntry{skill.internal_name,
                          skill_title_key(skill, provider, version),
                          skill_description_key(skill, species, provider, version),
                          skill.skill_type,
                          tier,
                          is_learned};
  };
  std::vector<CrewSkillEntry> entries;
  const std::uint32_t build = version.build;
  if (build != 0 && build <= 296658) {
    for (const std::uint32_t type : learned) {
      auto it = std::ranges::find(skills, type, &CrewSkill::skill_type);
      // A learned type that the commander's data does not contain is dropped. If several skills
      // share a type, the first counts here.
      if (it != skills.end()) entries.push_back(entry_of(*it, tier_for(it->tier, species), true));
    }
    // No tier sorts first (an empty optional is less than any value).
    std::ranges::stable_sort(entries, [](const CrewSkillEntry& a, const CrewSkillEntry& b) {
      // The learned set has no fixed iteration order, so sorting is what makes the result
      // repeatable and puts equal tiers together for the grouping. Types in the set are distinct,
      // so no two entries tie.
      return std::tie(a.tier, a.skill_type) < std::tie(b.tier, b.skill_type);
    });
    return group_skills_by_tier(std::move(entries));
  }
  for (const auto& slot : layout_for(build, species)) {
    // When several skills share the name, the last one counts.
    auto it = std::ranges::find(skills.rbegin(), skills.rend(), slot.name, &CrewSkill::internal_name);
    // A slot without a matching skill leaves no gap; if a whole tier has no match, that tier is
    // absent from the tree.
    if (it == skills.rend()) continue;
    entries.push_back(entry_of(*it, slot.tier, learned.contains(it->skill_type)));
  }
  // No sort is needed here, as the entries follow the layout, whose tiers already ascend.
  return group_skills_by_tier(std::move(entries));
}

}  // namespace dovuzeruro::game_params
