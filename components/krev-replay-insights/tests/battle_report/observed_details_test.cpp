// What a result row shows from the replay itself: captain skill numbers, consumable uses against the
// build's slots, survival, the recording player's statistics, identity and the connection report.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "../player_build/build_fixture.hpp"
#include "../player_build/roster_player.hpp"
#include "dovuzeruro/pickle/value.hpp"
#include "krev_replay_insights/battle_report/result_row.hpp"
#include "qh_test_log/capture.hpp"

namespace {

namespace br = krev_replay_insights::battle_report;
using namespace build_test;
using krev_battle_world::report::DeathRecord;
using krev_battle_world::report::PlayerBattleSummary;
using krev_replays::analyzer::ConnectionChange;
using krev_replays::analyzer::ConnectionChangeKind;
using krev_replays::analyzer::PlayerStateData;
using krev_replays::analyzer::SkillShipClass;
using dovuzeruro::rpc::ConsumableType;

constexpr std::uint64_t kSkilledCaptain = 520;  // skills 1 to 4 at destroyer tiers 1, 1, 2, 4
constexpr std::uint64_t kDestroyer = 120;
constexpr krev_core::EntityId kVehicle{77};

// Builds the fixture's game data plus a test destroyer and a captain with four skills. The
// destroyer gets no translation, which is what makes its name fall back to its id in the survival
// test.
std::shared_ptr<gp::GameMetadataProvider> provider() {
  std::vector<gp::Param> extra;
  gp::Vehicle destroyer;
  destroyer.group = "demoWithoutStats";
  destroyer.level = 9;
  extra.push_back(param(kDestroyer, "SHIPD09", "Ship D9", destroyer, gp::Species::Destroyer));
  gp::Crew crew;
  std::vector<gp::CrewSkill> skills;
  const std::uint8_t tiers[] = {1, 1, 2, 4};
  for (std::uint32_t i = 0; i < 4; ++i) {
    gp::CrewSkill skill;
    skill.internal_name = "Skill" + std::to_string(i + 1);
    skill.skill_type = i + 1;
    // The skills differ only in the fifth tier, the one expected for destroyers. The threes
    // elsewhere would change the expected sums if the wrong position were read.
    skill.tier = {3, 3, 3, 3, tiers[i], 3};
    skills.push_back(skill);
  }
  crew.skills = std::make_shared<const std::vector<gp::CrewSkill>>(std::move(skills));
  extra.push_back(param(kSkilledCaptain, "PCW020", "PCW020_Captain", crew));
  auto p = build_provider(std::move(extra));
  // Only PCY001 is translated, so the damage control slot shows how a consumable without texts is
  // reported.
  p->set_translations(dovuzeruro::gettext::MessageCatalog::from_map({
      {"IDS_DOCK_CONSUME_TITLE_PCY001", "Repair Party"},
      {"IDS_DOCK_CONSUME_DESCRIPTION_PCY001", "Restores HP"},
  }));
  return p;
}

PlayerBattleSummary summary_with_captain(const gp::GameMetadataProvider& data, std::vector<std::uint8_t> learned) {
  PlayerBattleSummary s;
  s.captain = krev_battle_world::Captain{data.game_param_by_id(GameParamId{kSkilledCaptain}).value()};
  // The learned list is stored for both classes, so the zeros expected for an auxiliary ship
  // cannot come from a missing list.
  s.vehicle_state.props.learned_skills[static_cast<std::size_t>(SkillShipClass::Destroyer)] = learned;
  s.vehicle_state.props.learned_skills[static_cast<std::size_t>(SkillShipClass::Auxiliary)] = learned;
  return s;
}

// Returns a reference to one static object that the next call overwrites. Finish with one ship
// before asking for another, or the earlier reference will show the new id and species.
const gp::Param& ship_of(const gp::GameMetadataProvider& data, std::uint64_t id, gp::Species species) {
  static gp::Param copy;
  copy = **data.game_param_by_id(GameParamId{id});
  copy.species = gp::ParamSpecies{species};
  return copy;
}

// Builds a row from an empty report unless the test supplies one.
br::PlayerResultRow row_of(const std::shared_ptr<krev_replays::analyzer::ReplayPlayer>& player,
                           const gp::GameMetadataProvider& data, const br::BattleReport& report = {}) {
  return br::player_result_row(*player, report, data, nullptr);
}

TEST(ObservedDetails, CaptainSkillNumbersFollowTheShipClass) {
  const auto data = provider();
  struct Case {
    gp::Species species;
    std::vector<std::uint8_t> learned;
    std::array<std::uint64_t, 4> expected;  // skills, points, highest tier, tier-1 skills
  };
  // With skills 1 to 4 learned, the tiers 1, 1, 2 and 4 add up to 8 points, the highest is 4, and
  // two skills are of tier 1. The unknown skill 99 adds to none of the four numbers, not even the
  // skill count.
  const Case cases[] = {
      {gp::Species::Destroyer, {1, 2, 3, 4, 99}, {4, 8, 4, 2}},  // 99: not in the captain's table
      {gp::Species::Destroyer, {}, {0, 0, 0, 0}},
      {gp::Species::Auxiliary, {1, 2, 3, 4}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const auto row = row_of(roster_test::roster_player(ship_of(*data, kDestroyer, c.species),
                                                       summary_with_captain(*data, c.learned)),
                            *data);
    EXPECT_EQ((std::array{row.num_skills, row.skill_points_allocated, row.highest_tier_skill, row.num_tier_1_skills}),
              c.expected);
  }
  // A captain whose parameter is not a crew counts nothing.
  PlayerBattleSummary odd = summary_with_captain(*data, {1, 2});
  // A signal parameter stands in for the captain while the learned skills stay filled, so the zero
  // must come from the parameter's type.
  odd.captain->param = *data->game_param_by_id(GameParamId{kSignal});
  EXPECT_EQ(row_of(roster_test::roster_player(ship_of(*data, kDestroyer, gp::Species::Destroyer), odd), *data)
                .num_skills,
            0U);
}

TEST(ObservedDetails, ShipDamageKillsAndSurvival) {
  const auto data = provider();
  const auto& destroyer = ship_of(*data, kDestroyer, gp::Species::Destroyer);
  // Without a battle summary survival is unknown, yet tier, test ship status and name still come
  // from the ship's parameter.
  const auto unknown = row_of(roster_test::roster_player(destroyer, std::nullopt), *data);
  EXPECT_EQ(unknown.survival, br::ShipSurvival::Unknown);
  EXPECT_EQ(unknown.ship_tier, 9U);
  EXPECT_TRUE(unknown.is_test_ship);
  EXPECT_EQ(unknown.ship_name, std::to_string(kDestroyer));  // no translated name

  struct Case {
    double damage;
    std::uint64_t observed;
  };
  // Fractions round up, so 1234.2 becomes 1235. Negative and NaN damage become 0, and 1e30 is held
  // at the largest 64-bit value instead of overflowing.
  for (const Case& c : {Case{1234.2, 1235}, Case{-5, 0}, Case{std::nan(""), 0}, Case{1e30, UINT64_MAX}}) {
    PlayerBattleSummary s;
    s.damage = c.damage;
    // Empty records are enough here, because kills are simply counted.
    s.kills = {DeathRecord{}, DeathRecord{}};
    const auto row = row_of(roster_test::roster_player(destroyer, s), *data);
    EXPECT_EQ(row.observed_damage, c.observed) << c.damage;
    EXPECT_EQ(row.observed_kills, 2U);
    EXPECT_EQ(row.survival, br::ShipSurvival::Survived);
    EXPECT_EQ(row.death_time_secs, std::nullopt);
  }
  PlayerBattleSummary dead;
  // The time is given as seconds and nanoseconds; 93.7 seconds is reported as 93, with the
  // fraction dropped.
  dead.death = DeathRecord{dovuzeruro::rpc::DeathReason::NONE, {93, 700000000}, {}};
  const auto row = row_of(roster_test::roster_player(destroyer, dead), *data);
  EXPECT_EQ(row.survival, br::ShipSurvival::Destroyed);
  EXPECT_EQ(row.death_time_secs, 93U);
}

// A destroyed ship lived from the battle's start to its death, a survivor the whole battle; the death time's
// fixed 30 s offset stands in only when the replay has no start clock.
TEST(ObservedDetails, TimeLivedCountsFromTheBattleStart) {
  const auto data = provider();
  const auto& destroyer = ship_of(*data, kDestroyer, gp::Species::Destroyer);
  struct Case {
    const char* name;
    bool summary;
    std::optional<float> death_clock, start_clock, played;
    std::optional<std::uint64_t> expected;
  };
  // With a start clock the result is the difference of the clocks, cut to whole seconds: 95.7 - 10
  // = 85.7 gives 85. A death before the start gives 0 rather than a negative or wrapped number.
  // Survivors get the played duration, so 31.5 gives 31, and nothing at all when that is unknown.
  const Case cases[] = {
      {"died 30 s into a battle started at 0", true, 30.0F, 0.0F, 31.5F, 30},
      {"died at 95.7 after a start at 10", true, 95.7F, 10.0F, 600.0F, 85},
      {"a death clock before the start", true, 5.0F, 10.0F, 600.0F, 0},
      {"no start clock: the death time", true, 95.7F, std::nullopt, std::nullopt, 65},
      {"survived a battle of 31.5 s", true, std::nullopt, 0.0F, 31.5F, 31},
      {"survived, no battle length", true, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      // The replay never gave the ship an entity (a latecomer): the battle's deaths and length still tell.
      {"no summary, survived a battle of 31.5 s", false, std::nullopt, 0.0F, 31.5F, 31},
      {"no summary, died at 95.7 after a start at 10", false, 95.7F, 10.0F, 600.0F, 85},
      {"no summary, no battle length", false, std::nullopt, 0.0F, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    br::BattleReport report;
    report.battle_start_clock = c.start_clock;
    report.played_duration = c.played;
    std::optional<PlayerBattleSummary> summary;
    if (c.summary) {
      summary.emplace();
      summary->entity_id = kVehicle;
      // The record says 65 seconds whatever the death clock is. Results of 30, 85 and 0 therefore
      // show that the clocks are preferred, and only the case without a start clock may return 65.
      if (c.death_clock) summary->death = DeathRecord{dovuzeruro::rpc::DeathReason::NONE, {65, 0}, {}};
    }
    // Death clocks are keyed by entity, so the player's state below must carry the same id for the
    // row to find its own.
    if (c.death_clock) report.death_clocks[kVehicle] = *c.death_clock;
    PlayerStateData state;
    state.entity_id = kVehicle;
    const auto row = row_of(roster_test::roster_player(destroyer, summary, state), *data, report);
    EXPECT_EQ(row.time_lived_secs, c.expected) << c.name;
    if (!c.summary) {
      // Without a summary, a death clock proves destruction and a known battle length proves
      // survival; with neither, the outcome stays unknown. The optional is tested for having a
      // value, so an expected time of 0 would still count as known.
      const auto survival = c.death_clock ? br::ShipSurvival::Destroyed
                            : c.expected  ? br::ShipSurvival::Survived
                                          : br::ShipSurvival::Unknown;
      EXPECT_EQ(row.survival, survival) << c.name;
    }
  }
}

TEST(ObservedDetails, ActivationsCountAgainstTheFirstSlotWithChargesLeft) {
  const auto data = provider();
  PlayerBattleSummary s;
  dovuzeruro::rpc::ShipConfig config;
  config.ship_params_id = krev_core::GameParamId(kShip);
  // Repair party (2 charges), damage control (3 charges by the ship's table), repair party again.
  config.abilities = {kRepair, kDamageControl, kRepair};
  s.vehicle_state.props.ship_config = config;
  PlayerStateData state;
  state.entity_id = kVehicle;
  br::BattleReport report;
  auto& uses = report.consumable_activations[kVehicle];
  // The first two regenCrew uses fill slot 0 and the last one spills into slot 2, while crashCrew
  // goes to slot 1. The rls and unknown kinds fit no slot of this build and are left out of the
  // counts.
  for (const auto& kind : {ConsumableType(ConsumableType::regenCrew), ConsumableType(ConsumableType::crashCrew),
                           ConsumableType(ConsumableType::regenCrew), ConsumableType(ConsumableType::rls),
                           ConsumableType::other("unknownKind"), ConsumableType(ConsumableType::regenCrew)}) {
    uses.push_back(krev_battle_world::ConsumableActivation{kind, {}, 0, 0});
  }
  // A second ship gets the same uses; if activations were not looked up by entity, the counts
  // below would come out too high.
  report.consumable_activations[krev_core::EntityId{78}] = uses;  // another ship's
  const auto row = br::player_result_row(
      *roster_test::roster_player(**data->game_param_by_id(GameParamId{kShip}), s, state), report, *data, nullptr);
  ASSERT_EQ(row.consumables.size(), 3U);
  // The last two numbers are the slot's charges and its uses.
  EXPECT_EQ(row.consumables[0], (br::ConsumableUsage{"Repair Party", "Restores HP", "PCY001", 2, 2}));
  // With no translation the name falls back to the consumable's kind and the description stays
  // empty.
  EXPECT_EQ(row.consumables[1], (br::ConsumableUsage{"crashCrew", "", "PCY002", 3, 1}));
  EXPECT_EQ(row.consumables[2].uses, 1U);
  EXPECT_TRUE(row.has_repair_party);
  // The total covers both repair party slots: 2 + 1 = 3.
  EXPECT_EQ(row.repair_party_uses, 3U);

  // Without a battle summary there is no build.
  const auto none = br::player_result_row(
      *roster_test::roster_player(**data->game_param_by_id(GameParamId{kShip}), std::nullopt, state), report, *data,
      nullptr);
  EXPECT_TRUE(none.consumables.empty());
  EXPECT_FALSE(none.has_repair_party);
}

TEST(ObservedDetails, RecordingPlayerStatistics) {
  const auto data = provider();
  br::BattleReport report;
  using Category = dovuzeruro::rpc::DamageStatCategory;
  const auto entry = [](Category category, double amount) {
    krev_replays::analyzer::DamageStatEntry e;
    e.category = std::move(category);
    e.amount = amount;
    return e;
  };
  // The two AGRO amounts are added before the fraction goes: 1000.9 + 500.5 = 1501.4 gives 1501,
  // whereas cutting each one first would give 1500. The ENEMY entry and the unknown category must
  // not leak into that sum.
  report.damage_stats = {entry(Category::AGRO, 1000.9), entry(Category::AGRO, 500.5), entry(Category::SPOT, 0),
                         entry(Category::ENEMY, 9000), entry(Category::other("NEW"), 7)};
  const auto& ship = ship_of(*data, kDestroyer, gp::Species::Destroyer);
  const auto self = br::player_result_row(*roster_test::roster_player(ship, std::nullopt, {}, 0), report, *data,
                                          nullptr);
  EXPECT_EQ(self.observed_potential_damage, 1501U);
  // A spotting total of zero is reported as no value, not as 0.
  EXPECT_EQ(self.observed_spotting_damage, std::nullopt);
  // Relation 0 marks the recording player and 1 an ally. The statistics belong to the recording
  // player, so the same report gives an ally none.
  const auto ally = br::player_result_row(*roster_test::roster_player(ship, std::nullopt, {}, 1), report, *data,
                                          nullptr);
  EXPECT_EQ(ally.observed_potential_damage, std::nullopt);
}

TEST(ObservedDetails, ClanColourDivisionAndIdentity) {
  const auto data = provider();
  const auto& ship = ship_of(*data, kDestroyer, gp::Species::Destroyer);
  br::BattleReport report;
  // The division letter is found by entity id, while the division's number comes from the player's
  // own properties.
  report.divisions[kVehicle] = U'B';
  const auto int_value = [](std::int64_t v) { return std::make_shared<const dovuzeruro::pickle::Value>(v); };

  struct Case {
    std::string clan;
    dovuzeruro::pickle::ValuePtr color;
    std::uint32_t relation;
    std::uint32_t expected;
    bool warns;
  };
  // An integer colour keeps its low 24 bits: 0x12345678 becomes 0x345678 and -1 becomes 0xFFFFFF.
  // A missing colour, or one that is not an integer such as 1.5, falls back to a colour chosen by
  // relation and logs a warning. A player without a clan gets 0 and no warning.
  const Case cases[] = {
      {"", nullptr, 1, 0, false},
      {"CLAN", int_value(0x12345678), 1, 0x345678, false},
      {"CLAN", int_value(-1), 2, 0xFFFFFF, false},
      {"CLAN", nullptr, 1, 0x90EE90, true},
      {"CLAN", nullptr, 0, 0xFFFFFF, true},
      {"CLAN", std::make_shared<const dovuzeruro::pickle::Value>(1.5), 2, 0xFF8080, true},
  };
  for (const Case& c : cases) {
    PlayerStateData state;
    state.username = "Sailor";
    state.clan = c.clan;
    state.entity_id = kVehicle;
    // The value lies just above 32 bits, and the row is expected to keep its low half, which is 1.
    state.team_id = 0x100000001;
    state.human_properties = krev_replays::analyzer::HumanProperties{1, 5, true, true};
    if (c.color) state.raw_with_names["clanColor"] = c.color;
    // The capture is created anew for each case and before the row is built, so it holds that
    // case's messages only.
    qh_test::LogCapture log({"krev_replay_insights::battle_report"});
    const auto row = br::player_result_row(*roster_test::roster_player(ship, std::nullopt, state, c.relation),
                                           report, *data, nullptr);
    EXPECT_EQ(row.clan_color, c.expected) << c.clan << " relation " << c.relation;
    EXPECT_EQ(log.messages(), c.warns ? std::vector<std::string>{"player 'Sailor' has no clanColor; using team color"}
                                      : std::vector<std::string>{});
    EXPECT_EQ(row.team_id, 1U);
    EXPECT_EQ(row.division_id, 5U);
    EXPECT_EQ(row.division_label, "(B)");
    EXPECT_EQ(row.is_self, c.relation == 0);
  }

  PlayerStateData solo;
  // A division id of 0 means no division, so both id and label must be absent rather than 0 or an
  // empty label.
  solo.human_properties = krev_replays::analyzer::HumanProperties{1, 0, true, true};
  const auto row = row_of(roster_test::roster_player(ship, std::nullopt, solo), *data);
  EXPECT_EQ(row.division_id, std::nullopt);
  EXPECT_EQ(row.division_label, std::nullopt);
  EXPECT_EQ(row.captain_skills, std::nullopt);  // no battle summary
}

TEST(ObservedDetails, ConnectionReport) {
  const auto data = provider();
  const auto& ship = ship_of(*data, kDestroyer, gp::Species::Destroyer);
  const auto change = [](std::uint64_t secs, std::uint32_t nanos, ConnectionChangeKind kind, bool death) {
    return ConnectionChange{{secs, nanos}, kind, death};
  };
  using Kind = ConnectionChangeKind;
  struct Case {
    std::vector<ConnectionChange> changes;
    bool summary;
    br::ConnectionReport expected;
  };
  // With no changes at all, the summary decides between a player who never connected and one who
  // never dropped out. Once there is a real disconnection, the first connection is not listed but
  // later reconnections are. Times print as minutes and seconds with the fraction cut: 65 gives
  // 1:05, 130 gives 2:10 and 125.9 gives 2:05.
  const Case cases[] = {
      {{}, false, br::NeverConnected{}},
      {{}, true, br::NoDisconnect{}},
      {{change(0, 0, Kind::Connected, false), change(65, 0, Kind::Disconnected, false),
        change(130, 0, Kind::Connected, false)},
       false,
       br::Disconnected{{"disconnected @ 1:05", "connected @ 2:10"}}},
      {{change(0, 0, Kind::Connected, false), change(125, 900000000, Kind::Disconnected, false)},
       true,
       br::Disconnected{{"disconnected @ 2:05"}}},
      // A disconnection that comes with the ship's death only.
      {{change(0, 0, Kind::Connected, false), change(300, 0, Kind::Disconnected, true)}, true, br::NoDisconnect{}},
  };
  for (const Case& c : cases) {
    auto player = roster_test::roster_player(ship, c.summary ? std::optional(PlayerBattleSummary{}) : std::nullopt);
    // The player keeps its own list of changes, so the case's list is written in through the
    // callback before the row is built.
    player->update_connection_changes([&](std::vector<ConnectionChange>& list) { list = c.changes; });
    EXPECT_EQ(row_of(player, *data).connection, c.expected);
  }
}

}  // namespace
