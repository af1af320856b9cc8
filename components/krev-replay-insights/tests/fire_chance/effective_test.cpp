// The fire-chance input of a battle: our build and batteries, one target per other player, and what is
// counted for the players left out; then the whole computation over a hand-made report.

#include "krev_replay_insights/fire_chance/effective.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dovuzeruro/game_params/provider.hpp"
#include "krev_battle_world/report/battle_report.hpp"
#include "krev_replays/analyzer/replay_player.hpp"
#include "qh_test_log/capture.hpp"

namespace {

namespace gp = dovuzeruro::game_params;
namespace fc = krev_replay_insights::fire_chance;
namespace report = krev_battle_world::report;
using Kind = fc::FireChanceInputError::Kind;
using fc::UpgradeKind;

// The ids are spaced 100 apart so that a ship's modules can take the ids just above it, such as
// 101 for our artillery and 102 for our hull, without meeting another entry.
constexpr std::uint64_t kOurShip = 100;
constexpr std::uint64_t kTargetShip = 200;
constexpr std::uint64_t kNoBurnShip = 300;
constexpr std::uint64_t kNoModelShip = 400;
constexpr std::uint64_t kTwoHullShip = 500;
constexpr std::uint64_t kCaptain = 600;
constexpr std::uint64_t kFlag = 700;  // burnProb x0.5
constexpr std::uint64_t kHe = 1000;

// Builds one game-data entry around any kind of `data`. Without `species` the field stays unset,
// as for modules, the captain and the shell.
gp::Param param(std::uint64_t id, std::string index, std::string name, gp::ParamData data,
                std::optional<gp::Species> species = std::nullopt) {
  gp::Param p;
  p.id = gp::GameParamId{id};
  p.index = std::move(index);
  p.name = std::move(name);
  if (species) p.species = gp::ParamSpecies{*species};
  p.data = std::move(data);
  return p;
}

// Each inner list becomes one gun, in the given order, so {{"X", "Y"}, {"Y", "Z"}} gives two guns
// that share a shell. The lists are taken by value because each is moved into its gun.
gp::GunGroup guns(std::vector<std::vector<std::string>> ammo_lists) {
  gp::GunGroup group;
  for (auto& ammo : ammo_lists) {
    gp::Gun gun;
    gun.ammo = std::move(ammo);
    group.guns.push_back(std::move(gun));
  }
  return group;
}

// Adds one burn node per coefficient, so the length of the list is the hull's node count: {0.5, 1,
// 1} gives three nodes and {} a hull that cannot burn. The other two numbers are the same for each
// node, which leaves the coefficient as the only difference.
gp::HullTtx hull(std::vector<float> coefficients) {
  gp::HullTtx h;
  for (const float c : coefficients) h.burn_nodes.push_back({c, 0.003F, 60.0F});
  return h;
}

// A cruiser with one hull "<index>_Hull" on `model` and its artillery and secondaries.
gp::Vehicle ship(const std::string& index, std::vector<float> coefficients, std::optional<std::string> model) {
  gp::Vehicle v;
  v.level = 8;
  gp::TtxComponents ttx;
  ttx.hulls[index + "_Hull"] = hull(std::move(coefficients));
  // The second gun repeats HE_SHELL, so a correct ammunition list has to drop the duplicate and
  // keep the order of first appearance.
  ttx.artillery[index + "_Artillery"] = guns({{"HE_SHELL", "AP_SHELL"}, {"HE_SHELL"}});
  // Secondaries are stored under the hull's name, not under a module of their own: the chosen hull
  // decides which secondary battery is found.
  ttx.secondaries[index + "_Hull"] = guns({{"SEC_SHELL"}});
  v.ttx_components = ttx;
  gp::VehicleConfigData config;
  // With `std::nullopt` the hull entry still exists but has no model path, the case counted as a
  // hull without a model.
  config.hull_upgrades[index + "_Hull"].hull_model_path = std::move(model);
  v.config_data = config;
  return v;
}

// Index and name are the same text, so a module matches its component entry whichever of the two
// is compared. `uc_type` tells which kind of upgrade the module is.
gp::Param unit(std::uint64_t id, std::string name, std::string uc_type) {
  return param(id, name, name, gp::Unit{std::move(uc_type)});
}

// Game data for the whole file. Each ship other than ours and the ordinary target differs from
// `ship`'s plain form in one respect: no burn nodes, no model path or a second hull. This way each
// player left out is counted for one known reason.
std::shared_ptr<gp::GameMetadataProvider> provider() {
  std::vector<gp::Param> params;
  params.push_back(
      param(kOurShip, "PUS001", "Our Ship", ship("PUS001", {1, 1, 1, 1}, "us.model"), gp::Species::Cruiser));
  // The type is written "_ARTILLERY" here and "_Hull" below, while the error texts say
  // "_Artillery": matching a module to its kind must not depend on case.
  params.push_back(unit(kOurShip + 1, "PUS001_Artillery", "_ARTILLERY"));
  params.push_back(unit(kOurShip + 2, "PUS001_Hull", "_Hull"));
  params.push_back(
      param(kTargetShip, "PT001", "Target Ship", ship("PT001", {0.5F, 1, 1}, "t.model"), gp::Species::Cruiser));
  params.push_back(unit(kTargetShip + 2, "PT001_Hull", "_Hull"));
  // This ship and the next have no hull module in the data. Their single hull is chosen as the
  // only candidate, so they get past hull selection and fail at the later check.
  params.push_back(param(kNoBurnShip, "PN001", "No Burn", ship("PN001", {}, "n.model"), gp::Species::Cruiser));
  params.push_back(param(kNoModelShip, "PM001", "No Model", ship("PM001", {1}, std::nullopt), gp::Species::Cruiser));
  gp::Vehicle two_hulls = ship("PH001", {1}, "h.model");
  // A second hull next to "PH001_Hull" makes the choice ambiguous as long as no hull module is
  // installed. The artillery stays single, so only the hull can fail to resolve.
  two_hulls.ttx_components->hulls["PH001_Hull_B"] = hull({1});
  params.push_back(param(kTwoHullShip, "PH001", "Two Hulls", two_hulls, gp::Species::Cruiser));

  // Learned skills are stored as type numbers and must be looked up in this list. {1} finds only
  // SkillA and leaves the middle sections separate, {1, 2} also finds the fire skill and merges
  // them, and {3, 2} contains a number the list lacks, which makes the split unknown even though 2
  // is present.
  gp::CrewSkill plain;
  plain.internal_name = "SkillA";
  plain.skill_type = 1;
  gp::CrewSkill fire;
  fire.internal_name = "DefenceFireProbability";
  fire.skill_type = 2;
  gp::Crew crew;
  crew.skills = std::make_shared<const std::vector<gp::CrewSkill>>(std::vector<gp::CrewSkill>{plain, fire});
  params.push_back(param(kCaptain, "PCW001", "Captain", crew));
  gp::Exterior flag;
  // The flag halves the chance of fire: a target carrying it gets factor 0.5, one without
  // exteriors 1.0.
  flag.modifiers = {gp::CrewSkillModifier::uniform("burnProb", 0.5F, {})};
  params.push_back(param(kFlag, "PCEF001", "Flag", flag, gp::Species::Flags));
  // HE_SHELL is the only shell with an entry of its own. AP_SHELL and SEC_SHELL exist just as
  // names in the gun lists, which is enough for building the input, since that collects names.
  gp::Projectile he;
  he.burn_prob = 0.1F;
  he.bullet_diametr = 0.203F;
  params.push_back(param(kHe, "PAPA001", "HE_SHELL", he));
  return gp::GameMetadataProvider::from_parts(std::move(params), {});
}

// The least a replay player needs as its ship. Index and name are a bare "P", so the "PT001" and
// "Target Ship" expected of a target can come only from the game data, found through the id.
class Ship final : public krev_replays::analyzer::ShipParam {
 public:
  explicit Ship(std::uint64_t id) : id_(id) {}
  krev_core::GameParamId id() const override { return krev_core::GameParamId(id_); }
  std::string_view index() const override { return "P"; }
  std::string_view name() const override { return "P"; }
  std::string_view species() const override { return "Cruiser"; }

 private:
  std::uint64_t id_;
};

// One player in short form, filled by position in the tests, so the order of the fields matters.
// Relation 0 marks the recording player; the default 2 is used for the others.
struct PlayerSpec {
  std::uint32_t entity = 0;
  std::uint64_t ship = 0;
  std::uint32_t relation = 2;
  std::vector<std::uint64_t> units{};
  std::vector<std::uint8_t> skills{};
  std::vector<std::uint64_t> exteriors{};
  bool summary = true;
};

// Turns a spec into a player with the same number as entity id and database id. The build sits in
// the summary, so the ship is given twice: once on the player itself and once in the summary's
// ship config.
krev_battle_world::SharedPlayer player(const PlayerSpec& spec) {
  krev_replays::analyzer::PlayerStateData state;
  state.entity_id = krev_core::EntityId(spec.entity);
  state.db_id = spec.entity;
  auto p = std::make_shared<krev_replays::analyzer::ReplayPlayer>(
      std::move(state), std::make_shared<const Ship>(spec.ship), spec.relation);
  // Leaving here gives a player that is in the battle but has no summary, and so no ship config,
  // skills or captain.
  if (!spec.summary) return p;
  report::PlayerBattleSummary summary;
  summary.entity_id = krev_core::EntityId(spec.entity);
  dovuzeruro::rpc::ShipConfig config;
  config.ship_params_id = krev_core::GameParamId(spec.ship);
  config.units = spec.units;
  config.exteriors = spec.exteriors;
  // Skills are kept per ship class. They go into the Cruiser slot because the ships in the test
  // data are cruisers; in another slot they would not count for these ships.
  summary.vehicle_state.props.ship_config = config;
  summary.vehicle_state.props
      .learned_skills[static_cast<std::size_t>(krev_replays::analyzer::SkillShipClass::Cruiser)] = spec.skills;
  // A captain is set only together with skills. Its own crew data is empty, so the skill names
  // must be found through the id kCaptain in the provider's data.
  if (!spec.skills.empty()) {
    auto captain = std::make_shared<const gp::Param>(param(kCaptain, "PCW001", "Captain", gp::Crew{}));
    summary.captain = krev_battle_world::Captain{captain};
  }
  p->set_summary(summary);
  return p;
}

// Makes a report with the players in the order of the specs. `self_player` points to the same
// object as the list entry; if no spec has relation 0 it stays unset. The outcome is set by
// default, because a survivor's fate is known only with one.
report::BattleReport battle(std::vector<PlayerSpec> specs) {
  report::BattleReport r;
  for (const PlayerSpec& spec : specs) {
    r.players.push_back(player(spec));
    if (spec.relation == 0) r.self_player = r.players.back();
  }
  r.outcome = report::BattleOutcome::Victory;
  return r;
}

// Our player with both modules installed, which settles battery and hull without falling back to a
// single candidate.
const PlayerSpec kUs{1, kOurShip, 0, {kOurShip + 1, kOurShip + 2}};

// Nine players, eight of them not us, and each of the eight must land in exactly one count: 3
// targets, 2 unresolved builds, 1 unresolved hull, 1 without burn nodes and 1 without a model.
TEST(FireChanceInput, ResolvesOurBatteriesAndOneTargetPerOtherPlayer) {
  const auto data = provider();
  auto r = battle({
      kUs,
      {10, kTargetShip, 2, {kTargetShip + 2}, {1, 2}, {kFlag}},  // merged middle section, factor 0.5, died
      {11, kTargetShip, 2, {kTargetShip + 2}, {1}},              // separate, survived
      {12, kTargetShip, 2, {kTargetShip + 2}, {3, 2}},           // a skill the captain lacks: unknown
      {13, kNoBurnShip, 2, {}},
      {14, kNoModelShip, 2, {}},
      {15, kTwoHullShip, 2, {}},                // no hull installed, two to choose from
      {16, 9999, 2, {}},                        // a ship the game data does not know
      {17, kTargetShip, 2, {}, {}, {}, false},  // no summary: no build
  });
  // Only entity 10 has a death clock, which alone makes it a death; the others count as survivors
  // because the battle has an outcome.
  r.death_clocks[krev_core::EntityId(10)] = 321.5F;
  const auto input = fc::build_fire_chance_input(r, *data);
  ASSERT_TRUE(input) << input.error().to_string();

  // Gathered from guns with {HE_SHELL, AP_SHELL} and {HE_SHELL}: each name once, in order of first
  // appearance.
  EXPECT_EQ(input->main_battery_ammo, (std::vector<std::string>{"HE_SHELL", "AP_SHELL"}));
  EXPECT_EQ(input->secondary_ammo, std::vector<std::string>{"SEC_SHELL"});
  EXPECT_EQ(input->attacker_entity, krev_core::EntityId(1));
  EXPECT_EQ(input->targets_added, 3U);
  // Entity 16, whose ship is not in the data, and entity 17, which has no summary.
  EXPECT_EQ(input->builds_unresolved, 2U);
  EXPECT_EQ(input->hulls_unresolved, 1U);
  EXPECT_EQ(input->hulls_without_burn_nodes, 1U);
  EXPECT_EQ(input->hulls_without_model, 1U);
  EXPECT_EQ(input->fates_unknown, 0U);
  // Entity 12. A target with an unknown split is still added, so this count overlaps with
  // `targets_added` and is not one more reason for leaving a player out.
  EXPECT_EQ(input->splits_unknown, 1U);

  ASSERT_EQ(input->targets.size(), 3U);
  const fc::FireTarget& died = input->targets.at(krev_core::EntityId(10));
  // Targets are grouped by the ship's index, while the label shown is its name.
  EXPECT_EQ(died.grouping_name, "PT001");
  EXPECT_EQ(died.label, "Target Ship");
  EXPECT_EQ(died.hull_model_path, "t.model");
  // One coefficient per burn node, in the hull's order; the 0.5 must stay first because the
  // sections of the geometry are matched by position.
  EXPECT_EQ(died.section_coefficients, (std::vector<float>{0.5F, 1.0F, 1.0F}));
  EXPECT_EQ(died.fate, fc::TargetFate::Died);
  EXPECT_EQ(died.death_time, 321.5F);
  EXPECT_EQ(died.middle_split, fc::MiddleSplit::Merged);
  EXPECT_FLOAT_EQ(died.chance_factor, 0.5F);
  const fc::FireTarget& survived = input->targets.at(krev_core::EntityId(11));
  EXPECT_EQ(survived.fate, fc::TargetFate::Survived);
  EXPECT_EQ(survived.middle_split, fc::MiddleSplit::Separate);
  EXPECT_EQ(survived.chance_factor, 1.0F);
  EXPECT_EQ(input->targets.at(krev_core::EntityId(12)).middle_split, fc::MiddleSplit::Unknown);

  // Without an outcome a survivor's fate is unknown.
  r.outcome.reset();
  const auto unknown = fc::build_fire_chance_input(r, *data);
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->targets.at(krev_core::EntityId(11)).fate, fc::TargetFate::Unknown);
  // Entities 11 and 12. Entity 10 keeps its known fate, since its death clock does not depend on
  // the outcome.
  EXPECT_EQ(unknown->fates_unknown, 2U);
}

// Unlike another player, who is merely counted when left out, our own player must resolve, or
// there is no input at all. Each case puts only us into the battle, so the error can come from
// nowhere else.
TEST(FireChanceInput, SaysWhyOurBuildDoesNotResolve) {
  const auto data = provider();
  struct Case {
    const char* name;
    PlayerSpec us;
    std::string text;
  };
  // The third ship has one artillery entry and two hulls, so the battery resolves and the text
  // names the hull. It also shows that the message uses the ship's name, not its index.
  const std::vector<Case> cases = {
      {"no vehicle entity",
       {1, kOurShip, 0, {}, {}, {}, false},
       "the recording player has no vehicle entity, so there is nothing to attribute hits to"},
      {"an unknown ship", {1, 9999, 0, {}}, "the recording player's build did not resolve from GameParams"},
      {"two hulls to choose from",
       {1, kTwoHullShip, 0, {}},
       "Two Hulls has no equipped _Hull module and more than one to choose from"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto input = fc::build_fire_chance_input(battle({c.us}), *data);
    ASSERT_FALSE(input);
    EXPECT_EQ(input.error().to_string(), c.text);
  }
}

TEST(FireChanceInput, ErrorTexts) {
  using E = fc::FireChanceInputError;
  // An error is filled from the left: kind, ship, kind of upgrade, then the module. The kinds that
  // concern the whole ship leave the later fields out.
  const std::vector<std::pair<E, std::string>> cases = {
      {E{Kind::NotAVehicle, "S"}, "S is not a vehicle in this build's GameParams"},
      {E{Kind::NoComponents, "S"}, "S carries no extracted TTX components, so no battery resolves"},
      {E{Kind::NoUpgrade, "S", UpgradeKind::Artillery},
       "S has no _Artillery upgrade at all, so it carries no main battery"},
      {E{Kind::AmbiguousModule, "S", UpgradeKind::Hull},
       "S has no equipped _Hull module and more than one to choose from"},
      {E{Kind::NoComponentEntry, "S", UpgradeKind::Hull, "H"}, "S: _Hull upgrade H has no TTX component entry"},
      {E{Kind::EmptyAmmoList, "S", UpgradeKind::Artillery, "A"}, "S: _Artillery upgrade A carries an empty ammoList"},
      {E{Kind::NoSecondaryComponent, "S", UpgradeKind::Hull, "H"},
       "S: hull H names no ATBA component, but S carries secondary ammo elsewhere"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(error.to_string(), text);
}

TEST(FireChanceInput, ChoosesUpgradesAndCollectsAmmunition) {
  const auto artillery = std::make_shared<const gp::Param>(unit(1, "ART", "_ARTILLERY"));
  const auto hull_unit = std::make_shared<const gp::Param>(unit(2, "HULL", "_hull"));
  // The hull comes first, so picking the artillery shows that the choice goes by type and not by
  // position.
  const std::vector<gp::SharedParam> installed = {hull_unit, artillery};
  const std::vector<std::string_view> one = {"ONLY"};
  const std::vector<std::string_view> two = {"A", "B"};
  // An installed module wins over the candidates, even when its name is not among them: the result
  // is "ART", not "A" or "B".
  EXPECT_EQ(fc::select_upgrade(installed, two, UpgradeKind::Artillery).name, "ART");
  EXPECT_EQ(fc::select_upgrade(installed, two, UpgradeKind::Hull).name, "HULL");
  EXPECT_EQ(fc::select_upgrade({}, one, UpgradeKind::Artillery).name, "ONLY");
  // With nothing installed, two candidates give no name but set `several`. That flag separates an
  // ambiguous module from a ship with no such upgrade, where the candidate list is empty and the
  // flag stays false.
  const auto several = fc::select_upgrade({}, two, UpgradeKind::Artillery);
  EXPECT_FALSE(several.name);
  EXPECT_TRUE(several.several);
  EXPECT_FALSE(fc::select_upgrade({}, {}, UpgradeKind::Artillery).several);

  const gp::GunGroup repeated = guns({{"X", "Y"}, {"Y", "Z"}});
  EXPECT_EQ(*fc::collect_ammo_names(&repeated, "S", UpgradeKind::Artillery, "A"),
            (std::vector<std::string>{"X", "Y", "Z"}));
  // A null group stands for a module without a component entry and is an error of its own,
  // distinct from a group whose guns list no ammunition.
  EXPECT_EQ(fc::collect_ammo_names(nullptr, "S", UpgradeKind::Artillery, "A").error().kind, Kind::NoComponentEntry);
  const gp::GunGroup empty = guns({{}});
  EXPECT_EQ(fc::collect_ammo_names(&empty, "S", UpgradeKind::Artillery, "A").error().kind, Kind::EmptyAmmoList);

  gp::Vehicle no_atba = ship("PX", {1}, "x.model");
  no_atba.ttx_components->secondaries.clear();
  // No secondaries on this hull and none listed for the ship is a valid state: an empty list, not
  // an error.
  EXPECT_EQ(*fc::secondary_ammo_names(no_atba, "S", "PX_Hull"), std::vector<std::string>{});
  // Once the ship is known to have secondary ammunition, the same missing entry becomes an error
  // instead of an empty list.
  no_atba.config_data->secondary_battery_ammo.insert("SEC");
  EXPECT_EQ(fc::secondary_ammo_names(no_atba, "S", "PX_Hull").error().kind, Kind::NoSecondaryComponent);
  // Without config data nothing shows that the ship has no secondaries, so the result is the error
  // again and not an empty list.
  no_atba.config_data.reset();
  EXPECT_EQ(fc::secondary_ammo_names(no_atba, "S", "PX_Hull").error().to_string(),
            "S: hull PX_Hull names no ATBA component, but S carries secondary ammo elsewhere");
}

TEST(EffectiveFireChance, RunsTheAnalysisOverTheReportsLists) {
  const auto data = provider();
  auto r = battle({kUs, {10, kTargetShip, 2, {kTargetShip + 2}, {1}}});
  krev_battle_world::ShellHit record;
  record.kill.hit_type = dovuzeruro::rpc::HitKind::HIT_ENTITY;
  // The owner is entity 1, our own player, and the victim set below is entity 10, the one target.
  record.kill.owner_id = 1;
  record.kill.pos = {0.0F, 0.0F, 0.0F};
  record.salvo = krev_battle_world::SalvoMatch{kHe, 1, 7, 19.0F, {}};
  record.victim_pose = krev_battle_world::VictimPose{};
  record.clock = 20.0F;
  record.victim_id = krev_core::EntityId(10);
  r.hits = {record};
  // The target is present from 0 to 100, which covers the hit at clock 20.
  r.presence.intervals[krev_core::EntityId(10)] = {{0.0F, 100.0F}};

  std::vector<std::string> asked;
  // Stands in for the geometry lookup. It returns three positions per hull, matching the three
  // coefficients of the target, and notes each hull it was asked for.
  const auto resolver = [&](std::span<const fc::FireSectionRequest> requests) {
    fc::FireSectionMap map;
    for (const auto& request : requests) {
      asked.emplace_back(request.hull);
      map.emplace(std::string(request.hull), std::vector<float>{-15.0F, 0.0F, 15.0F});
    }
    return map;
  };
  qh_test::LogCapture log({"krev_replay_insights::fire_chance::sections"});
  const auto analysis = fc::effective_fire_chance_with(r, *data, resolver);
  ASSERT_TRUE(analysis.has_value());
  EXPECT_EQ(log.messages(),
            std::vector<std::string>{"computed effective fire chance eligible_hits=0 set_fire_ribbons=0 fires=0 "
                                     "unattributed_fires=0 unattributed_reasons={}"});
  // Only the target's hull is requested; our own model path is not, since fires are counted on
  // targets.
  EXPECT_EQ(asked, std::vector<std::string>{"t.model"});
  // The hit stays in the total although it is excluded, so the exclusions explain hits and do not
  // reduce their number.
  EXPECT_EQ(analysis->hits, 1U);
  // The world records no shell hit type, so the hit cannot be shown to roll.
  EXPECT_EQ(analysis->exclusions.at(static_cast<std::uint8_t>(fc::FireExclusion::HitTypeDoesNotRoll)), 1U);

  // No other player: no targets, so no geometry and no result.
  EXPECT_FALSE(fc::effective_fire_chance_with(battle({kUs}), *data, resolver).has_value());
  // An input that does not resolve gives no result either, and says why.
  qh_test::LogCapture unresolved({"krev_replay_insights::fire_chance::sections"});
  EXPECT_FALSE(fc::effective_fire_chance_with(battle({{1, 9999, 0, {}}}), *data, resolver).has_value());
  EXPECT_EQ(unresolved.messages(), std::vector<std::string>{"fire chance input did not resolve error=the recording "
                                                            "player's build did not resolve from GameParams"});
}

}  // namespace
