// The match state: arena id, battle end and results, the battle logic's properties, and connections.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bw_test/digest.hpp"
#include "bw_test/events.hpp"
#include "bw_test/fixtures.hpp"
#include "dovuzeruro/pickle/value.hpp"
#include "krev_battle_world/ingest/index.hpp"
#include "krev_battle_world/ingest/match_state.hpp"

namespace krev_battle_world {
namespace {

using namespace bw_test;
namespace events = krev_replays::analyzer::events;
namespace pk = dovuzeruro::pickle;
using dovuzeruro::rpc::FinishType;
using krev_replays::analyzer::ConnectionChange;
using krev_replays::analyzer::ConnectionChangeKind;
using krev_replays::analyzer::GameDuration;
using krev_replays::analyzer::RawPlayerState;

// Feeds hand-built payloads with chosen clocks into a TestBattle and checks what ends up in the
// MatchState resource and in the players' connection histories. The winner and the finish reason
// can come from two sources, the battle end event and the battleResult property, so the tests mix
// both and check which value stays and which clock goes with it. The order of the ingests matters,
// because a later packet may replace, keep or clear what an earlier one stored. The RoomStates
// fixture registers its players before any room state arrives, since a state whose id matches no
// player is skipped.
constexpr auto kConnected = ConnectionChangeKind::Connected;
constexpr auto kDisconnected = ConnectionChangeKind::Disconnected;
const MatchWinner kUnknown{MatchWinner::Unknown{}};
// Expected for winner bytes with the top bit set, such as 128 and 255, and for a battleResult
// winner of -1.
const MatchWinner kNoWinner{MatchWinner::NoWinner{}};
// Team 0 is a real team here, so zero must not be read as a missing winner.
MatchWinner team(std::int64_t id) { return MatchWinner{MatchWinner::Team{id}}; }

// The event carries a presence flag beside the winner byte. A missing winner becomes {false, 0},
// which keeps it apart from team 0, sent as {true, 0}.
DecodedPayload battle_end(std::optional<std::uint8_t> winner, std::optional<FinishType> finish = std::nullopt) {
  return DecodedPayload{events::BattleEnd{std::move(finish), winner.has_value(), winner.value_or(0)}};
}

// A missing argument leaves its key out of the dict instead of storing a null, so the tests can
// send a winner without a reason and the other way round.
ArgValue battle_result(std::optional<ArgValue> winner, std::optional<ArgValue> finish) {
  std::vector<std::pair<std::string, ArgValue>> fields;
  if (winner) fields.emplace_back("winnerTeamId", *winner);
  if (finish) fields.emplace_back("finishReason", *finish);
  return arg::dict(std::move(fields));
}

TEST(MatchState, KeepsTheFirstArenaIdAndTheLatestResults) {
  TestBattle t;
  t.ingest(ev::arena_state(111, {}), 1.0F);
  t.ingest(ev::arena_state(222, {}), 2.0F);
  // The second arena state carries 222, but the id is fixed by the first one.
  EXPECT_EQ(t.world.res<MatchState>().arena_id, 111U);

  const auto results = [](std::string text) {
    // The event holds raw bytes, while MatchState is compared as text, so the ingest has to turn
    // the bytes back into the same string.
    return DecodedPayload{events::BattleResults{std::vector<std::uint8_t>(text.begin(), text.end())}};
  };
  t.ingest(results("{\"a\":1}"), 900.0F);
  t.ingest(results("{\"b\":2}"), 901.0F);
  EXPECT_EQ(t.world.res<MatchState>().battle_results, "{\"b\":2}");
}

TEST(MatchState, BattleEndSetsTheEndAndTheWinnerItCarries) {
  struct Case {
    std::optional<std::uint8_t> winner;
    MatchWinner expected;
  };
  // The byte is read as a signed one: 255 is -1 and 128 is -128, both negative and so no winner,
  // while 127 is the highest team. The case without a winner expects team 3, which comes from the
  // property ingested before the battle end.
  for (const Case& c : {Case{255, kNoWinner}, Case{128, kNoWinner}, Case{1, team(1)}, Case{127, team(127)},
                        Case{0, team(0)}, Case{std::nullopt, team(3)}}) {
    TestBattle t;
    // Stores team 3 at clock 600 first. This shows both that an end without a winner keeps the
    // known one, and that an end with a winner replaces it without moving winner_known_clock from
    // 600.
    t.ingest(ev::entity_property(5, "battleResult", battle_result(arg::i8(3), std::nullopt)), 600.0F);
    t.ingest(battle_end(c.winner), 700.0F);
    const auto& match = t.world.res<MatchState>();
    // The cast to int makes a failure print a number, as a std::uint8_t would be streamed as a
    // character.
    EXPECT_EQ(match.winner, c.expected) << int(c.winner.value_or(0));
    EXPECT_TRUE(match.battle_ended);
    EXPECT_EQ(match.battle_end_clock, 700.0F);
    EXPECT_EQ(match.winner_known_clock, 600.0F);
  }

  // A later end moves the end clock; a finish reason replaces the stored one, and its absence keeps it.
  TestBattle t;
  t.ingest(battle_end(1, FinishType::from_str("EXTERMINATION")), 700.0F);
  t.ingest(battle_end(std::nullopt), 705.0F);
  EXPECT_EQ(t.world.res<MatchState>().finish_reason, FinishType::from_str("EXTERMINATION"));
  EXPECT_EQ(t.world.res<MatchState>().battle_end_clock, 705.0F);
  t.ingest(battle_end(std::nullopt, FinishType::from_str("TIMEOUT")), 706.0F);
  EXPECT_EQ(t.world.res<MatchState>().finish_reason, FinishType::from_str("TIMEOUT"));
}

TEST(MatchState, BattleResultTakesUsableWinnersAndNamedFinishReasons) {
  const auto result = [](std::optional<ArgValue> winner, std::optional<ArgValue> finish) {
    return ev::entity_property(5, "battleResult", battle_result(std::move(winner), std::move(finish)));
  };
  {
    TestBattle t;
    // -1 means no winner, but -2 is no usable value, so the winner stays unknown and its clock
    // unset.
    t.ingest(result(arg::i64(-2), std::nullopt), 10.0F);
    // Floats are refused even when they hold a whole number. If 1.0 were accepted, the winner
    // clock below would be 11 and a finish reason would be set.
    t.ingest(result(arg::f32(1.0F), arg::f32(1.0F)), 11.0F);
    // The first usable winner, so 12 becomes the known clock. Finish id 0 names no reason.
    t.ingest(result(arg::i64(1), arg::i64(0)), 12.0F);
    // A bare integer is not a dict, and the null dict on the next line has no fields to read, so
    // both leave team 1 in place.
    t.ingest(ev::entity_property(5, "battleResult", arg::i64(1)), 13.0F);
    t.ingest(ev::entity_property(5, "battleResult", arg::null_dict()), 14.0F);
    const auto& match = t.world.res<MatchState>();
    EXPECT_EQ(match.winner, team(1));
    EXPECT_EQ(match.winner_known_clock, 12.0F);
    EXPECT_FALSE(match.finish_reason.has_value());
  }
  {
    TestBattle t;
    // No winner is a known outcome too: it sets winner_known_clock to 20, and the team that
    // replaces it at 21 does not move that clock.
    t.ingest(result(arg::i8(-1), arg::u8(1)), 20.0F);
    EXPECT_EQ(t.world.res<MatchState>().winner, kNoWinner);
    EXPECT_EQ(t.world.res<MatchState>().finish_reason, FinishType::from_str("EXTERMINATION"));
    t.ingest(result(arg::u8(0), arg::i32(2)), 21.0F);
    EXPECT_EQ(t.world.res<MatchState>().winner, team(0));
    EXPECT_EQ(t.world.res<MatchState>().winner_known_clock, 20.0F);
    // Finish id 2 is named by the constants, but the name is held through FinishType::other
    // instead of being dropped.
    EXPECT_EQ(t.world.res<MatchState>().finish_reason, FinishType::other("SOMETHING_NEW"));
    // A reason the constants do not name clears the stored one; 0 keeps it.
    t.ingest(result(std::nullopt, arg::i64(1)), 22.0F);
    t.ingest(result(std::nullopt, arg::i64(0)), 23.0F);
    EXPECT_EQ(t.world.res<MatchState>().finish_reason, FinishType::from_str("EXTERMINATION"));
    t.ingest(result(std::nullopt, arg::i64(99)), 24.0F);
    EXPECT_FALSE(t.world.res<MatchState>().finish_reason.has_value());
    t.ingest(result(std::nullopt, arg::i64(1)), 25.0F);
    // The value is 4294967297, whose low 32 bits are 1. Cut to 32 bits it would read as
    // EXTERMINATION, so the whole value has to be looked up; this is unlike battleStage, which
    // uses the low half.
    t.ingest(result(std::nullopt, arg::i64(std::int64_t{1} << 32 | 1)), 26.0F);
    EXPECT_FALSE(t.world.res<MatchState>().finish_reason.has_value());
  }
}

TEST(MatchState, PropertiesThatGiveNothingUsableChangeNothing) {
  TestBattle t;
  // Gives the match a winner and a finish reason first, so that wrongly clearing either one would
  // show up in the digest.
  t.ingest(ev::entity_property(5, "battleResult", battle_result(arg::i8(2), arg::i8(1))), 10.0F);
  const auto before = digest(t.world);
  const auto property = [&](std::string name, ArgValue value) {
    // Calls the ingest function directly, so a difference between the two digests can come from
    // nothing but this function.
    ingest_match_property(t.world, events::EntityProperty{EntityId(5), std::move(name), std::move(value)}, 11.0F,
                          t.battle.ingest_context());
  };
  property("battleResult", battle_result(arg::i64(-2), arg::i64(0)));
  property("battleResult", arg::text("x"));
  // As an integer, 10 would be the WAITING stage. The float has to be ignored, as does the double
  // for timeLeft.
  property("battleStage", arg::f32(10.0F));
  property("timeLeft", arg::f64(30.0));
  property("someOtherProperty", arg::i64(10));
  EXPECT_TRUE(changed_parts(before, digest(t.world)).empty());
}

TEST(MatchState, FollowsTheBattleStageAndTimeLeft) {
  TestBattle t;
  const auto stage = [&](ArgValue value, float clock) {
    t.ingest(ev::entity_property(9, "battleStage", value), clock);
  };
  // The reference is taken once and read after each ingest, so it shows the resource as it is at
  // that moment.
  const auto& match = t.world.res<MatchState>();
  // The ids on the wire are mapped through the constants: 11 gives stage 1 and 10 gives stage 0.
  // An id without a mapping, such as 12, gives kUnknownBattleStage instead of keeping the previous
  // stage.
  stage(arg::i32(11), 1.0F);
  EXPECT_EQ(match.battle_stage, 1);
  EXPECT_FALSE(match.waiting_stage_clock.has_value());
  stage(arg::u8(10), 2.0F);
  EXPECT_EQ(match.battle_stage, 0);
  EXPECT_EQ(match.waiting_stage_clock, 2.0F);
  stage(arg::i32(12), 3.0F);
  EXPECT_EQ(match.battle_stage, kUnknownBattleStage);
  // The low 32 bits are the stage id; a later WAITING does not move the start.
  stage(arg::i64((std::int64_t{7} << 32) | 10), 4.0F);
  EXPECT_EQ(match.battle_stage, 0);
  EXPECT_EQ(match.waiting_stage_clock, 2.0F);

  t.ingest(ev::entity_property(9, "timeLeft", arg::u16(1200)), 5.0F);
  EXPECT_EQ(match.time_left, 1200);
  // Negative times are stored as they come, not clamped to zero.
  t.ingest(ev::entity_property(9, "timeLeft", arg::i32(-5)), 6.0F);
  EXPECT_EQ(match.time_left, -5);
}

// Room states reach players through BattlePlayers, which the arena state fills; here they are added directly.
class RoomStates : public ::testing::Test {
 protected:
  struct Owned {
    pk::Value value;
  };
  // The returned pointer shares ownership of the Owned block but points at the value inside it, so
  // the value lives as long as some state still refers to it.
  static pk::ValuePtr value(pk::Value v) {
    auto owned = std::make_shared<Owned>(Owned{v});
    return pk::ValuePtr(owned, &owned->value);
  }
  // Without a connected value the isConnected key is missing altogether, which is how the tests
  // describe a bot's state.
  static RawPlayerState state(std::int64_t id, std::optional<bool> connected) {
    RawPlayerState raw{{"id", value(pk::Value(id))}};
    if (connected) raw.emplace("isConnected", value(pk::Value(*connected)));
    return raw;
  }
  static DecodedPayload room(std::vector<RawPlayerState> states) {
    return DecodedPayload{events::GameRoomStateChanged{std::move(states)}};
  }

  // A bot when avatar is 0.
  SharedPlayer add_player(std::uint32_t ship, std::int64_t id, std::uint32_t avatar) {
    PlayerSpec spec;
    spec.ship_entity = ship;
    spec.player_id = id;
    spec.avatar_id = avatar;
    auto player = std::make_shared<krev_replays::analyzer::ReplayPlayer>(player_state(spec), nullptr, 1);
    // Players are keyed by ship entity, while room states name them by player id, so the two
    // numbers differ in these tests to keep a mix-up visible.
    t.world.res_mut<BattlePlayers>().emplace(EntityId(spec.ship_entity), player);
    return player;
  }

  // GoogleTest builds a new fixture for each test, so no player or clock carries over.
  TestBattle t;
};

TEST_F(RoomStates, RecordConnectionChangesOnly) {
  const auto human = add_player(500, 101, 7);
  const auto bot = add_player(501, 102, 0);
  // Five states for player 101 lead to three entries: the repeats at 20.5 and 40 carry the same
  // flag as before and are dropped.
  t.ingest(room({state(101, true), state(102, std::nullopt)}), 10.0F);
  t.ingest(room({state(101, true)}), 20.5F);
  t.ingest(room({state(101, false)}), 30.25F);
  t.ingest(room({state(101, false)}), 40.0F);
  t.ingest(room({state(101, true)}), 50.0F);
  // Clocks are split into seconds and nanoseconds: 30.25 becomes {30, 250'000'000}. The last field
  // tells whether the ship's death was known at the time of the change.
  EXPECT_EQ(human->connection_change_info(), (std::vector<ConnectionChange>{{{10, 0}, kConnected, false},
                                                                            {{30, 250'000'000}, kDisconnected, false},
                                                                            {{50, 0}, kConnected, false}}));
  EXPECT_TRUE(human->end_state()->human_properties->is_connected);
  // A bot has no connection flag and counts as connected.
  EXPECT_EQ(bot->connection_change_info(), (std::vector<ConnectionChange>{{{10, 0}, kConnected, false}}));

  // A first state that is not connected records nothing.
  const auto late = add_player(502, 103, 8);
  t.ingest(room({state(103, false)}), 60.0F);
  EXPECT_TRUE(late->connection_change_info().empty());
  EXPECT_FALSE(late->end_state()->human_properties->is_connected);
}

TEST_F(RoomStates, MarkTheDeathOfTheShipWhenItIsKnown) {
  const auto dead = add_player(500, 101, 7);
  const auto unindexed = add_player(501, 102, 8);
  // Only ship 500 gets a world entity, and it must exist before the death arrives for the death to
  // be found later.
  entity_for_game_id(t.world, EntityId(500));
  t.ingest(ev::vehicle_death(500, 600), 100.0F);
  t.ingest(ev::vehicle_death(501, 600), 101.0F);
  t.ingest(room({state(101, true), state(102, true)}), 110.0F);
  EXPECT_TRUE(dead->connection_change_info().at(0).had_death_event);
  // Ship 501 died but never got a world entity, so its death is not known here.
  EXPECT_FALSE(unindexed->connection_change_info().at(0).had_death_event);
}

TEST_F(RoomStates, SkipStatesWithoutAUsableIdAndGoOn) {
  const auto player = add_player(500, 101, 7);
  const auto before = digest(t.world);
  // Read loosely, the text and the float would both match player 101, so an empty history proves
  // that ids are not converted.
  RawPlayerState text_id{{"id", value(pk::Value(std::string_view("101")))}, {"isConnected", value(pk::Value(true))}};
  RawPlayerState float_id{{"id", value(pk::Value(101.0))}, {"isConnected", value(pk::Value(true))}};
  RawPlayerState no_id{{"isConnected", value(pk::Value(true))}};
  t.ingest(room({{}, no_id, text_id, float_id, state(999, true)}), 5.0F);
  EXPECT_TRUE(changed_parts(before, digest(t.world)).empty());
  EXPECT_TRUE(player->connection_change_info().empty());

  // The bad state stands first in the list, so the good one is reached only if a skipped state
  // does not end the loop.
  t.ingest(room({text_id, state(101, true)}), 6.0F);
  EXPECT_EQ(player->connection_change_info().size(), 1U);
}

TEST_F(RoomStates, TakeClocksThatAreNoDurationsAsTheNearestOne) {
  const float inf = std::numeric_limits<float>::infinity();
  const GameDuration longest{std::numeric_limits<std::uint64_t>::max(), 999'999'999};
  const auto player = add_player(500, 101, 7);
  // Negative and NaN clocks become zero and infinity becomes the longest duration. The third
  // change is recorded although its time is earlier than the second, as the connected flag decides
  // and not the clock.
  t.ingest(room({state(101, true)}), -3.0F);
  t.ingest(room({state(101, false)}), inf);
  t.ingest(room({state(101, true)}), std::nanf(""));
  EXPECT_EQ(player->connection_change_info(),
            (std::vector<ConnectionChange>{
                {{0, 0}, kConnected, false}, {longest, kDisconnected, false}, {{0, 0}, kConnected, false}}));
}

}  // namespace
}  // namespace krev_battle_world
