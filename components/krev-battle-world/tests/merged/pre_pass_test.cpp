/*
 * Checks the steps taken before several replays of one battle are merged. The refusal checks
 * compare versions and arena ids, the probe and the track collector watch decoded packets one at a
 * time, and the merge functions join what the replays know into one table. Most tests build
 * packets and tables by hand and compare against literal results, while the scan tests read a
 * recorded sample. The order of the replays carries meaning: index 0 is the primary, and where two
 * replays hold the same fact or sample, the earlier one supplies it.
 */
#include "krev_battle_world/merged/pre_pass.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "qh_test_log/capture.hpp"
#include "sample_replays.hpp"

namespace krev_battle_world::merged {
namespace {

namespace rpc = dovuzeruro::rpc;
using namespace merged_test;
namespace events = krev_replays::analyzer::events;
using krev_replays::analyzer::DecodedPacket;
using krev_replays::analyzer::MinimapVision;
using krev_replays::analyzer::PlayerStateData;
using rpc::ArgValue;

// Fills in only the clock and the payload. The rest of the packet keeps its defaults, so a visitor
// fed through this helper is tested on those two alone.
template <class Event>
DecodedPacket packet(float clock, Event event) {
  DecodedPacket p;
  p.clock = clock;
  p.payload.value = std::move(event);
  return p;
}

// Callers spell out the C++ type, as in std::uint8_t{11} or 10.0f, because the stored type is part
// of what the probe and arena id tests vary.
ArgValue arg(ArgValue::Storage value) { return ArgValue{std::move(value)}; }

PlayerStateData player(std::string name, std::int64_t team) {
  PlayerStateData state;
  state.username = std::move(name);
  state.team_id = team;
  return state;
}

TEST(MergeError, PrintsItsTexts) {
  EXPECT_EQ(MergeError(MergeError::VersionMismatch{"0,12,3,0", "0,12,3,1", "Bob", 1}).to_string(),
            "merge replay version mismatch (primary=0,12,3,0, merge #1=0,12,3,1, player=Bob)");
  EXPECT_EQ(merge_mismatch_message(MergeError::ArenaIdMismatch{111, 222, 1}),
            "arena ID mismatch: replays are not from the same match (primary=111, merge #1=222)");
  // The largest 64-bit value shows that ids are printed unsigned; read as signed it would come out
  // as -1.
  EXPECT_EQ(merge_mismatch_message(MergeError::ArenaIdMismatch{std::numeric_limits<std::uint64_t>::max(), 0, 2}),
            "arena ID mismatch: replays are not from the same match (primary=18446744073709551615, merge #2=0)");
}

TEST(MergeChecks, RefusesTheFirstReplayOfAnotherVersion) {
  ReplayFile primary, same, longer, other;
  primary.meta.clientVersionFromExe = same.meta.clientVersionFromExe = "0,12,3,0";
  // The trailing space makes this a different version: the texts are compared exactly, without
  // trimming.
  longer.meta.clientVersionFromExe = "0,12,3,0 ";
  longer.meta.playerName = "Wren";
  other.meta.clientVersionFromExe = "0,12,3,1";
  other.meta.playerName = "Bob";

  const ReplayFile* fine[] = {&same, &same};
  EXPECT_TRUE(check_versions(primary, fine));
  EXPECT_TRUE(check_versions(primary, {}));
  // Merge numbers start at 1, so the refusal names longer as number 2. The check stops there, and
  // the mismatch in other, number 3, is not reported.
  const ReplayFile* merges[] = {&same, &longer, &other};
  const auto refused = check_versions(primary, merges);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), MergeError(MergeError::VersionMismatch{"0,12,3,0", "0,12,3,0 ", "Wren", 2}));
}

TEST(MergeChecks, ArenaIdsDecideOnceThePrimaryIsKnown) {
  using Ids = std::vector<std::optional<std::uint64_t>>;
  struct Case {
    Ids ids;
    // True means every id is known and equal; false means nothing contradicts the primary but some
    // id is missing.
    std::optional<bool> verified;  // nothing: refused
    // Position in ids, which is also the merge number because the primary sits at 0.
    std::uint64_t refused_index = 0;
  } cases[] = {
      {{}, false},
      {{std::nullopt, 5}, false},
      {{5}, true},
      {{5, std::nullopt}, false},
      {{5, 5, 5}, true},
      {{5, std::nullopt, 7}, std::nullopt, 2},
      {{5, 7, std::nullopt}, std::nullopt, 1},
  };
  // An unknown primary gives false whatever the others say. A missing merge id lowers the answer
  // to false but does not end the search: {5, none, 7} is still refused, at index 2.
  for (const Case& c : cases) {
    const auto checked = check_arena_ids(c.ids);
    if (c.verified) {
      ASSERT_TRUE(checked) << c.ids.size();
      EXPECT_EQ(*checked, *c.verified) << c.ids.size();
    } else {
      ASSERT_FALSE(checked);
      const auto* mismatch = checked.error().get_if<MergeError::ArenaIdMismatch>();
      ASSERT_NE(mismatch, nullptr);
      // The refused rows all pair a primary of 5 with a stray 7, so one expected value serves them
      // and only the index varies.
      EXPECT_EQ(*mismatch, (MergeError::ArenaIdMismatch{5, 7, c.refused_index}));
    }
  }

  krev_replays::Packet call;
  call.payload = krev_replays::packets::EntityMethod{1, "onArenaStateReceived", {arg(std::int64_t{-2}), arg(0.5f)}};
  // A signed id is taken by its bits: -2 becomes 2^64 - 2, which is the maximum minus one.
  EXPECT_EQ(announced_arena_id(call), std::numeric_limits<std::uint64_t>::max() - 1);
  call.payload = krev_replays::packets::EntityMethod{1, "onArenaStateReceived", {arg(std::uint32_t{5})}};
  EXPECT_EQ(announced_arena_id(call), std::nullopt);
  call.payload = krev_replays::packets::EntityMethod{1, "onGameRoomStateChanged", {arg(std::uint64_t{5})}};
  // The method name decides too: a 64-bit 5 under another name is no arena id.
  EXPECT_EQ(announced_arena_id(call), std::nullopt);
}

TEST(MergeChecks, PerspectiveMethodsAreTheSixteenNames) {
  EXPECT_TRUE(is_perspective_method("receiveArtilleryShots"));
  EXPECT_TRUE(is_merge_shared_method("receive_updateMinimapSquadron"));
  EXPECT_FALSE(is_perspective_method("receiveDamageStat"));
  EXPECT_FALSE(is_perspective_method("syncgun"));
  EXPECT_FALSE(is_perspective_method(""));
  // Ties the lookup to the list, so a name added to the list that the lookup cannot find fails
  // here by name.
  for (auto name : kPerspectiveMethods) EXPECT_TRUE(is_perspective_method(name)) << name;
}

TEST(ReplayProbe, FindsTeamStageAndLastClock) {
  rpc::BattleConstants constants;
  constants.stages = {{10, 0}, {11, 1}};  // WAITING, BATTLE
  ReplayProbe probe("Rook", constants);

  probe.on_packet(packet(4.0f, events::EntityProperty{EntityId(3000), "battleStage", arg(std::int32_t{12})}));
  probe.on_packet(packet(5.0f, events::EntityProperty{EntityId(3000), "battleStage", arg(std::uint8_t{11})}));
  probe.on_packet(packet(5.5f, events::EntityProperty{EntityId(3000), "battleStage", arg(10.0f)}));
  // None of the three packets counts as waiting: 12 is not in the stage table, 11 maps to the
  // battle stage, and 10.0f has the right value but is not an integer.
  EXPECT_FALSE(probe.waiting_stage_clock);
  probe.on_packet(packet(6.0f, events::EntityProperty{EntityId(3000), "battleStage", arg(std::int64_t{10})}));
  probe.on_packet(packet(7.0f, events::EntityProperty{EntityId(3000), "battleStage", arg(std::uint16_t{10})}));
  // The first waiting packet wins; the one at 7.0 does not overwrite 6.0.
  EXPECT_EQ(probe.waiting_stage_clock, 6.0f);

  probe.on_packet(packet(1.0f, events::ArenaStateReceived{1, {player("Wren", 0)}, {player("rook", 1)}}));
  // Player names match by exact case, so "rook" does not give Rook a team.
  EXPECT_FALSE(probe.team_id);
  probe.on_packet(packet(2.0f, events::ArenaStateReceived{1, {player("Wren", 0)}, {player("Rook", 1)}}));
  probe.on_packet(packet(3.0f, events::ArenaStateReceived{1, {player("Rook", 0)}, {}}));
  // The first list that names the player settles the team. The later packet puts Rook in team 0
  // and changes nothing.
  EXPECT_EQ(probe.team_id, 1);
  // This is the greatest clock seen, not the latest packet's: the packets after 7.0 carry clocks
  // 1.0 to 3.0.
  EXPECT_EQ(probe.last_clock, 7.0f);
}

TEST(EntityTrackCollector, KeepsPositionsAndSeenMinimapPlacements) {
  EntityTrackCollector collector;
  collector.on_packet(packet(1.0f, events::Position{EntityId(5), {1, 2, 3}, {}}));
  // With a second id of 7 and the flag set, this orientation leaves no position. The next one,
  // with id 0 and the flag clear, is stored like a plain position.
  collector.on_packet(packet(2.0f, events::PlayerOrientation{EntityId(5), EntityId(7), {9, 9, 9}, {}, true}));
  collector.on_packet(packet(3.0f, events::PlayerOrientation{EntityId(5), EntityId(0), {4, 5, 6}, {}, false}));
  events::MinimapVisionInfo vision;
  // Either of the first two flags drops a minimap entry, so entity 5 keeps one sample of three.
  // The third flag does not, so entity 6 keeps its sample.
  vision.vehicles = {MinimapVision{EntityId(5), 0.25f, 0.5f}, MinimapVision{EntityId(5), 1, 1, 0, true, false},
                     MinimapVision{EntityId(5), 1, 1, 0, false, true},
                     MinimapVision{EntityId(6), 0.75f, 0.125f, 0, false, false, true}};
  collector.on_packet(packet(4.0f, std::move(vision)));

  ASSERT_EQ(collector.tracks.size(), 2u);
  const EntityTrack& five = collector.tracks.at(EntityId(5));
  EXPECT_EQ(five.positions, (std::vector<TrackPosition>{{1.0f, 1, 2, 3}, {3.0f, 4, 5, 6}}));
  EXPECT_EQ(five.vision, (std::vector<VisionSample>{{4.0f, {0.25f, 0.5f}}}));
  EXPECT_EQ(collector.tracks.at(EntityId(6)).vision, (std::vector<VisionSample>{{4.0f, {0.75f, 0.125f}}}));
}

TEST(MergeEntityTracks, SortsByClockAndKeepsTheEarliestReplaysSample) {
  EntityTracks first, second, third;
  // Unsorted, with clock 1.0 twice: the sample listed first (x = 1) must survive and the x = 9 one
  // must go.
  first[EntityId(1)].positions = {{3.0f, 3, 0, 0}, {1.0f, 1, 0, 0}, {2.0f, 2, 0, 0}, {1.0f, 9, 0, 0}};
  first[EntityId(1)].vision = {{12.5f, {1, 1}}};
  second[EntityId(1)].positions = {{12.5f, 7, 0, 0}, {0.5f, 5, 0, 0}, {2.0f, 8, 0, 0}};
  second[EntityId(1)].vision = {{12.5f, {2, 2}}, {-1.0f, {3, 3}}};
  // Repeats are dropped inside a single replay as well, leaving {1, 2}.
  second[EntityId(2)].vision = {{4.0f, {1, 2}}, {4.0f, {3, 4}}};
  // Runs already in clock order are merged rather than sorted; the rule is the same.
  first[EntityId(4)].positions = {{1.0f, 1, 0, 0}, {2.0f, 2, 0, 0}};
  second[EntityId(4)].positions = {{0.5f, 5, 0, 0}, {2.0f, 8, 0, 0}, {2.5f, 9, 0, 0}};
  // All three replays have a sample at 2.0 for entity 4; the first replay's x = 2 beats 8 and 7.
  third[EntityId(4)].positions = {{0.25f, 4, 0, 0}, {2.0f, 7, 0, 0}, {3.0f, 6, 0, 0}};

  const EntityTracks merged = merge_entity_tracks({first, second, third});
  ASSERT_EQ(merged.size(), 3u);
  EXPECT_EQ(
      merged.at(EntityId(4)).positions,
      (std::vector<TrackPosition>{
          {0.25f, 4, 0, 0}, {0.5f, 5, 0, 0}, {1.0f, 1, 0, 0}, {2.0f, 2, 0, 0}, {2.5f, 9, 0, 0}, {3.0f, 6, 0, 0}}));
  EXPECT_EQ(merged.at(EntityId(1)).positions,
            (std::vector<TrackPosition>{
                {0.5f, 5, 0, 0}, {1.0f, 1, 0, 0}, {2.0f, 2, 0, 0}, {3.0f, 3, 0, 0}, {12.5f, 7, 0, 0}}));
  EXPECT_EQ(merged.at(EntityId(1)).vision, (std::vector<VisionSample>{{-1.0f, {3, 3}}, {12.5f, {1, 1}}}));
  EXPECT_EQ(merged.at(EntityId(2)).vision, (std::vector<VisionSample>{{4.0f, {1, 2}}}));
  EXPECT_TRUE(merge_entity_tracks({}).empty());

  // The total order of floats: -inf first, -0 before +0 (which then counts as the same clock), NaN last.
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EntityTracks odd;
  // Five samples become four. Sorting puts -0 ahead of +0 although it is listed later, so the {3,
  // 3} sample stays and {2, 2} is dropped as its repeat.
  odd[EntityId(3)].vision = {{nan, {1, 1}}, {0.0f, {2, 2}}, {-0.0f, {3, 3}}, {-inf, {4, 4}}, {inf, {5, 5}}};
  const EntityTracks odd_merged = merge_entity_tracks({odd});
  const auto& sorted = odd_merged.at(EntityId(3)).vision;
  ASSERT_EQ(sorted.size(), 4u);
  EXPECT_EQ(sorted[0].clock, -inf);
  // Since -0 == +0, the comparison alone cannot tell which zero survived; the sign bit can.
  EXPECT_TRUE(std::signbit(sorted[1].clock) && sorted[1].clock == 0.0f);
  EXPECT_EQ(sorted[2].clock, inf);
  EXPECT_TRUE(std::isnan(sorted[3].clock));
}

TEST(MergeVehicleFacts, EarliestReplayThatKnowsAPartSuppliesIt) {
  VehicleProps early;
  early.ship_params_id = krev_core::GameParamId(42);
  // Zero counts as not known, so the later replay's 40000 is taken.
  early.max_health = 0;
  early.health = -5;  // not above 0: a later value still counts
  early.alive = false;
  early.learned_skills[2] = {1, 2};
  VehicleProps late;
  late.ship_params_id = krev_core::GameParamId(43);
  late.crew_params_id = krev_core::GameParamId(7);
  late.max_health = 40000;
  late.health = 30000;
  // Skills are merged slot by slot: slot 2 is already filled by the earlier replay and keeps {1,
  // 2}, while slot 3 is empty there and takes {4}.
  late.learned_skills[2] = {9};
  late.learned_skills[3] = {4};
  late.visibility_flags = 2;
  late.modules = {krev_core::GameParamId(1)};

  const VehicleFacts merged = merge_vehicle_facts({{{EntityId(1), early}}, {{EntityId(1), late}, {EntityId(2), late}}});
  ASSERT_EQ(merged.size(), 2u);
  const VehicleProps& one = merged.at(EntityId(1));
  EXPECT_EQ(one.ship_params_id, krev_core::GameParamId(42));
  EXPECT_EQ(one.crew_params_id, krev_core::GameParamId(7));
  EXPECT_EQ(one.max_health, 40000);
  EXPECT_EQ(one.health, 30000);
  EXPECT_FALSE(one.alive);
  EXPECT_EQ(one.learned_skills[2], (std::vector<std::uint8_t>{1, 2}));
  EXPECT_EQ(one.learned_skills[3], (std::vector<std::uint8_t>{4}));
  EXPECT_EQ(one.visibility_flags, 2u);
  EXPECT_EQ(one.modules.size(), 1u);
  // An entity that only one replay knows passes through unchanged.
  EXPECT_EQ(merged.at(EntityId(2)), late);
}

// Counts the packets the loop shows.
struct Counter final : PacketVisitor {
  void on_packet(const DecodedPacket& p) override {
    ++seen;
    last_clock = p.clock;
  }
  std::size_t seen = 0;
  float last_clock = 0;
};

TEST(ReplayScan, ReadsASampleReplayWhole) {
  const ReplayFile rook = sample_replay(kRook);
  // The capture has to exist before the scan, or a warning logged during it would be missed and
  // the empty check would prove nothing.
  qh_test::LogCapture log({"krev_battle_world::merged"});
  const ReplayScan scan = scan_replay(sample_specs(), sample().constants, {}, rook, 0);
  EXPECT_TRUE(scan.complete);
  EXPECT_TRUE(log.events().empty());
  EXPECT_EQ(scan.team_id, 0);  // Rook sails in the first team
  EXPECT_GT(scan.last_clock, 20.0f);
  EXPECT_EQ(scan.vehicle_facts.size(), 3u);
  ASSERT_TRUE(scan.tracks.contains(EntityId(2001)));
  EXPECT_EQ(scan.tracks.at(EntityId(2001)).positions.size(), 40u);
}

TEST(ReplayScan, StopsAtTheFirstUnreadablePacketWithAWarning) {
  ReplayFile rook = sample_replay(kRook);
  // Cut the stream inside packet k, after the header of its size.
  constexpr std::size_t k = 30;
  krev_replays::PacketParser parser(sample_specs(), {});
  std::span<const std::uint8_t> cursor(rook.packet_data);
  float latest_before_k = 0;
  // Parsing k packets moves the cursor to the start of packet k, which gives the cut below its
  // offset.
  for (std::size_t i = 0; i < k; ++i) {
    auto next = parser.parse_packet(cursor);
    ASSERT_TRUE(next && *next);
    // A running maximum, because the scan's last_clock is also the greatest clock and not the last
    // one read.
    latest_before_k = std::max(latest_before_k, (*next)->clock);
  }
  // Size minus the unread rest is the offset of packet k, and 6 more bytes leave it broken. With
  // 1000 bytes and 400 unread, 606 remain.
  rook.packet_data.resize(rook.packet_data.size() - cursor.size() + 6);

  Counter counter;
  PacketVisitor* const visitors[] = {&counter};
  const auto done = run_decoded_packet_loop(sample_specs(), sample().constants, {}, rook, visitors);
  ASSERT_FALSE(done);
  // Packets before the broken one have already reached the visitors when the loop returns its
  // error.
  EXPECT_EQ(counter.seen, k);

  qh_test::LogCapture log({"krev_battle_world::merged"});
  const ReplayScan scan = scan_replay(sample_specs(), sample().constants, {}, rook, 2);
  EXPECT_FALSE(scan.complete);
  // An incomplete scan still keeps what it gathered before the break.
  EXPECT_EQ(scan.last_clock, latest_before_k);
  const auto events = log.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].level, spdlog::level::warn);
  // The 2 passed to scan_replay appears as the replay number, and the reason is the same error
  // text the bare loop gave above.
  EXPECT_EQ(events[0].message,
            "merge: pre-pass of replay #2 stops at an unreadable packet: " + done.error().to_string());
}

}  // namespace
}  // namespace krev_battle_world::merged
