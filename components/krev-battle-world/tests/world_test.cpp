// Building a battle world and applying packets to it.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "bw_test/digest.hpp"
#include "bw_test/events.hpp"
#include "bw_test/fixtures.hpp"
#include "qh_test_log/capture.hpp"

namespace krev_battle_world {
namespace {

using namespace bw_test;

// Four vehicles go in and three come out: the player Ghost has a ship id that does not resolve, so
// the battle drops that vehicle from ResolvedVehicles with one warning, while MetaVehicles still
// holds the entry at index 3. Code that pairs the two lists by index would therefore go wrong
// after a skipped vehicle.
TEST(BattleWorld, StartsWithItsResourcesAndResolvesKnownShips) {
  // The capture has to exist before TestBattle, because the warning checked below is logged while
  // the battle is being built.
  qh_test::LogCapture logs({"krev_battle_world::world"});
  TestBattle t;
  const auto& world = t.world;

  const auto& resolved = world.res<ResolvedVehicles>();
  ASSERT_EQ(resolved.size(), 3U);
  EXPECT_EQ(resolved[0]->name, "Self");
  EXPECT_EQ(resolved[0]->ship->id.value, kDestroyerId);
  EXPECT_EQ(resolved[2]->player_id, 102);
  EXPECT_EQ(resolved[2]->relation, 2U);
  ASSERT_EQ(world.res<MetaVehicles>().size(), 4U);
  EXPECT_EQ(world.res<MetaVehicles>()[3].shipId, kUnknownShipId);
  ASSERT_EQ(logs.events().size(), 1U);
  EXPECT_EQ(logs.events()[0].level, spdlog::level::warn);
  EXPECT_EQ(logs.messages()[0], "skipping unknown vehicle shipId=9999 for player Ghost");

  EXPECT_EQ(kResourceNames.front(), "BattleClock");
  EXPECT_EQ(kResourceNames.back(), "SalvoLog");
  EXPECT_EQ(world.res<BattleClock>().value, 0.0F);
  EXPECT_EQ(world.res<MatchState>().battle_stage, kUnknownBattleStage);
  EXPECT_FALSE(world.res<MissionSettingsState>().settings.has_value());
  EXPECT_FALSE(world.res<BurningFlagsSeen>().value);
  EXPECT_EQ(world.entity_count(), 0U);
  EXPECT_FALSE(t.battle.options.skip_flight_state || t.battle.options.record_shot_kills ||
               t.battle.options.record_salvos);
  EXPECT_FALSE(t.battle.perspective_filter.has_value());
  EXPECT_FALSE(t.battle.view_cache().has_value());
  // The extra parentheses keep the commas of the braced version from being read as separate macro
  // arguments.
  EXPECT_EQ(t.battle.version(), (krev_core::GameVersion{0, 12, 3, 0}));
  EXPECT_EQ(&t.battle.constants(), &t.constants);
}

TEST(BattleWorld, WithoutVehiclesOrConstants) {
  const auto provider = fake_provider();
  krev_replays::ReplayMeta meta = test_meta();
  meta.vehicles.clear();
  auto a = BattleWorld::create(meta, *provider);
  auto b = BattleWorld::create(meta, *provider);
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(a->world().res<ResolvedVehicles>().empty());
  EXPECT_TRUE(a->world().res<MetaVehicles>().empty());
  // Comparing addresses rather than contents shows that a battle created without constants refers
  // to the built-in object, and that two battles share it instead of holding a copy each.
  EXPECT_EQ(&a->constants(), &dovuzeruro::rpc::GameConstants::builtin());
  EXPECT_EQ(&a->constants(), &b->constants());
}

TEST(BattleWorld, RefusesAClientVersionThatDoesNotParse) {
  const auto provider = fake_provider();
  // One text for each way to fail: empty, too few parts, a part that is not a number, too many
  // parts, and a number beyond 32 bits. The error must keep the text exactly as given, because the
  // message quotes it.
  for (const char* text : {"", "0,12,3", "0,12,x,0", "0,12,3,0,1", "99999999999,0,0,0"}) {
    krev_replays::ReplayMeta meta = test_meta();
    meta.clientVersionFromExe = text;
    auto world = BattleWorld::create(meta, *provider);
    ASSERT_FALSE(world.has_value()) << text;
    EXPECT_EQ(world.error().version_text, text);
    EXPECT_TRUE(world.error().to_string().starts_with("invalid client version \"" + std::string(text) + "\": "))
        << world.error().to_string();
  }
}

TEST(BattleWorld, MovesTheClockByTheClockRule) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::vector<float> packets;
    float expected;
  };
  // Read together, the cases give the rule. A clock still at zero takes the packet's clock as it
  // is, even a negative one; after that a packet moves it just when its own clock is above zero.
  // So 12.5 survives 0, -3 and NaN, yet 5 followed by 2 goes back to 2, since going backwards is
  // no reason to refuse.
  const Case cases[] = {
      {{0.0F}, 0.0F},          {{0.0F, 0.0F, 3.0F}, 3.0F}, {{12.5F, 0.0F}, 12.5F},  {{-1.0F}, -1.0F},
      {{-1.0F, -2.0F}, -1.0F}, {{-1.0F, 4.0F}, 4.0F},      {{12.5F, -3.0F}, 12.5F}, {{12.5F, nan}, 12.5F},
      {{5.0F, 2.0F}, 2.0F},    {{nan, 7.0F}, 7.0F},
  };
  for (const Case& c : cases) {
    TestBattle t;
    std::vector<float> event_clocks;
    t.battle.set_decoder([&](const auto&, krev_replays::Packet&& packet) {
      event_clocks.push_back(packet.clock);
      return krev_replays::analyzer::DecodedPacket{};
    });
    for (float clock : c.packets) t.battle.process_packet(packet_at(clock));
    EXPECT_EQ(t.world.res<BattleClock>().value, c.expected) << ::testing::PrintToString(c.packets);
    // A packet whose clock is ignored is still decoded, so the decoder must have run once per
    // packet.
    EXPECT_EQ(event_clocks.size(), c.packets.size());
  }
  // A NaN packet before the clock started is taken as it is.
  TestBattle t;
  t.battle.set_decoder([](const auto&, krev_replays::Packet&&) { return krev_replays::analyzer::DecodedPacket{}; });
  t.battle.process_packet(packet_at(nan));
  EXPECT_TRUE(std::isnan(t.world.res<BattleClock>().value));
}

TEST(BattleWorld, IngestStepsGetThePacketClockNotTheKeptOne) {
  TestBattle t;
  // This decoder ignores what it is given and reports entity 7 entering, which turns both packets
  // into sightings of the same entity at different clocks.
  t.battle.set_decoder([](const auto&, krev_replays::Packet&&) {
    krev_replays::analyzer::DecodedPacket decoded;
    decoded.payload = ev::entity_enter(7);
    return decoded;
  });
  t.battle.process_packet(packet_at(12.5F));
  t.battle.process_packet(packet_at(0.0F));
  EXPECT_EQ(t.world.res<BattleClock>().value, 12.5F);
  // The second sighting came at clock 0, which does not move last_seen back.
  EXPECT_EQ(t.world.res<EntityPresence>().last_seen.at(EntityId(7)), 12.5F);
}

TEST(BattleWorld, EmptiesPacketShotKillsUnlessFlightStateIsSkipped) {
  for (bool skip : {false, true}) {
    TestBattle t;
    t.battle.options.skip_flight_state = skip;
    EXPECT_EQ(t.battle.retain_packet_events(), skip);
    t.battle.set_decoder([](const auto&, krev_replays::Packet&&) { return krev_replays::analyzer::DecodedPacket{}; });
    // The record is planted by hand before the packet, and the decoder yields an empty result, so
    // the count afterwards shows just whether processing a packet cleared the list: 0 normally, 1
    // when flight state is skipped.
    t.world.res_mut<PacketShotKills>().push_back(ShotKillRecord{});
    t.battle.process_packet(packet_at(1.0F));
    EXPECT_EQ(t.world.res<PacketShotKills>().size(), skip ? 1U : 0U) << skip;
  }
}

TEST(BattleWorld, DecodesThroughTheRealDecoderByDefault) {
  // No decoder is set here, so the payload must travel through the built-in decoding step to reach
  // EntityPresence.
  TestBattle t;
  krev_replays::Packet packet = packet_at(3.0F);
  packet.payload = krev_replays::packets::EntityEnter{42};
  t.battle.process_packet(std::move(packet));
  EXPECT_EQ(t.world.res<EntityPresence>().last_seen.at(EntityId(42)), 3.0F);
}

TEST(BattleWorld, InsertsConsumableInventories) {
  TestBattle t;
  // An empty list for an id not seen before must not create an entity; the digests taken before
  // and after would show any part of the world that changed.
  const auto before = digest(t.world);
  t.battle.insert_for_game_id(EntityId(5), {});
  EXPECT_TRUE(changed_parts(before, digest(t.world)).empty());

  ConsumableSlot slot;
  slot.ability_name = "PCY001";
  t.battle.insert_for_game_id(EntityId(5), {slot});
  ASSERT_EQ(t.world.entity_count(), 1U);
  const Entity e = t.world.res<GameEntityIndex>().at(EntityId(5));
  EXPECT_EQ(t.world.get<GameId>(e)->id, EntityId(5));
  ASSERT_EQ(t.world.get<Consumables>(e)->slots.size(), 1U);

  // Replacing keeps the recorded uses.
  t.world.get_mut<Consumables>(e)->uses.push_back(ConsumableUse{});
  slot.ability_name = "PCY002";
  t.battle.insert_for_game_id(EntityId(5), {slot, slot});
  EXPECT_EQ(t.world.get<Consumables>(e)->slots.size(), 2U);
  EXPECT_EQ(t.world.get<Consumables>(e)->uses.size(), 1U);

  // For an entity that exists, an empty list takes the Consumables component away but leaves the
  // entity alive, so handles to it stay usable.
  t.battle.insert_for_game_id(EntityId(5), {});
  EXPECT_FALSE(t.world.has<Consumables>(e));
  EXPECT_TRUE(t.world.is_alive(e));
}

}  // namespace
}  // namespace krev_battle_world
