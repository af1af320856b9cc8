#pragma once
// How well the recording player's high-explosive shells set enemy ships on fire: every hit of ours on
// another vehicle is classified (could it have started a fire, with which chance, or why not), the
// "SetFire" ribbons are matched to hits and observed fires, and the result is summed up per target ship.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "dovuzeruro/game_params/types.hpp"
#include "dovuzeruro/rpc/enums.hpp"
#include "dovuzeruro/rpc/named_enum.hpp"
#include "krev_battle_world/components.hpp"
#include "krev_battle_world/resources/combat.hpp"
#include "krev_battle_world/resources/core.hpp"
#include "krev_battle_world/resources/projectiles.hpp"
#include "krev_battle_world/resources/vehicles.hpp"
#include "krev_core/game_version.hpp"
#include "krev_core/ids.hpp"
#include "krev_replay_insights/player_build/resolver.hpp"

namespace krev_replay_insights::fire_chance {

using player_build::GameParamLookup;
using dovuzeruro::game_params::GameParamId;
using dovuzeruro::rpc::HitKind;
using dovuzeruro::rpc::ShellHitType;
using dovuzeruro::rpc::ShellHitTypeKind;
using krev_battle_world::BurnChange;
using krev_battle_world::ConsumableActivation;
using krev_battle_world::ConsumableEntry;
using krev_battle_world::EntityPresence;
using krev_battle_world::RibbonRecord;
using krev_battle_world::ShotRecord;
using krev_core::EntityId;

// Bits 0..3 of a burn-flags word: one per fire section.
inline constexpr std::uint16_t kFireSectionMask = 0x0F;
// The ribbon code of "SetFire".
inline constexpr std::uint8_t kSetFireRibbon = 2;

struct VictimPoseAtHit {
  std::array<float, 3> position{};
  float yaw = 0;  // radians
  float pitch = 0;
  float roll = 0;
};

// One hit of one shell, as the analysis reads it.
struct FireHit {
  HitKind kind = HitKind::NO_HIT;
  // The empty text when the replay does not say; such a hit does not roll for fire.
  ShellHitType hit_type = ShellHitType::other("");
  std::array<float, 3> impact{};
  bool has_extras = false;  // the world tied the hit to a salvo of ours; hits without are skipped
  GameParamId ammunition{};
  EntityId shooter{};
  std::optional<VictimPoseAtHit> victim_pose{};
  float time = 0;
  EntityId victim{};
};

// The world's record of a hit, with the shell hit type its shot kill carried.
FireHit fire_hit_from_record(const krev_battle_world::ShellHit& hit);

enum class TargetFate : std::uint8_t { Survived = 0, Died = 1, Unknown = 2 };
// Whether section 2 burns on its own or as part of section 1.
enum class MiddleSplit : std::uint8_t { Merged = 0, Separate = 1, Unknown = 2 };

// One other vehicle whose ship, hull and model resolved.
struct FireTarget {
  EntityId entity{};
  std::string grouping_name;  // the ship parameter's index
  std::string label;          // the ship parameter's name
  std::string hull_model_path;
  std::vector<float> section_coefficients;  // one per fire section
  std::vector<ConsumableEntry> consumables;
  TargetFate fate = TargetFate::Unknown;
  float death_time = 0;  // valid when the fate is Died
  float chance_factor = 1.0F;
  MiddleSplit middle_split = MiddleSplit::Unknown;
};
using FireTargets = std::unordered_map<EntityId, FireTarget>;

using SectionLookup = std::function<std::optional<std::vector<float>>(std::string_view hull_model_path)>;

// Borrowed views of everything one analysis reads.
struct FireChanceContext {
  const player_build::BuildInventory* attacker_build = nullptr;
  krev_core::GameVersion game_version{};
  std::span<const std::string> main_battery_ammo;
  std::span<const std::string> secondary_ammo;
  EntityId attacker{};
  const FireTargets* targets = nullptr;
  std::span<const FireHit> hits;             // battle order
  std::span<const ShotRecord> shots;         // battle order
  std::span<const RibbonRecord> ribbons;     // ours, battle order
  std::span<const BurnChange> burn_changes;  // every vehicle's, battle order
  const std::map<EntityId, std::vector<ConsumableActivation>>* activations = nullptr;
  const EntityPresence* presence = nullptr;
  const GameParamLookup* game_data = nullptr;
  SectionLookup section_lookup;
};

// ---- Damage control

enum class DamageControlState : std::uint8_t { Active = 0, Inactive = 1, Unknown = 2 };

// Which fire sections of one vehicle burn at a time, and what its Damage Control Party is doing.
struct DamageControlModel {
  std::vector<BurnChange> burn_timeline;          // by time
  std::vector<ConsumableActivation> activations;  // crashCrew only, by start
  std::optional<float> reload;                    // seconds
  std::optional<float> work_time;                 // seconds
  EntityId entity{};
  bool unreliable = false;  // two activations closer than the reload allows
  bool incomplete = false;  // a consumable of a type this program does not know was used

  static DamageControlModel build(EntityId entity, std::span<const BurnChange> burn_changes,
                                  std::span<const ConsumableActivation> activations,
                                  std::span<const ConsumableEntry> consumables, TargetFate fate, float death_time);
  // The flags after the last change strictly before `time`; 0 without one.
  std::uint16_t burn_flags_at(float time) const;
  DamageControlState state_at(const EntityPresence& presence, float time) const;
};

// ---- Classification

enum class HitGroup : std::uint8_t { Eligible = 0, NotCounted = 1, Excluded = 2, NotApplicable = 3 };

enum class NotCountedReason : std::uint8_t { ShellDoesNotRoll = 0, NotMainBattery = 1, NotAShipHit = 2 };

enum class FireExclusion : std::uint8_t {
  AlreadyBurning = 0,
  VictimBuildUnknown = 1,
  DamageControlActive = 2,
  DamageControlUnknown = 3,
  ObservationGap = 4,
  ConsumableUnreliable = 5,
  VictimFateUnknown = 6,
  HitTypeDoesNotRoll = 7,
  NoGeometry = 8,
  ImpactUnplaceable = 9,
  VictimPoseUnknown = 10,
  AmbiguousHit = 11,
};
inline constexpr std::size_t kFireExclusionCount = 12;

enum class UnattributedFireReason : std::uint8_t {
  BurnStateNotObserved = 0,
  AlreadyCreditedToAnEarlierFire = 1,
  ContestedByOurSecondary = 2,
  ContestedByAnotherHitOfOurs = 3,
  EveryNearbyHitExcluded = 4,
  NoNearbyHitCouldStartAFire = 5,
  NoHitInWindow = 6,
};
inline constexpr std::size_t kUnattributedFireReasonCount = 7;

// Contest flag of a hit outcome.
inline constexpr std::uint8_t kContestedBySecondary = 0;
inline constexpr std::uint8_t kContestedByOtherHit = 1;
inline constexpr std::uint8_t kNotContested = 2;

// One hit of ours considered, in hit order.
struct HitOutcome {
  EntityId victim{};
  float time = 0;
  HitGroup group = HitGroup::Eligible;
  std::uint8_t detail = 0;  // FireExclusion or NotCountedReason code
  std::uint8_t contest = kNotContested;
};

struct EligibleHit {
  bool chance_known = false;
  float chance = 0;  // 0..1
  const FireHit* hit = nullptr;
  GameParamId ammunition{};
  std::size_t outcome = 0;  // index of its HitOutcome
  EntityId victim{};
  std::uint8_t section = 0;
};

// The chance of one of our shells to start a fire.
struct ShellRolls {
  float chance = 0;
};
struct ShellDoesNotRoll {};
struct ShellNotMainBattery {};
using ShellFireChance = std::variant<ShellRolls, ShellDoesNotRoll, ShellNotMainBattery>;

ShellFireChance shell_fire_chance(const FireChanceContext& context, GameParamId ammunition,
                                  const std::unordered_map<std::string, float>& modifiers, std::uint32_t tier);

// Where on the victim a hit landed.
struct SectionNoGeometry {};
struct SectionUnplaceable {};
struct SectionPoseUnknown {};
using FireSectionOfHit = std::variant<std::uint8_t, SectionNoGeometry, SectionUnplaceable, SectionPoseUnknown>;

using SectionMap = std::unordered_map<EntityId, std::vector<float>>;
FireSectionOfHit fire_section_of_hit(const FireTargets& targets, const SectionMap& sections, const FireHit& hit);

// ---- Result

struct FormulaStep {
  std::string modifier;
  std::optional<std::string> source;  // what in the build grants the modifier
  float value = 0;
  float running = 0;  // the chance after this step
  bool additive = false;
};

struct CreditedFire {
  std::uint64_t section_count = 0;  // 0 when the victim is not a target
  std::uint8_t hit_section = 0;
  std::uint8_t burning_section = 0;
  std::uint8_t multiple = 0;  // 1 when the change lit other than exactly one section
  friend bool operator==(const CreditedFire&, const CreditedFire&) = default;
};

struct TargetFireTally {
  std::string grouping_name;
  std::string label;
  std::optional<float> expected_fires;
  std::map<std::uint8_t, std::uint32_t> not_counted;
  std::map<std::uint8_t, std::uint32_t> exclusions;
  std::uint32_t hits = 0;
  std::uint32_t he_hits = 0;
  std::uint32_t eligible = 0;
  std::uint32_t not_applicable = 0;
  std::uint32_t fires = 0;
};

struct FireChanceAnalysis {
  std::vector<TargetFireTally> targets;  // by grouping name
  std::vector<CreditedFire> credited;
  std::vector<FormulaStep> formula;
  std::optional<float> expected_fires;
  bool formula_known = false;
  float base_burn_prob = 0;
  std::map<std::uint8_t, std::uint32_t> not_counted;
  std::map<std::uint8_t, std::uint32_t> exclusions;
  std::map<UnattributedFireReason, std::uint32_t> unattributed_reasons;
  std::uint32_t shells_fired = 0;
  std::uint32_t hits = 0;
  std::uint32_t he_hits = 0;
  std::uint32_t hits_without_target = 0;
  std::uint32_t not_applicable = 0;
  std::uint32_t eligible_hits = 0;
  std::uint32_t fires = 0;
  std::uint32_t set_fire_ribbons = 0;
  std::uint32_t unattributed_fires = 0;
};

// Nothing when no target has fire-section geometry or our ship is not a Vehicle.
std::optional<FireChanceAnalysis> analyze_fire_chance(const FireChanceContext& context);

struct ExpectedFireCount {
  bool all_known = true;
  float sum = 0;
};
// Hits on one section of one victim at one instant count as one possible fire.
ExpectedFireCount expected_fire_count(std::span<const EligibleHit> hits);

// The first unused burn change of the hit's victim within 0.5 s of `time` that starts a fire (before the
// victim's death); a later one wins only when strictly closer.
std::optional<std::size_t> find_fire_start(const FireChanceContext& context, const EligibleHit& hit, float time,
                                           std::span<const bool> used_changes);
// Drops, keeping order, the candidates (indices of eligible hits) already credited.
void keep_uncredited(std::vector<std::size_t>& candidates, std::span<const bool> used_hits);

// ---- Vocabulary

inline constexpr std::string_view kNotApplicableKey = "ui.replay.sections.fire_chance_not_applicable";
inline constexpr std::string_view kNotApplicableText = "victim already dead, not applicable";

std::string_view fire_exclusion_key(FireExclusion exclusion);
std::string_view fire_exclusion_text(FireExclusion exclusion);
std::string_view unattributed_reason_key(UnattributedFireReason reason);
std::string_view unattributed_reason_text(UnattributedFireReason reason);
// The variant name ("NoHitInWindow").
std::string_view unattributed_reason_name(UnattributedFireReason reason);
// "{BurnStateNotObserved: 1, NoHitInWindow: 2}".
std::string unattributed_reasons_text(const std::map<UnattributedFireReason, std::uint32_t>& reasons);

}  // namespace krev_replay_insights::fire_chance
