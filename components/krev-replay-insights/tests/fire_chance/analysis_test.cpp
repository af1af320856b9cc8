// The fire-chance analysis over small hand-made battles: one attacker, a few targets on a hull with four
// fire sections at -45, -15, 15 and 45 along the ship, and hits placed into those sections.

#include "krev_replay_insights/fire_chance/analysis.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dovuzeruro/game_params/provider.hpp"

namespace {

namespace gp = dovuzeruro::game_params;
namespace fc = krev_replay_insights::fire_chance;
using fc::EntityId;
using fc::FireExclusion;
using fc::NotCountedReason;
using fc::UnattributedFireReason;
using krev_battle_world::BurnChange;
using krev_battle_world::ConsumableActivation;
using krev_battle_world::ConsumableEntry;
using krev_battle_world::RibbonRecord;
using krev_battle_world::ShotRecord;

const EntityId kUs{1};
const EntityId kTarget{10};
const EntityId kTwin{11};                   // another ship of the target's grouping name
const EntityId kOther{12};                  // a ship of another grouping name
const EntityId kStranger{20};               // not a target
constexpr std::uint64_t kHe = 1000;         // main battery, burn 0.1
constexpr std::uint64_t kSecondary = 1001;  // secondary battery, burn 0.05
constexpr std::uint64_t kAp = 1002;         // main battery, no burn probability
constexpr std::uint64_t kHeTwo = 1003;      // main battery, burn 0.2
constexpr std::uint64_t kNoFire = 1004;     // main battery, burn 0
constexpr const char* kHull = "content/ships/hull_t.model";

// An in-memory parameter store that answers only by id. Lookups by index or name find nothing and
// the full list is empty, so code under test that starts to rely on those would see no parameters
// here.
class Lookup final : public gp::GameParamLookup {
 public:
  void add(gp::Param param) {
    // The id is read before the parameter is moved into the shared pointer. Adding the same id
    // again replaces the earlier parameter.
    const auto id = param.id.value;
    params_[id] = std::make_shared<const gp::Param>(std::move(param));
  }
  std::optional<gp::SharedParam> game_param_by_id(gp::GameParamId id) const override {
    const auto found = params_.find(id.value);
    if (found == params_.end()) return std::nullopt;
    return found->second;
  }
  std::optional<gp::SharedParam> game_param_by_index(std::string_view) const override { return std::nullopt; }
  std::optional<gp::SharedParam> game_param_by_name(std::string_view) const override { return std::nullopt; }
  std::span<const gp::SharedParam> params() const override { return {}; }

 private:
  std::map<std::uint64_t, gp::SharedParam> params_;
};

// Uses one name as both index and name. The copy into index has to come before the move, which
// leaves the argument unspecified.
gp::Param param(std::uint64_t id, std::string name, gp::ParamData data) {
  gp::Param p;
  p.id = gp::GameParamId{id};
  p.index = name;
  p.name = std::move(name);
  p.data = std::move(data);
  return p;
}

// The ammunition type is "HE" for every shell, even the one named AP_SHELL. What sets the test
// shells apart is the burn probability, where no value and 0 are different inputs.
gp::Param shell(std::uint64_t id, std::string name, std::optional<float> burn) {
  gp::Projectile projectile;
  projectile.ammo_type = "HE";
  projectile.burn_prob = burn;
  projectile.bullet_diametr = 0.203F;
  return param(id, std::move(name), projectile);
}

gp::CrewSkillModifier modifier(std::string name, float value) {
  return gp::CrewSkillModifier::uniform(std::move(name), value, {});
}

// Works for 15 s and reloads for 60 s. The Damage Control cases below are timed against these two
// numbers.
ConsumableEntry damage_control_party() {
  ConsumableEntry entry;
  entry.consumable_type_name = "crashCrew";
  entry.kind = dovuzeruro::rpc::ConsumableType::crashCrew;
  entry.work_time = 15.0F;
  entry.reload_time = 60.0F;
  return entry;
}

// A target that changes nothing about a shell's chance: all four section coefficients are 1, it
// survives the battle, carries Damage Control, and keeps its two middle sections separate.
fc::FireTarget target(EntityId entity, std::string grouping, std::string label) {
  fc::FireTarget t;
  t.entity = entity;
  t.grouping_name = std::move(grouping);
  t.label = std::move(label);
  t.hull_model_path = kHull;
  t.section_coefficients = {1.0F, 1.0F, 1.0F, 1.0F};
  t.consumables = {damage_control_party()};
  t.fate = fc::TargetFate::Survived;
  t.middle_split = fc::MiddleSplit::Separate;
  return t;
}

// Longitudinal offset (before the x15 scale) that places an impact into a section of the test hull.
constexpr std::array<float, 4> kSectionX = {-3.0F, -1.0F, 1.0F, 3.0F};

// A hit that passes every rule unless a test alters it. The section indexes kSectionX unchecked,
// so it must be 0 to 3; section 2, for example, gives 1.0, which scales to 15, the third fire
// section of the hull.
fc::FireHit hit(float time, std::uint8_t section, std::uint64_t ammo = kHe, EntityId victim = kTarget,
                fc::ShellHitType type = fc::ShellHitType::SHELL_HIT_TYPE_NORMAL) {
  fc::FireHit h;
  h.kind = fc::HitKind::HIT_ENTITY;
  h.hit_type = std::move(type);
  h.impact = {kSectionX[section], 0.0F, 0.0F};
  h.has_extras = true;
  h.ammunition = gp::GameParamId{ammo};
  h.shooter = kUs;
  h.victim_pose = fc::VictimPoseAtHit{};
  h.time = time;
  h.victim = victim;
  return h;
}

// Flags before and after a change, with bit n standing for section n: 0b0010 means section 1
// burns, 0b1001 means sections 0 and 3.
BurnChange burn(float time, std::uint16_t before, std::uint16_t after, EntityId entity = kTarget) {
  return BurnChange{entity, time, before, after};
}

// One record can stand for several ribbons, so the count is separate from the time.
RibbonRecord set_fire(float time, std::uint64_t count = 1) {
  return RibbonRecord{count, time, dovuzeruro::rpc::RibbonKind::Burn};
}

// One battle to analyse; tests change what they need before calling run().
struct Battle {
  Lookup lookup;
  krev_replay_insights::player_build::BuildInventory build;
  // These names must match the shells added in the constructor, since the battery of a shell is
  // told by the list that holds it. HE_SHELL counts as main battery, SEC_SHELL does not.
  std::vector<std::string> main{"HE_SHELL", "AP_SHELL", "HE_TWO", "NO_FIRE"};
  std::vector<std::string> secondary{"SEC_SHELL"};
  fc::FireTargets targets;
  std::vector<fc::FireHit> hits;
  std::vector<ShotRecord> shots;
  std::vector<RibbonRecord> ribbons;
  std::vector<BurnChange> burns;
  std::map<EntityId, std::vector<ConsumableActivation>> activations;
  krev_battle_world::EntityPresence presence;
  // Section positions along the ship, after the x15 scale. Clearing this map leaves the targets
  // without hull geometry.
  std::map<std::string, std::vector<float>> sections{{kHull, {-45.0F, -15.0F, 15.0F, 45.0F}}};

  // Builds a battle in which a default hit is eligible, so each test has to state only its
  // deviation.
  Battle() {
    lookup.add(shell(kHe, "HE_SHELL", 0.1F));
    lookup.add(shell(kSecondary, "SEC_SHELL", 0.05F));
    lookup.add(shell(kAp, "AP_SHELL", std::nullopt));
    lookup.add(shell(kHeTwo, "HE_TWO", 0.2F));
    lookup.add(shell(kNoFire, "NO_FIRE", 0.0F));
    gp::Vehicle ship;
    ship.level = 8;
    build.ship = std::make_shared<const gp::Param>(param(1, "OUR_SHIP", ship));
    build.species = gp::Species::Cruiser;
    // Target and Twin share the grouping name SHIPT but are separate entities, so their fires are
    // tracked apart while their tallies are merged.
    targets[kTarget] = target(kTarget, "SHIPT", "Target");
    targets[kTwin] = target(kTwin, "SHIPT", "Twin");
    targets[kOther] = target(kOther, "SHIPU", "Other");
    // Observation runs from -100 s to 1000 s, well around every hit used here, so no observation
    // gap arises unless a test shortens it. The stranger is observed too, but has no entry among
    // the targets.
    for (const EntityId id : {kTarget, kTwin, kOther, kStranger})
      presence.intervals[id] = {krev_battle_world::PresenceInterval{-100.0F, 1000.0F}};
  }

  // The context points back into this Battle, and the section lookup captures this. The Battle
  // must therefore stay alive and in place while the context is used.
  fc::FireChanceContext context() const {
    fc::FireChanceContext c;
    c.attacker_build = &build;
    c.game_version = krev_core::GameVersion{};
    c.main_battery_ammo = main;
    c.secondary_ammo = secondary;
    c.attacker = kUs;
    c.targets = &targets;
    c.hits = hits;
    c.shots = shots;
    c.ribbons = ribbons;
    c.burn_changes = burns;
    c.activations = &activations;
    c.presence = &presence;
    c.game_data = &lookup;
    // Answers with no value for an unlisted hull, which is how a missing model reaches the
    // analysis.
    c.section_lookup = [this](std::string_view hull) -> std::optional<std::vector<float>> {
      const auto found = sections.find(std::string(hull));
      if (found == sections.end()) return std::nullopt;
      return found->second;
    };
    return c;
  }

  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. On failure the
  // caller gets an empty analysis, so its own checks still run and report.
  fc::FireChanceAnalysis run() const {
    auto result = fc::analyze_fire_chance(context());
    EXPECT_TRUE(result.has_value());
    return result.value_or(fc::FireChanceAnalysis{});
  }
};

using Counts = std::map<std::uint8_t, std::uint32_t>;
// The count maps of the analysis are keyed by the raw number of the reason, so the enumerators are
// converted before comparison.
std::uint8_t code(FireExclusion e) { return static_cast<std::uint8_t>(e); }
std::uint8_t code(NotCountedReason r) { return static_cast<std::uint8_t>(r); }

// What became of the one hit of a battle.
struct Expected {
  // Skipped hits do not even enter the hit total. NotCounted hits enter it but not the HE total.
  // Eligible, Excluded and NotApplicable hits enter both.
  enum class Kind { Eligible, NotCounted, Excluded, NotApplicable, Skipped } kind;
  // Holds the reason's number for NotCounted and Excluded, and is not read for the other kinds.
  std::uint8_t detail = 0;
};
Expected eligible() { return {Expected::Kind::Eligible}; }
Expected excluded(FireExclusion e) { return {Expected::Kind::Excluded, code(e)}; }
Expected not_counted(NotCountedReason r) { return {Expected::Kind::NotCounted, code(r)}; }

struct ClassCase {
  const char* name;
  // Receives the battle and the hit separately, because the hit joins the battle only after this
  // has run. It may alter the hit or replace it entirely.
  std::function<void(Battle&, fc::FireHit&)> change;
  Expected expected;
};

TEST(FireChanceAnalysis, ClassifiesEachHitByTheFirstRuleThatApplies) {
  // Makes a change that adds one Damage Control activation to the target.
  const auto dc_from = [](float start, float duration) {
    // Captures by value, because the returned function runs long after start and duration have
    // gone out of scope.
    return [=](Battle& b, fc::FireHit&) {
      b.activations[kTarget].push_back(
          ConsumableActivation{dovuzeruro::rpc::ConsumableType::crashCrew, {}, start, duration});
    };
  };
  // Every case starts from an HE hit at 100 s in section 1. The activations at 95 s for 5 s and at
  // 100 s show that both ends of an activation count as active. The one at 50 s ends at 55 s, and
  // with a 60 s reload the party cannot be working again at 100 s.
  const std::vector<ClassCase> cases = {
      {"a plain hit", [](Battle&, fc::FireHit&) {}, eligible()},
      {"water", [](Battle&, fc::FireHit& h) { h.kind = fc::HitKind::HIT_WATER; },
       not_counted(NotCountedReason::NotAShipHit)},
      {"an unknown hit kind goes on", [](Battle&, fc::FireHit& h) { h.kind = fc::HitKind::other("HIT_SHIELD"); },
       eligible()},
      {"a hit on a bulge counts", [](Battle&, fc::FireHit& h) { h.kind = fc::HitKind::HIT_ENTITY_BB; }, eligible()},
      {"no burn probability", [](Battle&, fc::FireHit& h) { h.ammunition = gp::GameParamId{kAp}; },
       not_counted(NotCountedReason::ShellDoesNotRoll)},
      {"a final chance of 0", [](Battle&, fc::FireHit& h) { h.ammunition = gp::GameParamId{kNoFire}; },
       not_counted(NotCountedReason::ShellDoesNotRoll)},
      {"an unknown shell", [](Battle&, fc::FireHit& h) { h.ammunition = gp::GameParamId{4242}; },
       not_counted(NotCountedReason::ShellDoesNotRoll)},
      {"a secondary shell", [](Battle&, fc::FireHit& h) { h.ammunition = gp::GameParamId{kSecondary}; },
       not_counted(NotCountedReason::NotMainBattery)},
      {"a ricochet", [](Battle&, fc::FireHit& h) { h.hit_type = fc::ShellHitType::SHELL_HIT_TYPE_RICOCHET; },
       excluded(FireExclusion::HitTypeDoesNotRoll)},
      {"a citadel", [](Battle&, fc::FireHit& h) { h.hit_type = fc::ShellHitType::SHELL_HIT_TYPE_MAJORHIT; },
       eligible()},
      {"a shatter", [](Battle&, fc::FireHit& h) { h.hit_type = fc::ShellHitType::SHELL_HIT_TYPE_NOPENETRATION; },
       eligible()},
      {"a hit type the replay did not record",
       [](Battle&, fc::FireHit& h) { h.hit_type = fc::ShellHitType::other(""); },
       excluded(FireExclusion::HitTypeDoesNotRoll)},
      {"victim pose unknown", [](Battle&, fc::FireHit& h) { h.victim_pose.reset(); },
       excluded(FireExclusion::VictimPoseUnknown)},
      {"an impact far off the hull", [](Battle&, fc::FireHit& h) { h.impact[0] = 50.0F; },
       excluded(FireExclusion::ImpactUnplaceable)},
      {"a victim that is not a target", [](Battle&, fc::FireHit& h) { h.victim = kStranger; },
       excluded(FireExclusion::NoGeometry)},
      {"a section past the target's count",
       [](Battle& b, fc::FireHit&) { b.targets[kTarget].section_coefficients = {1.0F}; },
       excluded(FireExclusion::NoGeometry)},
      {"fate unknown", [](Battle& b, fc::FireHit&) { b.targets[kTarget].fate = fc::TargetFate::Unknown; },
       excluded(FireExclusion::VictimFateUnknown)},
      {"a hit at the death time",
       [](Battle& b, fc::FireHit&) {
         b.targets[kTarget].fate = fc::TargetFate::Died;
         // Death and hit share the time 100 s: the ship counts as dead from that instant on, so
         // the hit could no longer start a fire.
         b.targets[kTarget].death_time = 100.0F;
       },
       {Expected::Kind::NotApplicable}},
      {"a hit just before the death",
       [](Battle& b, fc::FireHit&) {
         b.targets[kTarget].fate = fc::TargetFate::Died;
         // Half a second later the same hit is still on a living ship and is judged by the
         // remaining rules.
         b.targets[kTarget].death_time = 100.5F;
       },
       eligible()},
      {"an observation gap",
       [](Battle& b, fc::FireHit&) {
         // Observation now ends at 50 s, so what burned or was active at 100 s is not known.
         b.presence.intervals[kTarget] = {{-100.0F, 50.0F}};
       },
       excluded(FireExclusion::ObservationGap)},
      {"activations closer than the reload",
       [](Battle& b, fc::FireHit& h) {
         // The second activation begins 30 s after the first, which the 60 s reload does not
         // allow. The records contradict the description, so the consumable's state is not used
         // for any decision.
         b.activations[kTarget] = {{dovuzeruro::rpc::ConsumableType::crashCrew, {}, 10.0F, 5.0F},
                                   {dovuzeruro::rpc::ConsumableType::crashCrew, {}, 40.0F, 5.0F}};
         (void)h;
       },
       excluded(FireExclusion::ConsumableUnreliable)},
      {"Damage Control ending at the hit", dc_from(95.0F, 5.0F), excluded(FireExclusion::DamageControlActive)},
      {"Damage Control starting at the hit", dc_from(100.0F, 5.0F), excluded(FireExclusion::DamageControlActive)},
      {"Damage Control reloading", dc_from(50.0F, 5.0F), eligible()},
      {"no Damage Control description", [](Battle& b, fc::FireHit&) { b.targets[kTarget].consumables.clear(); },
       excluded(FireExclusion::DamageControlUnknown)},
      {"section 2 with an unknown split",
       [](Battle& b, fc::FireHit& h) {
         // Whether section 2 is its own section or part of section 1 is unknown, so it cannot be
         // told which fire slot this hit would roll for.
         b.targets[kTarget].middle_split = fc::MiddleSplit::Unknown;
         h = hit(100.0F, 2);
       },
       excluded(FireExclusion::VictimBuildUnknown)},
      {"section 2 merged while section 1 burns",
       [](Battle& b, fc::FireHit& h) {
         // Merged, a hit in section 2 rolls for section 1, which has burned since 50 s and cannot
         // catch fire again.
         b.targets[kTarget].middle_split = fc::MiddleSplit::Merged;
         b.burns = {burn(50.0F, 0, 0b0010)};
         h = hit(100.0F, 2);
       },
       excluded(FireExclusion::AlreadyBurning)},
      {"section 2 separate while section 1 burns",
       [](Battle& b, fc::FireHit& h) {
         // With the default separate split, the same fire in section 1 leaves section 2 free.
         b.burns = {burn(50.0F, 0, 0b0010)};
         h = hit(100.0F, 2);
       },
       eligible()},
      {"a fire that starts exactly at the hit is not burning yet",
       [](Battle& b, fc::FireHit&) { b.burns = {burn(100.0F, 0, 0b0010)}; }, eligible()},
      {"another shooter", [](Battle&, fc::FireHit& h) { h.shooter = EntityId{99}; }, {Expected::Kind::Skipped}},
      {"a hit without its extras", [](Battle&, fc::FireHit& h) { h.has_extras = false; }, {Expected::Kind::Skipped}},
  };
  for (const ClassCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh battle for each case keeps changes to targets, presence or activations from reaching
    // the next one.
    Battle b;
    fc::FireHit h = hit(100.0F, 1);
    c.change(b, h);
    // Must follow the change above, since the vector takes a copy of the hit.
    b.hits = {h};
    const auto r = b.run();
    const Expected& e = c.expected;
    EXPECT_EQ(r.hits, e.kind == Expected::Kind::Skipped ? 0U : 1U);
    EXPECT_EQ(r.eligible_hits, e.kind == Expected::Kind::Eligible ? 1U : 0U);
    // Compares the entire map, so a hit filed under a second reason would fail as well.
    EXPECT_EQ(r.not_counted, (e.kind == Expected::Kind::NotCounted ? Counts{{e.detail, 1}} : Counts{}));
    EXPECT_EQ(r.exclusions, (e.kind == Expected::Kind::Excluded ? Counts{{e.detail, 1}} : Counts{}));
    EXPECT_EQ(r.not_applicable, e.kind == Expected::Kind::NotApplicable ? 1U : 0U);
    const bool he = e.kind == Expected::Kind::Eligible || e.kind == Expected::Kind::Excluded ||
                    e.kind == Expected::Kind::NotApplicable;
    EXPECT_EQ(r.he_hits, he ? 1U : 0U);
    if (e.kind == Expected::Kind::Eligible) {
      // Shell chance 0.1 times a section coefficient of 1 gives 0.1 expected fires.
      EXPECT_FLOAT_EQ(*r.expected_fires, 0.1F);
    }
  }
}

TEST(FireChanceAnalysis, ReturnsNothingWithoutGeometryOrWithoutAVehicle) {
  Battle no_geometry;
  // The targets remain, but no hull has known sections, so the analysis returns no result at all.
  no_geometry.sections.clear();
  EXPECT_FALSE(fc::analyze_fire_chance(no_geometry.context()).has_value());

  Battle not_a_vehicle;
  // The attacker's parameter exists but holds a unit where ship data is needed.
  not_a_vehicle.build.ship = std::make_shared<const gp::Param>(param(1, "OUR_SHIP", gp::Unit{}));
  EXPECT_FALSE(fc::analyze_fire_chance(not_a_vehicle.context()).has_value());

  // A battle without hits is still a valid analysis. Expected fires are then known and equal to 0,
  // which is different from unknown, while the formula stays empty because no shell was used.
  Battle no_hits;
  const auto r = no_hits.run();
  EXPECT_EQ(r.hits, 0U);
  EXPECT_TRUE(r.targets.empty());
  ASSERT_TRUE(r.expected_fires.has_value());
  EXPECT_EQ(*r.expected_fires, 0.0F);
  EXPECT_TRUE(r.formula.empty());
  EXPECT_FALSE(r.formula_known);
  EXPECT_EQ(r.set_fire_ribbons, 0U);
  EXPECT_EQ(r.fires, 0U);
  EXPECT_EQ(r.unattributed_fires, 0U);
}

// The ribbon reason tells how an eligible hit at 20 s was contested.
TEST(FireChanceAnalysis, MarksEligibleHitsContestedByAnotherHitOfOursAsAmbiguous) {
  struct Case {
    const char* name;
    fc::FireHit other;
    std::optional<UnattributedFireReason> reason;  // none: the hit stays eligible
  };
  fc::FireHit unknown_split = hit(20.5F, 2);
  unknown_split.victim = kTwin;
  // The first hit lands at 20 s. A hit of ours on the same section contests it up to 1.0 s away
  // inclusive, so 21.0 counts and 21.01 does not. The other hit need not be eligible itself: a
  // ricochet or a secondary shell contests, but a shell without burn probability does not.
  const std::vector<Case> cases = {
      {"a ricochet 1.0 s later", hit(21.0F, 1, kHe, kTarget, fc::ShellHitType::SHELL_HIT_TYPE_RICOCHET),
       UnattributedFireReason::ContestedByAnotherHitOfOurs},
      {"a ricochet 1.01 s later", hit(21.01F, 1, kHe, kTarget, fc::ShellHitType::SHELL_HIT_TYPE_RICOCHET),
       std::nullopt},
      {"a ricochet in another section", hit(20.5F, 3, kHe, kTarget, fc::ShellHitType::SHELL_HIT_TYPE_RICOCHET),
       std::nullopt},
      {"a secondary shell 0.8 s later", hit(20.8F, 1, kSecondary), UnattributedFireReason::ContestedByOurSecondary},
      {"an AP shell is no contest", hit(20.5F, 1, kAp), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Battle b;
    b.hits = {hit(20.0F, 1), c.other};
    // The ribbon has no matching burn change, so the reason it ends up with shows what happened to
    // the nearby hit. That reason is checked only for the contested cases.
    b.ribbons = {set_fire(20.0F)};
    const auto r = b.run();
    EXPECT_EQ(r.eligible_hits, c.reason ? 0U : 1U);
    EXPECT_EQ(r.exclusions.contains(code(FireExclusion::AmbiguousHit)), c.reason.has_value());
    if (c.reason) {
      EXPECT_EQ(r.unattributed_reasons, (std::map<UnattributedFireReason, std::uint32_t>{{*c.reason, 1}}));
    }
  }

  // A section-2 hit whose split is unknown contests section 1 and section 2.
  Battle b;
  // With the split unknown, the section 2 hit at 20.5 s might belong to section 1, so it contests
  // the section 1 hit at 20 s.
  b.targets[kTwin].middle_split = fc::MiddleSplit::Unknown;
  fc::FireHit section1 = hit(20.0F, 1);
  section1.victim = kTwin;
  // Lands at the same time but on a different entity. Contests are judged per victim, so this one
  // stays eligible.
  fc::FireHit section2_other_ship = hit(20.0F, 2, kHe, kOther);
  b.hits = {section1, unknown_split, section2_other_ship};
  const auto r = b.run();
  EXPECT_EQ(r.eligible_hits, 1U);  // only the hit on the other ship
  EXPECT_EQ(r.exclusions,
            (Counts{{code(FireExclusion::VictimBuildUnknown), 1}, {code(FireExclusion::AmbiguousHit), 1}}));
}

struct CreditCase {
  const char* name;
  std::function<void(Battle&)> setup;
  // Ribbons credited to a hit; the rest must appear under the reasons.
  std::uint32_t fires;
  std::map<UnattributedFireReason, std::uint32_t> reasons;
  // When left empty, only the number of credited fires is checked, not their contents.
  std::vector<fc::CreditedFire> credited = {};
};

TEST(FireChanceAnalysis, CreditsSetFireRibbonsToHitsAndObservedFires) {
  using R = UnattributedFireReason;
  // In the credited lists the second number is the section of the hit and the third is the section
  // that caught fire. The fourth is 1 where the same burn change lit a second section and 0 where
  // it lit only one.
  const std::vector<CreditCase> cases = {
      {"a ribbon 0.5 s after its hit",
       [](Battle& b) {
         b.hits = {hit(20.0F, 1)};
         b.burns = {burn(20.5F, 0, 0b0010)};
         // Exactly 0.5 s between hit and ribbon still counts; the next case misses by 0.01 s.
         b.ribbons = {set_fire(20.5F)};
       },
       1,
       {},
       {{4, 1, 1, 0}}},
      {"a ribbon 0.51 s after its hit",
       [](Battle& b) {
         b.hits = {hit(20.0F, 1)};
         b.burns = {burn(20.51F, 0, 0b0010)};
         b.ribbons = {set_fire(20.51F)};
       },
       0,
       {{R::NoHitInWindow, 1}}},
      {"a hit 0.15 s after its ribbon",
       [](Battle& b) {
         b.hits = {hit(10.15F, 1)};
         b.burns = {burn(10.2F, 0, 0b0010)};
         // A ribbon may come slightly before its hit: 10.15 s against 10.0 s is within the 0.15 s
         // allowance, whereas 10.16 s is not.
         b.ribbons = {set_fire(10.0F)};
       },
       1,
       {}},
      {"a hit 0.16 s after its ribbon",
       [](Battle& b) {
         b.hits = {hit(10.16F, 1)};
         b.burns = {burn(10.2F, 0, 0b0010)};
         b.ribbons = {set_fire(10.0F)};
       },
       0,
       {{R::NoHitInWindow, 1}}},
      {"a fire 0.5 s from the ribbon",
       [](Battle& b) {
         b.hits = {hit(20.5F, 1)};
         // The fire is observed 0.5 s after the ribbon, which is still close enough to match.
         b.burns = {burn(21.0F, 0, 0b0010)};
         b.ribbons = {set_fire(20.5F)};
       },
       1,
       {}},
      {"two equally close hits: the earlier one",
       [](Battle& b) {
         b.hits = {hit(20.0F, 0), hit(21.0F, 3)};
         b.burns = {burn(20.5F, 0, 0b1001)};
         b.ribbons = {set_fire(20.5F)};
       },
       1,
       {},
       {{4, 0, 0, 1}}},
      {"of two equally close fires the earlier in the list",
       [](Battle& b) {
         b.hits = {hit(20.0F, 1)};
         // Both changes lie 0.2 s from the ribbon. The list is not in time order, so crediting
         // section 2 shows that list position breaks the tie, not the earlier time.
         b.burns = {burn(20.2F, 0, 0b0100), burn(19.8F, 0, 0b0001)};
         b.ribbons = {set_fire(20.0F)};
       },
       1,
       {},
       {{4, 1, 2, 0}}},
      {"sections 1 and 3 lit by a hit in section 2",
       [](Battle& b) {
         b.hits = {hit(20.0F, 2)};
         // Sections 1 and 3 are both one step from the hit in section 2, and the lower section is
         // credited.
         b.burns = {burn(20.1F, 0, 0b1010)};
         b.ribbons = {set_fire(20.1F)};
       },
       1,
       {},
       {{4, 2, 1, 1}}},
      {"a record of three ribbons",
       [](Battle& b) {
         b.hits = {hit(20.0F, 0), hit(20.0F, 1), hit(20.0F, 3)};
         // Each change adds one new bit to the flags before it, in sections 0, 1 and 3. The single
         // record of three ribbons can thus be matched to three separate hits and fires.
         b.burns = {burn(20.1F, 0, 0b0001), burn(20.2F, 0b0001, 0b0011), burn(20.3F, 0b0011, 0b1011)};
         b.ribbons = {set_fire(20.2F, 3)};
       },
       3,
       {}},
      {"no burn change",
       [](Battle& b) {
         b.hits = {hit(20.0F, 1)};
         // A suitable hit exists, but without a burn change no fire can be confirmed, so the
         // ribbon is not credited.
         b.ribbons = {set_fire(20.1F)};
       },
       0,
       {{R::BurnStateNotObserved, 1}}},
      {"a burn change that lights nothing new",
       [](Battle& b) {
         b.hits = {hit(20.0F, 1)};
         // The flags are equal before and after, so no section was newly lit and the change cannot
         // explain a ribbon.
         b.burns = {burn(20.1F, 0b0010, 0b0010)};
         b.ribbons = {set_fire(20.1F)};
       },
       0,
       {{R::BurnStateNotObserved, 1}}},
      {"the only hit went to an earlier ribbon",
       [](Battle& b) {
         b.hits = {hit(20.0F, 1)};
         b.burns = {burn(20.2F, 0, 0b0010)};
         // A hit can explain only one ribbon. The one at 20.2 s takes it, and the one at 20.3 s
         // finds nothing left.
         b.ribbons = {set_fire(20.2F), set_fire(20.3F)};
       },
       1,
       {{R::AlreadyCreditedToAnEarlierFire, 1}}},
      {"a fire at the victim's death",
       [](Battle& b) {
         b.targets[kTarget].fate = fc::TargetFate::Died;
         // The hit at 20.0 s precedes the death and is eligible, but the burn change falls exactly
         // on the death time and is dropped, so the fire counts as unobserved.
         b.targets[kTarget].death_time = 20.3F;
         b.hits = {hit(20.0F, 1)};
         b.burns = {burn(20.3F, 0, 0b0010)};
         b.ribbons = {set_fire(20.2F)};
       },
       0,
       {{R::BurnStateNotObserved, 1}}},
      {"only an excluded hit nearby",
       [](Battle& b) {
         // The ricochet is within reach but excluded, which gives a different reason from having
         // no hit in the window.
         b.hits = {hit(20.0F, 1, kHe, kTarget, fc::ShellHitType::SHELL_HIT_TYPE_RICOCHET)};
         b.ribbons = {set_fire(20.1F)};
       },
       0,
       {{R::EveryNearbyHitExcluded, 1}}},
      {"only a shell without fire chance nearby",
       [](Battle& b) {
         b.hits = {hit(20.0F, 1, kAp)};
         b.ribbons = {set_fire(20.1F)};
       },
       0,
       {{R::NoNearbyHitCouldStartAFire, 1}}},
      {"other ribbons are ignored",
       [](Battle& b) {
         b.hits = {hit(20.0F, 1)};
         b.burns = {burn(20.1F, 0, 0b0010)};
         // Ribbons of other kinds are neither credited nor listed as unattributed, even when a hit
         // and a fire would match.
         b.ribbons = {RibbonRecord{1, 20.1F, dovuzeruro::rpc::RibbonKind::Citadel}};
       },
       0,
       {}},
  };
  for (const CreditCase& c : cases) {
    SCOPED_TRACE(c.name);
    Battle b;
    c.setup(b);
    const auto r = b.run();
    EXPECT_EQ(r.fires, c.fires);
    EXPECT_EQ(r.unattributed_reasons, c.reasons);
    // Every set-fire ribbon ends either as a credited fire or as an unattributed one, with none
    // lost or counted twice.
    EXPECT_EQ(r.set_fire_ribbons, r.fires + r.unattributed_fires);
    EXPECT_EQ(r.credited.size(), r.fires);
    if (!c.credited.empty()) {
      EXPECT_EQ(r.credited, c.credited);
    }
  }
}

TEST(FireChanceAnalysis, CountsAHugeRibbonRecordWithoutWalkingIt) {
  Battle b;
  b.hits = {hit(20.0F, 1)};
  b.burns = {burn(20.1F, 0, 0b0010)};
  // With a count this large, a loop over the single ribbons would practically never end, so the
  // remainder has to be added in one step.
  b.ribbons = {set_fire(20.1F, std::numeric_limits<std::uint64_t>::max())};
  const auto r = b.run();
  EXPECT_EQ(r.fires, 1U);
  // The 64-bit count does not fit the result's 32-bit field, so it stops at the maximum instead of
  // wrapping around.
  EXPECT_EQ(r.set_fire_ribbons, std::numeric_limits<std::uint32_t>::max());
  EXPECT_EQ(r.unattributed_reasons.at(UnattributedFireReason::AlreadyCreditedToAnEarlierFire),
            std::numeric_limits<std::uint32_t>::max());
}

TEST(FireChanceAnalysis, ExpectedFiresCountOneFirePerSectionAndInstant) {
  // These hits are named variables because the eligible hits below keep pointers to them.
  const fc::FireHit at_20 = hit(20.0F, 1);
  const fc::FireHit at_21 = hit(21.0F, 1);
  // Takes the hit by reference so that the stored address is that of the caller's variable. By
  // value it would point to a parameter that is gone after the return.
  const auto eligible_hit = [](const fc::FireHit& h, float chance, bool known = true) {
    return fc::EligibleHit{known, chance, &h, h.ammunition, 0, h.victim, 1};
  };
  const std::vector<fc::EligibleHit> same_instant = {eligible_hit(at_20, 0.5F), eligible_hit(at_20, 0.5F)};
  // Two hits on one section at one instant can start only one fire, so the chance of at least one
  // counts: 1 - 0.5 * 0.5 = 0.75.
  EXPECT_FLOAT_EQ(fc::expected_fire_count(same_instant).sum, 0.75F);
  const std::vector<fc::EligibleHit> apart = {eligible_hit(at_20, 0.5F), eligible_hit(at_21, 0.5F)};
  // One second apart, the chances simply add up: 0.5 + 0.5 = 1.
  EXPECT_FLOAT_EQ(fc::expected_fire_count(apart).sum, 1.0F);
  const std::vector<fc::EligibleHit> unknown = {eligible_hit(at_20, 0.5F), eligible_hit(at_21, 0.0F, false)};
  // A single unknown chance makes the whole sum unknown, while an empty list counts as fully
  // known.
  EXPECT_FALSE(fc::expected_fire_count(unknown).all_known);
  EXPECT_TRUE(fc::expected_fire_count({}).all_known);

  // Through the analysis: chances are the shell's times the section coefficient and the target's factor.
  Battle b;
  b.targets[kTarget].section_coefficients = {1.0F, 2.5F, 1.0F, 1.0F};
  b.targets[kTarget].chance_factor = 2.0F;
  b.hits = {hit(20.0F, 1), hit(20.0F, 1), hit(40.0F, 0)};
  const auto r = b.run();
  // Each section 1 hit has 0.1 * 2.5 * 2 = 0.5, and two at the same instant give 0.75. The section
  // 0 hit adds 0.1 * 1 * 2 = 0.2.
  EXPECT_FLOAT_EQ(*r.expected_fires, 0.75F + 0.2F);
}

TEST(FireChanceAnalysis, TalliesTargetsByGroupingName) {
  Battle b;
  b.hits = {
      hit(20.0F, 1),                  // SHIPT "Target", credited below
      hit(40.0F, 1, kHe, kTwin),      // SHIPT "Twin", credited below
      hit(60.0F, 1, kAp, kTwin),      // not counted
      hit(80.0F, 1, kAp, kOther),     // SHIPU, only a hit that is not counted
      hit(90.0F, 1, kHe, kStranger),  // no target
  };
  fc::FireHit water = hit(95.0F, 1, kHe, kStranger);
  // A water hit is filed as not a ship hit, so its victim id does not add to the hits without a
  // target.
  water.kind = fc::HitKind::HIT_WATER;
  b.hits.push_back(water);
  b.burns = {burn(20.1F, 0, 0b0010), burn(40.1F, 0, 0b0010, kTwin)};
  b.ribbons = {set_fire(20.1F), set_fire(40.1F)};
  const auto r = b.run();

  EXPECT_EQ(r.hits, 6U);
  // The HE hits on Target, Twin and the stranger. The last is excluded for lack of geometry but
  // still counts as HE.
  EXPECT_EQ(r.he_hits, 3U);
  EXPECT_EQ(r.hits_without_target, 1U);
  EXPECT_EQ(r.not_counted,
            (Counts{{code(NotCountedReason::ShellDoesNotRoll), 2}, {code(NotCountedReason::NotAShipHit), 1}}));
  EXPECT_EQ(r.exclusions, (Counts{{code(FireExclusion::NoGeometry), 1}}));
  ASSERT_EQ(r.targets.size(), 2U);
  const fc::TargetFireTally& shipt = r.targets[0];
  EXPECT_EQ(shipt.grouping_name, "SHIPT");
  // The merged row carries the label of Target and not of Twin.
  EXPECT_EQ(shipt.label, "Target");
  // One hit on Target plus two on Twin, one of them the AP shell that is tallied as not counted.
  EXPECT_EQ(shipt.hits, 3U);
  EXPECT_EQ(shipt.he_hits, 2U);
  EXPECT_EQ(shipt.eligible, 2U);
  EXPECT_EQ(shipt.fires, 2U);
  // Two eligible hits at 0.1 each, on different ships and at different times, so they add up.
  EXPECT_FLOAT_EQ(*shipt.expected_fires, 0.2F);
  EXPECT_EQ(shipt.not_counted, (Counts{{code(NotCountedReason::ShellDoesNotRoll), 1}}));
  const fc::TargetFireTally& shipu = r.targets[1];
  EXPECT_EQ(shipu.grouping_name, "SHIPU");
  // A ship hit only by shells that do not roll still gets its own row, with expected fires known
  // to be 0.
  EXPECT_EQ(shipu.hits, 1U);
  EXPECT_EQ(shipu.he_hits, 0U);
  EXPECT_EQ(shipu.fires, 0U);
  EXPECT_EQ(*shipu.expected_fires, 0.0F);
}

TEST(FireChanceAnalysis, CountsShellsFiredOncePerSalvoKey) {
  Battle b;
  b.shots = {
      ShotRecord{7, kHe, 1.0F, kUs.value(), 1, 6},
      ShotRecord{7, kHe, 1.0F, kUs.value(), 1, 4},  // the same key: replaces the 6
      ShotRecord{std::nullopt, kHe, 2.0F, kUs.value(), 1, 3},
      ShotRecord{9, kAp, 3.0F, kUs.value(), 2, 9},      // does not roll
      ShotRecord{9, kNoFire, 3.0F, kUs.value(), 2, 9},  // chance 0
      ShotRecord{9, kHe, 3.0F, 99, 2, 9},               // someone else's
  };
  // The repeated key leaves 4, and the record without a key adds 3. The shells without a fire
  // chance and the shots of the other owner add nothing.
  EXPECT_EQ(b.run().shells_fired, 7U);
}

TEST(FireChanceAnalysis, WritesTheFormulaOfTheMostUsedShellWithItsSources) {
  Battle b;
  // The values 1.0 and 0.0 change nothing, whether multiplied or added, so those two modifiers
  // must not appear as formula steps. The other two give 0.1 + 0.01 = 0.11 and then 0.11 * 1.1 =
  // 0.121.
  b.build.applied_modifiers = {modifier("burnChanceFactorHighLevel", 1.0F), modifier("artilleryBurnChanceBonus", 0.01F),
                               modifier("burnChanceMultiplier", 1.1F), modifier("burnChanceBonus", 0.0F)};
  gp::Modernization upgrade;
  upgrade.modifiers = {modifier("artilleryBurnChanceBonus", 0.01F)};
  b.build.modernizations = {std::make_shared<const gp::Param>(param(300, "MOD_FIRE", upgrade))};
  gp::Exterior flag;
  // The flag names both active modifiers but with neutral values, so it must not be reported as
  // the source of either step.
  flag.modifiers = {modifier("artilleryBurnChanceBonus", 0.0F), modifier("burnChanceMultiplier", 1.0F)};
  b.build.exteriors = {std::make_shared<const gp::Param>(param(400, "FLAG_FIRE", flag))};
  gp::CrewSkill skill;
  skill.internal_name = "SkillFire";
  // The skill is found by this number, which has to match the entry in captain_skills below. Its
  // internal name is what the formula shows as the source.
  skill.skill_type = 7;
  skill.modifiers = std::vector<gp::CrewSkillModifier>{modifier("burnChanceMultiplier", 1.1F)};
  gp::Crew crew;
  crew.skills = std::make_shared<const std::vector<gp::CrewSkill>>(std::vector<gp::CrewSkill>{skill});
  b.build.captain = std::make_shared<const gp::Param>(param(500, "CAPTAIN", crew));
  b.build.captain_skills = {7};
  // One hit each of two shells: the smaller id wins.
  b.hits = {hit(20.0F, 1, kHeTwo), hit(40.0F, 1, kHe)};
  const auto r = b.run();

  EXPECT_TRUE(r.formula_known);
  // The base is the chance of HE_SHELL, 0.1, not the 0.2 of HE_TWO.
  EXPECT_FLOAT_EQ(r.base_burn_prob, 0.1F);
  ASSERT_EQ(r.formula.size(), 2U);
  EXPECT_EQ(r.formula[0].modifier, "artilleryBurnChanceBonus");
  EXPECT_EQ(r.formula[0].source, "MOD_FIRE");
  EXPECT_TRUE(r.formula[0].additive);
  // The running value is the chance after this step, so each step starts from the one before it.
  EXPECT_FLOAT_EQ(r.formula[0].running, 0.11F);
  EXPECT_EQ(r.formula[1].modifier, "burnChanceMultiplier");
  EXPECT_EQ(r.formula[1].source, "SkillFire");
  EXPECT_FALSE(r.formula[1].additive);
  EXPECT_FLOAT_EQ(r.formula[1].value, 1.1F);
  EXPECT_FLOAT_EQ(r.formula[1].running, 0.121F);

  // A name the fold cannot classify: no chance is known, the counts stay.
  b.build.applied_modifiers.push_back(modifier("noSuchModifier", 2.0F));
  const auto unknown = b.run();
  // Eligibility depends on the hit and the victim, so it holds even where the size of the chance
  // is unknown.
  EXPECT_EQ(unknown.eligible_hits, 2U);
  EXPECT_FALSE(unknown.expected_fires.has_value());
  EXPECT_FALSE(unknown.formula_known);
  EXPECT_TRUE(unknown.formula.empty());
  ASSERT_EQ(unknown.targets.size(), 1U);
  // The unknown chance carries through to each target row and is not shown there as 0.
  EXPECT_FALSE(unknown.targets[0].expected_fires.has_value());
}

TEST(DamageControlModel, AnswersBurnFlagsAndPartyState) {
  using S = fc::DamageControlState;
  using krev_battle_world::PresenceInterval;
  krev_battle_world::EntityPresence presence;
  // Observation begins at 0 s here, which matters for the activation at -100 s below.
  presence.intervals[kTarget] = {PresenceInterval{0.0F, 500.0F}};
  const auto crash = [](float start, float duration) {
    return ConsumableActivation{dovuzeruro::rpc::ConsumableType::crashCrew, {}, start, duration};
  };
  struct Case {
    const char* name;
    std::vector<ConsumableActivation> activations;
    std::vector<ConsumableEntry> consumables;
    float time;
    S state;
  };
  const std::vector<ConsumableEntry> party = {damage_control_party()};  // 15 s work, 60 s reload
  // An activation from 10 s to 15 s reloads until 75 s, so at 100 s a fully observed ship is known
  // to be inactive. The one at -100 s has reloaded before observation starts, so a later use may
  // have gone unseen and the state is Unknown. An unrecognised consumable type might itself be
  // Damage Control, which also makes the state Unknown.
  const std::vector<Case> cases = {
      {"at an activation's start", {crash(100, 10)}, party, 100.0F, S::Active},
      {"at an activation's end", {crash(100, 10)}, party, 110.0F, S::Active},
      {"on the reload", {crash(50, 20)}, party, 100.0F, S::Inactive},
      {"after the reload, observed", {crash(10, 5)}, party, 100.0F, S::Inactive},
      {"after the reload, not observed long enough", {crash(-100, 5)}, party, 10.0F, S::Unknown},
      {"activations 30 s apart with a 60 s reload", {crash(10, 5), crash(40, 5)}, party, 300.0F, S::Unknown},
      {"without a description", {crash(10, 5), crash(40, 5)}, {}, 300.0F, S::Unknown},
      {"without a description, active", {crash(10, 5)}, {}, 12.0F, S::Active},
      {"another consumable of an unknown type",
       {crash(10, 5), ConsumableActivation{dovuzeruro::rpc::ConsumableType::other("9999"), {}, 12.0F, 5.0F}},
       party,
       300.0F,
       S::Unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto model =
        fc::DamageControlModel::build(kTarget, {}, c.activations, c.consumables, fc::TargetFate::Survived, 0.0F);
    EXPECT_EQ(model.state_at(presence, c.time), c.state);
  }

  // The changes are out of time order and one belongs to the twin, so the model has to filter by
  // entity and sort before it can answer by time.
  const std::vector<BurnChange> changes = {burn(30.0F, 0b0001, 0b0011), burn(10.0F, 0, 0b0001), burn(50.0F, 0b0011, 0),
                                           burn(15.0F, 0, 0b1000, kTwin)};
  const auto died = fc::DamageControlModel::build(kTarget, changes, {}, {}, fc::TargetFate::Died, 50.0F);
  EXPECT_EQ(died.burn_timeline.size(), 2U);  // the change at the death time is dropped
  EXPECT_EQ(died.burn_flags_at(10.0F), 0);   // a change exactly at t is not before it
  EXPECT_EQ(died.burn_flags_at(10.5F), 0b0001);
  // After the death the last kept flags remain in force, because the change to 0 at 50 s never
  // entered the timeline.
  EXPECT_EQ(died.burn_flags_at(60.0F), 0b0011);
}

TEST(FireChanceVocabulary, NamesReasonsAndExclusions) {
  // The summary spells out the enumerator names with their counts, and an empty map prints as a
  // bare pair of braces.
  EXPECT_EQ(fc::unattributed_reasons_text(
                {{UnattributedFireReason::BurnStateNotObserved, 1}, {UnattributedFireReason::NoHitInWindow, 2}}),
            "{BurnStateNotObserved: 1, NoHitInWindow: 2}");
  EXPECT_EQ(fc::unattributed_reasons_text({}), "{}");
  EXPECT_EQ(fc::fire_exclusion_key(FireExclusion::AmbiguousHit),
            "ui.replay.sections.fire_chance_exclusion_ambiguous_hit");
  EXPECT_EQ(fc::fire_exclusion_text(FireExclusion::ImpactUnplaceable),
            "could not place the impact on the ship we matched it to");
  // The key's ending does not follow the enumerator's name, so it cannot be derived from it and
  // must be kept in step with the translations by hand.
  EXPECT_EQ(fc::unattributed_reason_key(UnattributedFireReason::ContestedByOurSecondary),
            "ui.replay.sections.fire_chance_unattributed_secondary_contest");
  EXPECT_EQ(fc::unattributed_reason_text(UnattributedFireReason::NoHitInWindow), "no hit of ours landed in the window");
}

}  // namespace
