// The per-shooter summary of shell flight times.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "bw_test/events.hpp"
#include "bw_test/fixtures.hpp"
#include "krev_battle_world/flight_times.hpp"

namespace krev_battle_world {
namespace {

using namespace bw_test;
namespace an = krev_replays::analyzer;

// Builds a kill record with its impact at clock. The salvo is set only when a shot clock is given,
// so nullopt stands for a kill that was matched to no salvo.
ShotKillRecord hit(std::uint32_t shooter, std::optional<float> shot_clock, float clock) {
  ShotKillRecord r;
  r.kill.owner_id = shooter;
  if (shot_clock) r.salvo = SalvoMatch{.owner_id = shooter, .spawn_clock = *shot_clock};
  r.clock = clock;
  return r;
}

an::ShotKill kill_of(std::uint32_t owner, std::uint32_t shot_id) {
  an::ShotKill k;
  k.owner_id = owner;
  k.shot_id = shot_id;
  return k;
}

// One packet's shot kills, accumulated as the pass after that packet would.
void accumulate_packet(TestBattle& t, FlightTimeAccumulator& acc, std::vector<ShotKillRecord> records) {
  // Replaces the previous packet's kills instead of adding to them, so the accumulator sees each
  // record once.
  t.world.res_mut<PacketShotKills>() = PacketShotKills(records.begin(), records.end());
  accumulate_flight_times(acc, t.battle.view());
}

TEST(FlightTimes, AveragesEachSalvoAndSortsByShotClock) {
  TestBattle t;
  FlightTimeAccumulator acc;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Shooter 1 has flights of 2 and 3 from the salvo at 10, averaging 2.5, and one of 2 from the
  // salvo at 30. Shooter 2 gives nothing usable: no salvo, a flight of 0, a flight of -1 and a NaN
  // shot clock.
  accumulate_packet(t, acc,
                    {hit(1, 30.0F, 32.0F), hit(1, 10.0F, 12.0F), hit(1, 10.0F, 13.0F),
                     hit(2, std::nullopt, 15.0F),  // no salvo matched
                     hit(2, 20.0F, 20.0F),         // no flight
                     hit(2, 20.0F, 19.0F), hit(2, nan, 25.0F)});
  // The salvo at 20 arrives after the one at 30, so the expected order below comes from sorting,
  // not from arrival.
  accumulate_packet(t, acc, {hit(1, 20.0F, 21.0F), hit(3, -0.0F, 1.0F), hit(3, 0.0F, 3.0F)});

  const FlightTimes times = summarize_flight_times(std::move(acc));
  // Shooters 1 and 3; shooter 2 must not appear with an empty list.
  EXPECT_EQ(times.size(), 2U);
  EXPECT_EQ(times.at(1), (std::vector<SalvoFlightTime>{{10.0F, 2.5F}, {20.0F, 1.0F}, {30.0F, 2.0F}}));
  // Shot clocks are keys by their bits: -0 and +0 are two salvos, in total order.
  ASSERT_EQ(times.at(3).size(), 2U);
  // A plain comparison treats -0 and +0 as equal, so the sign bit is what shows which salvo came
  // first.
  EXPECT_TRUE(std::signbit(times.at(3)[0].shot_clock));
  EXPECT_EQ(times.at(3)[0].flight_time, 1.0F);
  EXPECT_EQ(times.at(3)[1].flight_time, 3.0F);
}

// A pass over packets as playback runs it: every kill is counted once, however many packets follow.
TEST(FlightTimes, CountsEveryKillOnceOverAPassOfPackets) {
  TestBattle t;
  auto self = std::make_shared<an::ReplayPlayer>(player_state({.ship_entity = 100, .name = "Self"}), nullptr, 0);
  t.world.res_mut<BattlePlayers>().emplace(EntityId(100), std::move(self));
  std::vector<DecodedPayload> script;
  an::ArtillerySalvo salvo;
  salvo.owner_id = 4;
  salvo.shots.resize(2);
  salvo.shots[0].shot_id = 5;
  salvo.shots[1].shot_id = 6;
  // Both shots belong to one salvo, fired in the first packet at clock 10.
  script.push_back(DecodedPayload{an::events::ArtilleryShots{{salvo}, AvatarId(7)}});
  script.push_back(ev::shot_kills(7, {kill_of(4, 5)}));
  // A packet without kills between two with kills; the pass after it must add nothing.
  script.push_back(ev::entity_enter(4));
  script.push_back(ev::shot_kills(7, {kill_of(4, 6)}));
  script.push_back(ev::entity_enter(4));
  // One clock for each script entry, in the same order; the two lists must stay equally long.
  const float clocks[] = {10.0F, 12.0F, 12.5F, 13.0F, 14.0F};

  std::size_t next = 0;
  t.battle.set_decoder([&](const auto&, krev_replays::Packet&&) {
    an::DecodedPacket decoded;
    // The decoder ignores the packet and hands out the next scripted payload, so each packet
    // consumes exactly one entry.
    decoded.payload = std::move(script[next++]);
    return decoded;
  });
  FlightTimeAccumulator acc;
  for (const float clock : clocks) {
    t.battle.process_packet(packet_at(clock));
    // Has to run after every packet, since the kills it reads belong to that packet alone.
    accumulate_flight_times(acc, t.battle.view());
  }
  const FlightTimes times = summarize_flight_times(std::move(acc));
  // Shot 5 flew 12 - 10 = 2 and shot 6 flew 13 - 10 = 3, so their one salvo averages 2.5.
  EXPECT_EQ(times.at(4), (std::vector<SalvoFlightTime>{{10.0F, 2.5F}}));
}

}  // namespace
}  // namespace krev_battle_world
