/*
 * Estimates how many fires the attacker's main battery should have set and compares that with the
 * fires a replay shows. Geometry, ship modifiers and a damage control model per target are
 * prepared first. Each hit of the attacker is then sorted into a group, and hits that cannot be
 * told apart from a neighbour are taken out. SetFire ribbons are matched to the remaining hits
 * through observed burn changes, so classification must finish before crediting starts. The
 * results are totalled overall and per target group, with a reason for each ribbon left unmatched.
 */
#include "krev_replay_insights/fire_chance/analysis.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <compare>
#include <cstdlib>
#include <limits>
#include <memory>
#include <set>
#include <tuple>
#include <utility>

#include <fmt/format.h>

#include "dovuzeruro/game_params/burn_chance.hpp"
#include "dovuzeruro/game_params/modifier_fold.hpp"
#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/models/fire_nodes.hpp"

namespace krev_replay_insights::fire_chance {
namespace {

namespace gp = dovuzeruro::game_params;

// Uses the total order of floats, so a NaN also has a fixed place. Equal times are not before each
// other, which is why `!before(hit, death)` includes the moment of death.
bool before(float a, float b) { return std::strong_order(a, b) < 0; }

// A hit this far from another hit of ours in the same section cannot be told apart from it.
constexpr float kContestWindow = 1.0F;
// Delay of a SetFire ribbon after the hit that earned it.
constexpr float kRibbonEarliest = -0.15F;
constexpr float kRibbonLatest = 0.5F;
// Distance of the burn change from its ribbon.
constexpr float kFireStartWindow = 0.5F;

struct Vocabulary {
  std::string_view key;
  std::string_view text;
};

// Indexed by the number of the FireExclusion, so the rows must follow the order of the
// enumerators.
constexpr std::array<Vocabulary, kFireExclusionCount> kExclusions = {{
    {"ui.replay.sections.fire_chance_exclusion_already_burning", "section already burning"},
    {"ui.replay.sections.fire_chance_exclusion_victim_build_unknown", "victim build unknown, fire zones may be merged"},
    {"ui.replay.sections.fire_chance_exclusion_damage_control_active", "Damage Control Party active"},
    {"ui.replay.sections.fire_chance_exclusion_damage_control_unknown", "damage control state unknown"},
    {"ui.replay.sections.fire_chance_exclusion_observation_gap", "observation gap"},
    {"ui.replay.sections.fire_chance_exclusion_consumable_unreliable", "consumable activation model unreliable"},
    {"ui.replay.sections.fire_chance_exclusion_victim_fate_unknown", "victim fate unknown"},
    {"ui.replay.sections.fire_chance_exclusion_hit_type_does_not_roll", "hit type does not roll for fire"},
    {"ui.replay.sections.fire_chance_exclusion_no_geometry", "no fire section geometry"},
    {"ui.replay.sections.fire_chance_exclusion_impact_unplaceable",
     "could not place the impact on the ship we matched it to"},
    {"ui.replay.sections.fire_chance_exclusion_victim_pose_unknown", "victim's position not known at impact"},
    {"ui.replay.sections.fire_chance_exclusion_ambiguous_hit", "ambiguous with another hit of ours"},
}};
// Ties the table size to the last enumerator. It cannot notice rows that are in the wrong order.
static_assert(static_cast<std::size_t>(FireExclusion::AmbiguousHit) + 1 == kFireExclusionCount);

struct ReasonVocabulary {
  std::string_view name;
  std::string_view key;
  std::string_view text;
};
// Indexed by the number of the UnattributedFireReason; the name column feeds
// unattributed_reasons_text.
constexpr std::array<ReasonVocabulary, kUnattributedFireReasonCount> kReasons = {{
    {"BurnStateNotObserved", "ui.replay.sections.fire_chance_unattributed_no_burn_state",
     "no burn state change to match it against"},
    {"AlreadyCreditedToAnEarlierFire", "ui.replay.sections.fire_chance_unattributed_already_credited",
     "an earlier fire already used the nearby hit"},
    {"ContestedByOurSecondary", "ui.replay.sections.fire_chance_unattributed_secondary_contest",
     "one of our own secondaries could equally have set it"},
    {"ContestedByAnotherHitOfOurs", "ui.replay.sections.fire_chance_unattributed_hit_contest",
     "every nearby hit of ours was ambiguous with another"},
    {"EveryNearbyHitExcluded", "ui.replay.sections.fire_chance_unattributed_all_excluded",
     "every nearby hit of ours was already excluded"},
    {"NoNearbyHitCouldStartAFire", "ui.replay.sections.fire_chance_unattributed_none_could_burn",
     "no nearby hit of ours could have started a fire"},
    {"NoHitInWindow", "ui.replay.sections.fire_chance_unattributed_no_hit", "no hit of ours landed in the window"},
}};
static_assert(static_cast<std::size_t>(UnattributedFireReason::NoHitInWindow) + 1 == kUnattributedFireReasonCount);

// Stops at the 32-bit maximum instead of wrapping: 4294967290 plus 10 gives 4294967295. Capping b
// first keeps the 64-bit sum itself from overflowing.
std::uint32_t add_saturating(std::uint32_t a, std::uint64_t b) {
  const std::uint64_t sum = std::uint64_t{a} + std::min<std::uint64_t>(b, std::numeric_limits<std::uint32_t>::max());
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, std::numeric_limits<std::uint32_t>::max()));
}

// A projectile without a recorded diameter counts as small, and exactly 0.16 is still small.
bool small_caliber(const gp::Projectile& projectile) {
  return !projectile.bullet_diametr || *projectile.bullet_diametr <= 0.16F;
}

// Null for an unknown id as well as for a param that is not a projectile.
const gp::Projectile* projectile_of(const GameParamLookup& lookup, GameParamId id) {
  const auto param = lookup.game_param_by_id(id);
  if (!param || !*param) return nullptr;
  return std::get_if<gp::Projectile>(&(*param)->data);
}

bool contains(std::span<const std::string> names, std::string_view name) {
  return std::ranges::find(names, name) != names.end();
}

// A hit of the attacker that is not eligible itself but makes nearby eligible hits on the same
// section doubtful. Eligible hits are not entered, so two of them never contest each other.
struct ContestCandidate {
  float time = 0;
  std::uint8_t from_main_battery = 0;  // 0 for one of our secondary shells
};
// (victim, section) -> candidates, so that contest marking scans only the hits on one section.
using ContestIndex = std::map<std::pair<std::uint32_t, std::uint8_t>, std::vector<ContestCandidate>>;

// The meaning of detail depends on the group: a FireExclusion for Excluded, a NotCountedReason for
// NotCounted, and 0 otherwise.
struct Classification {
  HitGroup group = HitGroup::Eligible;
  std::uint8_t detail = 0;
};
constexpr Classification excluded(FireExclusion e) { return {HitGroup::Excluded, static_cast<std::uint8_t>(e)}; }
constexpr Classification not_counted(NotCountedReason r) {
  return {HitGroup::NotCounted, static_cast<std::uint8_t>(r)};
}

// Everything the analysis derives before it looks at a single hit.
struct Prepared {
  SectionMap sections;
  std::unordered_map<EntityId, DamageControlModel> models;
  std::unordered_map<std::string, float> modifiers;
  // When false, modifiers is empty: hits are still classified with it, but their chances stay
  // unknown and no expected count or formula is given.
  bool modifiers_known = true;
  std::uint32_t tier = 0;
};

struct Classified {
  std::vector<HitOutcome> outcomes;
  std::vector<EligibleHit> eligible;  // after contest marking
};

// A kind that known() does not recognise is treated as a ship hit, so it goes on to the later
// checks instead of being dropped.
bool is_ship_hit(const HitKind& kind) {
  const auto known = kind.known();
  return !known || *known == HitKind::HIT_ENTITY || *known == HitKind::HIT_ENTITY_BB;
}

bool hit_type_rolls(const ShellHitType& type) {
  return type == ShellHitType::SHELL_HIT_TYPE_NORMAL || type == ShellHitType::SHELL_HIT_TYPE_MAJORHIT ||
         type == ShellHitType::SHELL_HIT_TYPE_NOPENETRATION;
}

// Works in two passes: the first gives each hit a group and collects contest candidates, the
// second removes contested hits. They cannot be merged, because a candidate may come later in the
// list than the eligible hit it contests.
Classified classify_hits(const FireChanceContext& context, const Prepared& prepared) {
  Classified out;
  ContestIndex candidates;
  const auto& targets = *context.targets;
  const auto add_candidate = [&](EntityId victim, std::uint8_t section, float time, std::uint8_t flag) {
    candidates[{victim.value(), section}].push_back({time, flag});
  };
  const auto raw_section = [&](const FireHit& hit) -> std::optional<std::uint8_t> {
    const auto section = fire_section_of_hit(targets, prepared.sections, hit);
    if (const auto* s = std::get_if<std::uint8_t>(&section)) return *s;
    return std::nullopt;
  };

  for (const FireHit& hit : context.hits) {
    // Such hits leave no outcome at all, so they appear in no count, not even under NotCounted.
    if (!hit.has_extras || hit.shooter != context.attacker) continue;
    // The first check that applies sets the reported reason, so reordering the checks shifts hits
    // between the exclusion counts.
    const auto classify = [&]() -> Classification {
      if (!is_ship_hit(hit.kind)) return not_counted(NotCountedReason::NotAShipHit);
      const auto shell = shell_fire_chance(context, hit.ammunition, prepared.modifiers, prepared.tier);
      if (std::holds_alternative<ShellDoesNotRoll>(shell)) return not_counted(NotCountedReason::ShellDoesNotRoll);
      if (std::holds_alternative<ShellNotMainBattery>(shell)) {
        const auto param = context.game_data->game_param_by_id(hit.ammunition);
        // Ammunition that belongs to neither battery list is not counted and contests nothing.
        if (param && *param && contains(context.secondary_ammo, (*param)->name)) {
          if (const auto section = raw_section(hit)) add_candidate(hit.victim, *section, hit.time, 0);
        }
        return not_counted(NotCountedReason::NotMainBattery);
      }
      const float shell_chance = std::get<ShellRolls>(shell).chance;
      if (!hit_type_rolls(hit.hit_type)) {
        // The hit cannot have set a fire itself, yet it still contests eligible hits close to it.
        if (const auto section = raw_section(hit)) add_candidate(hit.victim, *section, hit.time, 1);
        return excluded(FireExclusion::HitTypeDoesNotRoll);
      }
      const auto placed = fire_section_of_hit(targets, prepared.sections, hit);
      if (std::holds_alternative<SectionNoGeometry>(placed)) return excluded(FireExclusion::NoGeometry);
      if (std::holds_alternative<SectionUnplaceable>(placed)) return excluded(FireExclusion::ImpactUnplaceable);
      if (std::holds_alternative<SectionPoseUnknown>(placed)) return excluded(FireExclusion::VictimPoseUnknown);
      std::uint8_t section = std::get<std::uint8_t>(placed);

      const auto target = targets.find(hit.victim);
      const auto model = prepared.models.find(hit.victim);
      if (target == targets.end() || model == prepared.models.end()) return excluded(FireExclusion::NoGeometry);
      if (target->second.fate == TargetFate::Unknown) return excluded(FireExclusion::VictimFateUnknown);
      // A hit at the very time of death is already too late: with both at 120.0, before() is false
      // and the hit is NotApplicable.
      if (target->second.fate == TargetFate::Died && !before(hit.time, target->second.death_time))
        return {HitGroup::NotApplicable, 0};
      // Start and end are the same, so this asks about the moment of the hit alone.
      if (!context.presence->present_throughout(hit.victim, hit.time, hit.time))
        return excluded(FireExclusion::ObservationGap);
      if (model->second.unreliable) return excluded(FireExclusion::ConsumableUnreliable);
      switch (model->second.state_at(*context.presence, hit.time)) {
        case DamageControlState::Active: return excluded(FireExclusion::DamageControlActive);
        case DamageControlState::Unknown: return excluded(FireExclusion::DamageControlUnknown);
        case DamageControlState::Inactive: break;
      }
      // On a merged target, sections 1 and 2 count as one zone, kept under 1. The change has to
      // come before the burning test and the chance, which both use the section.
      if (section == 2) {
        if (target->second.middle_split == MiddleSplit::Merged) {
          section = 1;
        } else if (target->second.middle_split == MiddleSplit::Unknown) {
          // The hit may belong to either zone, so it contests eligible hits on both.
          add_candidate(hit.victim, 2, hit.time, 1);
          add_candidate(hit.victim, 1, hit.time, 1);
          return excluded(FireExclusion::VictimBuildUnknown);
        }
      }
      // One bit per section: a hit on section 3 tests the bit of value 8.
      if ((model->second.burn_flags_at(hit.time) & (1U << section)) != 0)
        return excluded(FireExclusion::AlreadyBurning);

      EligibleHit eligible;
      // Points into context.hits, so that list must not change while the eligible hits are in use.
      eligible.hit = &hit;
      eligible.ammunition = hit.ammunition;
      // The outcome of this hit is appended right after classify returns, so the current size is
      // the index it will get. Contest marking relies on this link to find the outcome again.
      eligible.outcome = out.outcomes.size();
      eligible.victim = hit.victim;
      eligible.section = section;
      if (prepared.modifiers_known) {
        // For example, a shell chance of 0.10, a section coefficient of 0.5 and a chance factor of
        // 0.9 give 0.045. The section is a valid index because fire_section_of_hit refuses any
        // beyond the coefficients.
        const float raw = shell_chance * target->second.section_coefficients[section] * target->second.chance_factor;
        // Tested before the limits are applied, since std::max(0, NaN) yields 0 and an unknown
        // chance would pass for a known zero.
        eligible.chance_known = !std::isnan(raw);
        eligible.chance = eligible.chance_known ? std::min(1.0F, std::max(0.0F, raw)) : 0.0F;
      }
      out.eligible.push_back(eligible);
      return {HitGroup::Eligible, 0};
    };
    const Classification c = classify();
    out.outcomes.push_back({hit.victim, hit.time, c.group, c.detail, kNotContested});
  }

  // Contest marking.
  std::vector<EligibleHit> kept;
  kept.reserve(out.eligible.size());
  for (const EligibleHit& hit : out.eligible) {
    const auto bucket = candidates.find({hit.victim.value(), hit.section});
    bool contested = false;
    bool by_secondary = false;
    if (bucket != candidates.end()) {
      for (const ContestCandidate& candidate : bucket->second) {
        // Inclusive: a candidate at 10.0 contests a hit at 11.0. Written as a negation so that a
        // NaN difference is skipped.
        if (!(std::fabs(candidate.time - hit.hit->time) <= kContestWindow)) continue;
        contested = true;
        // One secondary shell among the candidates is enough to blame the secondaries, even if
        // main battery hits contest as well.
        by_secondary = by_secondary || candidate.from_main_battery == 0;
      }
    }
    if (!contested) {
      kept.push_back(hit);
      continue;
    }
    // The outcome is rewritten along with the removal from the eligible list, so that the counts
    // made from outcomes agree with that list.
    HitOutcome& outcome = out.outcomes[hit.outcome];
    outcome.group = HitGroup::Excluded;
    outcome.detail = static_cast<std::uint8_t>(FireExclusion::AmbiguousHit);
    outcome.contest = by_secondary ? kContestedBySecondary : kContestedByOtherHit;
  }
  out.eligible = std::move(kept);
  return out;
}

struct Credits {
  std::vector<CreditedFire> credited;
  std::unordered_map<EntityId, std::uint32_t> per_victim;
  std::map<UnattributedFireReason, std::uint32_t> reasons;
  std::uint32_t fires = 0;
  std::uint32_t ribbons = 0;
};

// Both ends are included: a ribbon at 10.0 accepts hits from about 9.5 to 10.15. The small
// negative side allows for a ribbon recorded slightly ahead of its hit.
bool in_ribbon_window(float ribbon_time, float hit_time) {
  const float delay = ribbon_time - hit_time;
  return delay >= kRibbonEarliest && delay <= kRibbonLatest;
}

std::uint8_t nearest_section(std::uint16_t lit, std::uint8_t section) {
  std::uint8_t best = 0;
  int best_distance = std::numeric_limits<int>::max();
  for (std::uint8_t s = 0; s < 4; ++s) {
    if ((lit & (1U << s)) == 0) continue;
    const int distance = std::abs(int{s} - int{section});
    // Strictly smaller, so a tie goes to the lower section: with 0 and 2 lit and a hit on 1, the
    // result is 0.
    if (distance < best_distance) {
      best = s;
      best_distance = distance;
    }
  }
  return best;
}

// Explains why a ribbon found no fire. With no eligible hit in the window, the outcomes of the
// other hits give the reason; otherwise it depends on whether the hits or the burn changes near
// the ribbon are used up.
UnattributedFireReason unattributed_reason(const FireChanceContext& context, const Classified& classified, float time,
                                           std::span<const bool> used_hits) {
  std::vector<std::size_t> window;
  for (std::size_t i = 0; i < classified.eligible.size(); ++i) {
    if (in_ribbon_window(time, classified.eligible[i].hit->time)) window.push_back(i);
  }
  if (window.empty()) {
    bool secondary = false, other_hit = false, excluded_any = false, could_not_burn = false;
    for (const HitOutcome& outcome : classified.outcomes) {
      if (!in_ribbon_window(time, outcome.time)) continue;
      if (outcome.group == HitGroup::Excluded &&
          outcome.detail == static_cast<std::uint8_t>(FireExclusion::AmbiguousHit)) {
        (outcome.contest == kContestedBySecondary ? secondary : other_hit) = true;
      } else if (outcome.group == HitGroup::Excluded) {
        excluded_any = true;
      } else if (outcome.group == HitGroup::NotCounted || outcome.group == HitGroup::NotApplicable) {
        could_not_burn = true;
      }
    }
    // Several flags may be set at once, and this order picks the one reported: contests first,
    // then exclusions, then hits that could not burn.
    if (secondary) return UnattributedFireReason::ContestedByOurSecondary;
    if (other_hit) return UnattributedFireReason::ContestedByAnotherHitOfOurs;
    if (excluded_any) return UnattributedFireReason::EveryNearbyHitExcluded;
    if (could_not_burn) return UnattributedFireReason::NoNearbyHitCouldStartAFire;
    return UnattributedFireReason::NoHitInWindow;
  }
  keep_uncredited(window, used_hits);
  if (window.empty()) return UnattributedFireReason::AlreadyCreditedToAnEarlierFire;
  for (const std::size_t i : window) {
    // An empty list of used flags: no burn change counts as used.
    if (find_fire_start(context, classified.eligible[i], time, {}))
      return UnattributedFireReason::AlreadyCreditedToAnEarlierFire;
  }
  return UnattributedFireReason::BurnStateNotObserved;
}

// Greedy matching in recorded order: each credited fire uses up one hit and one burn change, so an
// earlier ribbon has first choice and a later one gets what is left.
Credits credit_set_fire_ribbons(const FireChanceContext& context, const Classified& classified) {
  Credits credits;
  // Arrays rather than std::vector<bool>, which a span cannot view.
  const std::size_t hit_count = classified.eligible.size();
  const std::size_t change_count = context.burn_changes.size();
  // make_unique value-initialises the array, so all flags start as false.
  const auto used_hit_flags = std::make_unique<bool[]>(hit_count);
  const auto used_change_flags = std::make_unique<bool[]>(change_count);
  const std::span<bool> used_hits(used_hit_flags.get(), hit_count);
  const std::span<bool> used_changes(used_change_flags.get(), change_count);

  for (const RibbonRecord& record : context.ribbons) {
    if (record.ribbon.code() != kSetFireRibbon) continue;
    const float t = record.clock;
    // One record can stand for several ribbons; each round credits one of them or gives up on all
    // that remain.
    for (std::uint64_t remaining = record.count; remaining > 0; --remaining) {
      std::optional<std::size_t> chosen;
      std::size_t chosen_change = 0;
      for (std::size_t i = 0; i < classified.eligible.size(); ++i) {
        const EligibleHit& hit = classified.eligible[i];
        if (used_hits[i] || !in_ribbon_window(t, hit.hit->time)) continue;
        // Only a strictly closer hit replaces the chosen one, so the earlier in the list wins a
        // tie. A closer hit without a free burn change does not replace it either.
        if (chosen && !(std::fabs(hit.hit->time - t) < std::fabs(classified.eligible[*chosen].hit->time - t))) continue;
        const auto change = find_fire_start(context, hit, t, used_changes);
        if (!change) continue;
        chosen = i;
        chosen_change = *change;
      }
      if (!chosen) {
        // Nothing changes for the ribbons left at this time, so they all share this reason; counting
        // them at once keeps a huge recorded count from spinning.
        const auto reason = unattributed_reason(context, classified, t, used_hits);
        credits.reasons[reason] = add_saturating(credits.reasons[reason], remaining);
        credits.ribbons = add_saturating(credits.ribbons, remaining);
        break;
      }
      credits.ribbons = add_saturating(credits.ribbons, 1);
      const EligibleHit& hit = classified.eligible[*chosen];
      const BurnChange& change = context.burn_changes[chosen_change];
      used_hits[*chosen] = true;
      used_changes[chosen_change] = true;
      ++credits.per_victim[hit.victim];
      ++credits.fires;
      // Keeps the sections that this change lit: from 0001 to 0101 in binary leaves 0100. Sections
      // that were already burning drop out.
      const std::uint16_t lit = change.new_flags & ~change.old_flags & kFireSectionMask;
      const auto target = context.targets->find(hit.victim);
      // Stores the section that was hit beside the one seen to light, so the two can be compared.
      // The last field is 1 when the change lit several sections at once, which makes the second a
      // nearest guess.
      credits.credited.push_back({
          target == context.targets->end() ? 0 : target->second.section_coefficients.size(),
          hit.section,
          nearest_section(lit, hit.section),
          static_cast<std::uint8_t>(std::popcount(lit) != 1 ? 1 : 0),
      });
    }
  }
  return credits;
}

// Names the first item that grants the modifier, searching modernizations, then captain skills,
// then exteriors. When several grant it, the later ones are not mentioned.
std::optional<std::string> formula_source(const player_build::BuildInventory& build, std::string_view modifier) {
  const auto grants = [&](const std::vector<gp::CrewSkillModifier>& modifiers) {
    return std::ranges::any_of(modifiers, [&](const gp::CrewSkillModifier& m) { return m.name == modifier; });
  };
  for (const auto& param : build.modernizations) {
    const auto* data = param ? std::get_if<gp::Modernization>(&param->data) : nullptr;
    if (data != nullptr && grants(data->modifiers)) return param->name;
  }
  if (const auto* crew = build.captain ? std::get_if<gp::Crew>(&build.captain->data) : nullptr;
      crew != nullptr && crew->skills) {
    for (const std::uint8_t id : build.captain_skills) {
      const auto skill = std::ranges::find(*crew->skills, std::uint32_t{id}, &gp::CrewSkill::skill_type);
      if (skill != crew->skills->end() && skill->modifiers && grants(*skill->modifiers)) return skill->internal_name;
    }
  }
  for (const auto& param : build.exteriors) {
    const auto* data = param ? std::get_if<gp::Exterior>(&param->data) : nullptr;
    if (data != nullptr && grants(data->modifiers)) return param->name;
  }
  return std::nullopt;
}

// Shows step by step how the burn chance arises for the shell type with the most eligible hits.
// Leaves the result untouched when there are no such hits or the shell has no burn probability.
void fill_formula(const FireChanceContext& context, const Prepared& prepared, const Classified& classified,
                  FireChanceAnalysis& result) {
  std::map<std::uint64_t, std::uint32_t> uses;
  for (const EligibleHit& hit : classified.eligible) ++uses[hit.ammunition.value];
  std::optional<std::uint64_t> most_used;
  std::uint32_t most = 0;
  for (const auto& [id, count] : uses) {
    // The map runs by ascending id and the comparison is strict, so with ids 7 and 9 at 12 uses
    // each, 7 is taken.
    if (count > most) {
      most = count;
      most_used = id;
    }
  }
  if (!most_used) return;
  const gp::Projectile* projectile = projectile_of(*context.game_data, GameParamId{*most_used});
  if (projectile == nullptr || !projectile->burn_prob) return;
  result.base_burn_prob = *projectile->burn_prob;
  const auto chance =
      gp::burn_chance_params(prepared.tier, *projectile->burn_prob, prepared.modifiers, small_caliber(*projectile));
  float running = *projectile->burn_prob;
  for (const auto& [name, additive] : chance.applied) {
    // An empty name marks the end of the applied steps.
    if (name.empty()) break;
    const auto found = prepared.modifiers.find(std::string(name));
    // A modifier the ship lacks gets the neutral value, 0 for a sum and 1 for a product, and so
    // falls out at the next test.
    const float value = found != prepared.modifiers.end() ? found->second : (additive ? 0.0F : 1.0F);
    const float next = additive ? running + value : running * value;
    // Steps without effect are not listed: from 0.12, adding 0.01 is shown as 0.13, while a factor
    // of 1 after it is skipped.
    if (next == running) continue;
    running = next;
    result.formula.push_back(
        {std::string(name), formula_source(*context.attacker_build, name), value, running, additive});
  }
  result.formula_known = true;
}

}  // namespace

FireHit fire_hit_from_record(const krev_battle_world::ShellHit& record) {
  FireHit hit;
  hit.kind = record.kill.hit_type;
  hit.hit_type = record.kill.shell_hit_type;
  hit.impact = {record.kill.pos.x, record.kill.pos.y, record.kill.pos.z};
  // Without a salvo the ammunition is unknown, and classify_hits later passes over the hit because
  // of this flag.
  hit.has_extras = record.salvo.has_value();
  if (record.salvo) hit.ammunition = GameParamId{record.salvo->params_id};
  hit.shooter = EntityId{record.kill.owner_id};
  if (record.victim_pose) {
    const auto& pose = *record.victim_pose;
    hit.victim_pose = VictimPoseAtHit{
        {pose.position.x, pose.position.y, pose.position.z}, pose.yaw, pose.pitch_roll.x, pose.pitch_roll.y};
  }
  hit.time = record.clock;
  hit.victim = record.victim_id;
  return hit;
}

// The battery list is checked before the projectile data, so a shell from another battery is
// reported as such even if it could never burn. A missing param, a missing burn probability and a
// chance of zero all count as not rolling.
ShellFireChance shell_fire_chance(const FireChanceContext& context, GameParamId ammunition,
                                  const std::unordered_map<std::string, float>& modifiers, std::uint32_t tier) {
  const auto param = context.game_data->game_param_by_id(ammunition);
  if (!param || !*param) return ShellDoesNotRoll{};
  if (!contains(context.main_battery_ammo, (*param)->name)) return ShellNotMainBattery{};
  const auto* projectile = std::get_if<gp::Projectile>(&(*param)->data);
  if (projectile == nullptr || !projectile->burn_prob) return ShellDoesNotRoll{};
  const float chance =
      gp::burn_chance_params(tier, *projectile->burn_prob, modifiers, small_caliber(*projectile)).value;
  // Has to precede the clamp, which would let a NaN through.
  if (std::isnan(chance)) return ShellDoesNotRoll{};
  const float clamped = std::clamp(chance, 0.0F, 1.0F);
  if (clamped == 0.0F) return ShellDoesNotRoll{};
  return ShellRolls{clamped};
}

FireSectionOfHit fire_section_of_hit(const FireTargets& targets, const SectionMap& sections, const FireHit& hit) {
  const auto positions = sections.find(hit.victim);
  if (positions == sections.end()) return SectionNoGeometry{};
  if (!hit.victim_pose) return SectionPoseUnknown{};
  const auto& pose = *hit.victim_pose;
  const auto index = dovuzeruro::models::fire_node_index(positions->second, hit.impact, pose.position, pose.yaw,
                                                         pose.pitch, pose.roll);
  if (!index) return SectionUnplaceable{};
  const auto target = targets.find(hit.victim);
  // The model may have more fire nodes than the target has coefficients. Refusing those here lets
  // callers index section_coefficients with the returned section.
  if (target == targets.end() || *index >= target->second.section_coefficients.size()) return SectionNoGeometry{};
  return static_cast<std::uint8_t>(*index);
}

// Hits on one section of one victim at the same time can light it only once, so they are combined
// into the chance that at least one succeeds. These chances are then summed: two simultaneous hits
// at 0.1 add 0.19, two at different times add 0.2.
ExpectedFireCount expected_fire_count(std::span<const EligibleHit> hits) {
  struct Entry {
    bool known = true;
    float p = 0;
  };
  std::map<std::tuple<std::uint32_t, std::uint8_t, std::uint32_t>, Entry> entries;
  for (const EligibleHit& hit : hits) {
    // The time is matched bit for bit, so hits at 10.0 and 10.01 form separate entries.
    Entry& entry = entries[{hit.victim.value(), hit.section, std::bit_cast<std::uint32_t>(hit.hit->time)}];
    if (entry.known && hit.chance_known) {
      // A new entry starts at 0, so its first hit simply sets its own chance: 0 + 0.1 - 0 is 0.1.
      entry.p = entry.p + hit.chance - entry.p * hit.chance;
    } else {
      // One unknown chance makes the entry unknown for good, whatever hits follow.
      entry = {false, 0};
    }
  }
  ExpectedFireCount count;
  for (const auto& [key, entry] : entries) {
    if (!entry.known) {
      // The sum is incomplete from here on and must not be used when all_known is false.
      count.all_known = false;
      break;
    }
    count.sum += entry.p;
  }
  return count;
}

// Finds the burn change of the victim closest to the given ribbon time, not to the time of the
// hit. The section that lit need not be the one hit; credit_set_fire_ribbons records both.
std::optional<std::size_t> find_fire_start(const FireChanceContext& context, const EligibleHit& hit, float time,
                                           std::span<const bool> used_changes) {
  const auto target = context.targets->find(hit.victim);
  const bool died = target != context.targets->end() && target->second.fate == TargetFate::Died;
  std::optional<std::size_t> best;
  float best_distance = 0;
  for (std::size_t i = 0; i < context.burn_changes.size(); ++i) {
    const BurnChange& change = context.burn_changes[i];
    // Indexes beyond the flags count as unused, so an empty span leaves all changes available.
    if ((i < used_changes.size() && used_changes[i]) || change.entity_id != hit.victim) continue;
    const float distance = std::fabs(change.clock - time);
    if (!(distance <= kFireStartWindow)) continue;
    // Changes that only put fires out have no newly set bit and are passed over.
    if ((change.new_flags & ~change.old_flags & kFireSectionMask) == 0) continue;
    // Flag changes from the moment of death onward are not taken as fires.
    if (died && !before(change.clock, target->second.death_time)) continue;
    if (!best || distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  return best;
}

// Drops the indexes of hits already credited; an index beyond the flags counts as uncredited and
// stays.
void keep_uncredited(std::vector<std::size_t>& candidates, std::span<const bool> used_hits) {
  std::erase_if(candidates, [&](std::size_t i) { return i < used_hits.size() && used_hits[i]; });
}

// Runs the whole analysis. There is no result when no target has section geometry or when the
// attacker's ship param is missing or not a vehicle; other missing data only leaves parts of the
// result unset.
std::optional<FireChanceAnalysis> analyze_fire_chance(const FireChanceContext& context) {
  const auto& targets = *context.targets;
  Prepared prepared;
  for (const auto& [entity, target] : targets) {
    if (!context.section_lookup) break;
    // A target without geometry gets no entry, and hits on it later end as NoGeometry.
    if (auto positions = context.section_lookup(target.hull_model_path))
      prepared.sections[entity] = std::move(*positions);
  }
  if (prepared.sections.empty()) return std::nullopt;
  const player_build::BuildInventory& build = *context.attacker_build;
  const auto* vehicle = build.ship ? std::get_if<gp::Vehicle>(&build.ship->data) : nullptr;
  if (vehicle == nullptr) return std::nullopt;
  prepared.tier = vehicle->level;
  if (auto fold = gp::fold_ship_modifiers(build.applied_modifiers, build.species, context.game_version)) {
    prepared.modifiers = std::move(fold->values);
  } else {
    prepared.modifiers_known = false;
  }
  // Used for targets without recorded activations, so that each target still gets a model. Static,
  // because `list` keeps a pointer to it.
  static const std::vector<ConsumableActivation> kNoActivations;
  for (const auto& [entity, target] : targets) {
    const std::vector<ConsumableActivation>* list = &kNoActivations;
    if (context.activations != nullptr) {
      if (const auto found = context.activations->find(entity); found != context.activations->end())
        list = &found->second;
    }
    prepared.models.emplace(entity, DamageControlModel::build(entity, context.burn_changes, *list, target.consumables,
                                                              target.fate, target.death_time));
  }

  FireChanceAnalysis result;
  // Shells fired: a record repeated under the same key replaces the earlier count.
  std::map<std::tuple<std::uint64_t, std::uint32_t, std::optional<std::uint32_t>>, std::uint32_t> fired;
  for (const ShotRecord& shot : context.shots) {
    if (shot.owner_id != context.attacker.value()) continue;
    const GameParamId ammunition{shot.params_id};
    // The same test as for hits, so shells fired covers just the ammunition that can set fires.
    if (!std::holds_alternative<ShellRolls>(shell_fire_chance(context, ammunition, prepared.modifiers, prepared.tier)))
      continue;
    fired[{shot.params_id, shot.salvo_id, shot.first_shot_id}] = shot.shot_count;
  }
  for (const auto& [key, count] : fired) result.shells_fired = add_saturating(result.shells_fired, count);

  const Classified classified = classify_hits(context, prepared);
  Credits credits = credit_set_fire_ribbons(context, classified);

  // Overall counts.
  result.hits = static_cast<std::uint32_t>(std::min<std::size_t>(classified.outcomes.size(), UINT32_MAX));
  // he_hits takes in all groups but NotCounted, so it equals eligible, excluded and not applicable
  // hits together.
  for (const HitOutcome& outcome : classified.outcomes) {
    switch (outcome.group) {
      case HitGroup::Eligible: ++result.he_hits; break;
      case HitGroup::NotCounted: ++result.not_counted[outcome.detail]; break;
      case HitGroup::Excluded:
        ++result.exclusions[outcome.detail];
        ++result.he_hits;
        break;
      case HitGroup::NotApplicable:
        ++result.not_applicable;
        ++result.he_hits;
        break;
    }
    const bool not_a_ship_hit = outcome.group == HitGroup::NotCounted &&
                                outcome.detail == static_cast<std::uint8_t>(NotCountedReason::NotAShipHit);
    // These hits are in the overall counts but in no target tally, which is why the tallies can
    // add up to less.
    if (!not_a_ship_hit && !targets.contains(outcome.victim)) ++result.hits_without_target;
  }
  result.eligible_hits = static_cast<std::uint32_t>(classified.eligible.size());

  // Per-target tallies.
  struct Working {
    TargetFireTally tally;
    std::set<EntityId> victims;
    std::vector<EligibleHit> eligible;
  };
  // Keyed by grouping name: several victims with the same name share one tally, and the first one
  // met supplies the label.
  std::map<std::string, Working> tallies;
  for (const HitOutcome& outcome : classified.outcomes) {
    if (outcome.group == HitGroup::NotCounted &&
        outcome.detail == static_cast<std::uint8_t>(NotCountedReason::NotAShipHit))
      continue;
    const auto target = targets.find(outcome.victim);
    if (target == targets.end()) continue;
    auto [slot, created] = tallies.try_emplace(target->second.grouping_name);
    Working& work = slot->second;
    if (created) {
      work.tally.grouping_name = target->second.grouping_name;
      work.tally.label = target->second.label;
    }
    ++work.tally.hits;
    work.victims.insert(outcome.victim);
    switch (outcome.group) {
      case HitGroup::Eligible:
        ++work.tally.he_hits;
        ++work.tally.eligible;
        break;
      case HitGroup::NotCounted: ++work.tally.not_counted[outcome.detail]; break;
      case HitGroup::Excluded:
        ++work.tally.exclusions[outcome.detail];
        ++work.tally.he_hits;
        break;
      case HitGroup::NotApplicable:
        ++work.tally.not_applicable;
        ++work.tally.he_hits;
        break;
    }
  }
  for (const EligibleHit& hit : classified.eligible) {
    const auto target = targets.find(hit.victim);
    if (target == targets.end()) continue;
    if (const auto work = tallies.find(target->second.grouping_name); work != tallies.end())
      work->second.eligible.push_back(hit);
  }
  for (auto& [name, work] : tallies) {
    if (prepared.modifiers_known) {
      const auto count = expected_fire_count(work.eligible);
      // Left unset when a single chance in the group is unknown, rather than showing a sum that is
      // too low.
      if (count.all_known) work.tally.expected_fires = count.sum;
    }
    // Goes through the set of victims, not the hits, so the fires credited to a victim are added
    // once however often it was hit.
    for (const EntityId victim : work.victims) {
      if (const auto credited = credits.per_victim.find(victim); credited != credits.per_victim.end())
        work.tally.fires = add_saturating(work.tally.fires, credited->second);
    }
    result.targets.push_back(std::move(work.tally));
  }

  if (prepared.modifiers_known) {
    // Computed from all eligible hits anew, not from the tallies. One unknown chance removes this
    // total, while groups without one keep theirs.
    const auto count = expected_fire_count(classified.eligible);
    if (count.all_known) result.expected_fires = count.sum;
    fill_formula(context, prepared, classified, result);
  }

  result.credited = std::move(credits.credited);
  result.fires = credits.fires;
  result.set_fire_ribbons = credits.ribbons;
  result.unattributed_reasons = std::move(credits.reasons);
  // Each ribbon was either credited or given a reason, so fires and unattributed fires together
  // equal the ribbons as long as no count saturates.
  for (const auto& [reason, count] : result.unattributed_reasons)
    result.unattributed_fires = add_saturating(result.unattributed_fires, count);
  return result;
}

// The lookups here and below index their table without a bounds check, so the argument must be a
// real enumerator.
std::string_view fire_exclusion_key(FireExclusion exclusion) {
  return kExclusions[static_cast<std::size_t>(exclusion)].key;
}
std::string_view fire_exclusion_text(FireExclusion exclusion) {
  return kExclusions[static_cast<std::size_t>(exclusion)].text;
}
std::string_view unattributed_reason_key(UnattributedFireReason reason) {
  return kReasons[static_cast<std::size_t>(reason)].key;
}
std::string_view unattributed_reason_text(UnattributedFireReason reason) {
  return kReasons[static_cast<std::size_t>(reason)].text;
}
std::string_view unattributed_reason_name(UnattributedFireReason reason) {
  return kReasons[static_cast<std::size_t>(reason)].name;
}

// Lists the reasons in enumerator order, as in "{ContestedByOurSecondary: 1, NoHitInWindow: 2}";
// an empty map gives "{}".
std::string unattributed_reasons_text(const std::map<UnattributedFireReason, std::uint32_t>& reasons) {
  std::string out = "{";
  for (const auto& [reason, count] : reasons) {
    // A length above 1 means an entry already follows the brace, so a separator is due.
    if (out.size() > 1) out += ", ";
    out += fmt::format("{}: {}", unattributed_reason_name(reason), count);
  }
  out += "}";
  return out;
}

}  // namespace krev_replay_insights::fire_chance
