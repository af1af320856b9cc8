// Tests of the projectiles ingest.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "bw_test/digest.hpp"
#include "bw_test/events.hpp"
#include "bw_test/fixtures.hpp"
#include "krev_battle_world/ingest/index.hpp"
#include "qh_test_log/capture.hpp"

namespace krev_battle_world {
namespace {

using namespace bw_test;
namespace an = krev_replays::analyzer;

// Follows projectiles from launch to removal: salvos and torpedoes become entities listed in
// ShellsInFlight and TorpedoesInFlight, corrections change a torpedo in place, and shot kills are
// matched against both lists. A shot kill event does several things in one pass: it expires old
// salvos, removes the torpedoes it hits, and records each kill with its salvo and victim. This
// happens only once the recording player is in BattlePlayers, so most kill tests add that player
// first. The options decide whether shells are tracked and whether the logs are filled.
constexpr std::uint32_t kSelfShip = 100;
constexpr std::uint32_t kAvatar = 7;
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

an::ArtillerySalvo salvo(std::uint32_t owner, std::uint32_t salvo_id, std::initializer_list<std::uint32_t> shot_ids) {
  an::ArtillerySalvo s;
  s.owner_id = owner;
  s.salvo_id = salvo_id;
  // Derived from the salvo id, so salvo 10 has params 910 and salvo 11 has 911. The log and match
  // expectations below rely on these numbers.
  s.params_id = 900 + salvo_id;
  for (const std::uint32_t id : shot_ids) {
    an::ArtilleryShot shot;
    shot.speed = 800;
    shot.shot_id = id;
    s.shots.push_back(shot);
  }
  return s;
}

// The default direction has a horizontal speed of 5, from the sides 3 and 4, and a vertical part
// of 1, which makes the corrected directions easy to work out.
an::TorpedoLaunch torpedo(std::uint32_t owner, std::uint32_t shot_id, Vector3 dir = {3, 1, 4}) {
  an::TorpedoLaunch t;
  t.owner_id = owner;
  t.shot_id = shot_id;
  t.dir = dir;
  // A maneuver is set from the start so that a correction can be seen to clear it.
  t.maneuver.emplace().target_yaw = 1;
  return t;
}

an::ShotKill kill(std::uint32_t owner, std::uint32_t shot_id, Vector3 pos = {}) {
  an::ShotKill k;
  k.owner_id = owner;
  k.shot_id = shot_id;
  k.pos = pos;
  return k;
}

DecodedPayload shots(std::vector<an::ArtillerySalvo> salvos) {
  return DecodedPayload{an::events::ArtilleryShots{std::move(salvos), AvatarId(kAvatar)}};
}
DecodedPayload torpedoes(std::vector<an::TorpedoLaunch> launches) {
  return DecodedPayload{an::events::Torpedoes{std::move(launches), AvatarId(kAvatar)}};
}
DecodedPayload direction(std::uint32_t owner, std::uint32_t shot_id, Vector3 position, float yaw, float factor) {
  return DecodedPayload{an::events::TorpedoDirection{owner, shot_id, position, yaw, factor}};
}

class Projectiles : public ::testing::Test {
 protected:
  // Without this player a shot kill event is dropped with a warning and not even old salvos
  // expire.
  void add_recording_player() {
    auto player = std::make_shared<an::ReplayPlayer>(
        player_state({.ship_entity = kSelfShip, .player_id = 100, .name = "Self"}), nullptr, 0);
    t.world.res_mut<BattlePlayers>().emplace(EntityId(kSelfShip), std::move(player));
  }
  // Puts the entity in the index as well as in the world, and gives it the Transform3d that the
  // search for a victim compares with.
  Entity place(std::uint32_t id, Vector3 position, Vector3 rotation = {}) {
    const Entity e = entity_for_game_id(t.world, EntityId(id));
    t.world.insert(e, Transform3d{position, rotation, 0});
    return e;
  }
  // Goes from the list to the entity to its state. std::get throws if the entity holds the other
  // kind of projectile, so a mix-up of the two lists fails the test.
  const ProjectileArtillerySalvo& salvo_at(std::size_t i) {
    return std::get<ProjectileArtillerySalvo>(t.world.get<ProjectileState>(t.world.res<ShellsInFlight>()[i])->value);
  }
  const ProjectileTorpedo& torpedo_at(std::size_t i) {
    return std::get<ProjectileTorpedo>(t.world.get<ProjectileState>(t.world.res<TorpedoesInFlight>()[i])->value);
  }
  const PacketShotKills& kills() { return t.world.res<PacketShotKills>(); }

  TestBattle t;
};

TEST_F(Projectiles, SpawnsSalvosAndTorpedoesAndLogsSalvosOnRequest) {
  t.battle.options.record_salvos = true;
  // The second salvo has no shots. It is still spawned and logged, with an empty first shot id and
  // a count of 0.
  t.ingest(shots({salvo(1, 10, {5, 6}), salvo(2, 11, {})}), 10.0F);
  t.ingest(torpedoes({torpedo(3, 1), torpedo(3, 2)}), 12.0F);

  ASSERT_EQ(t.world.res<ShellsInFlight>().size(), 2U);
  for (const Entity e : t.world.res<ShellsInFlight>()) EXPECT_TRUE(t.world.has<Projectile>(e));
  EXPECT_EQ(salvo_at(0).spawn_clock, 10.0F);
  EXPECT_EQ(salvo_at(0).avatar_id, AvatarId(kAvatar));
  EXPECT_EQ(salvo_at(0).salvo, salvo(1, 10, {5, 6}));
  EXPECT_EQ(salvo_at(1).salvo.salvo_id, 11U);
  // Each log entry holds the first shot id, the params, the clock, the owner, the salvo id and the
  // number of shots.
  EXPECT_EQ(t.world.res<SalvoLog>(), (SalvoLog{{5U, 910, 10.0F, 1, 10, 2}, {std::nullopt, 911, 10.0F, 2, 11, 0}}));

  ASSERT_EQ(t.world.res<TorpedoesInFlight>().size(), 2U);
  EXPECT_TRUE(t.world.has<Projectile>(t.world.res<TorpedoesInFlight>()[1]));
  EXPECT_EQ(torpedo_at(1).spawn_clock, 12.0F);
  // Until a correction arrives, the update clock equals the spawn clock.
  EXPECT_EQ(torpedo_at(1).update_clock, 12.0F);
  EXPECT_EQ(torpedo_at(1).torpedo, torpedo(3, 2));
  EXPECT_EQ(t.world.entity_count(), 4U);

  TestBattle quiet;  // salvos are logged only on request
  quiet.ingest(shots({salvo(1, 10, {5})}), 1.0F);
  EXPECT_TRUE(quiet.world.res<SalvoLog>().empty());
  EXPECT_EQ(quiet.world.res<ShellsInFlight>().size(), 1U);
}

TEST_F(Projectiles, SkippingFlightStateKeepsLogsAndTorpedoesButNoShellsOrRecords) {
  // Both logs are switched on so that the test shows which of them skip_flight_state overrides:
  // salvos are still logged, kills are not.
  t.battle.options = {.skip_flight_state = true, .record_shot_kills = true, .record_salvos = true};
  add_recording_player();
  t.ingest(shots({salvo(1, 10, {5})}), 10.0F);
  t.ingest(torpedoes({torpedo(3, 1)}), 11.0F);
  EXPECT_EQ(t.world.res<SalvoLog>().size(), 1U);
  EXPECT_TRUE(t.world.res<ShellsInFlight>().empty());
  ASSERT_EQ(t.world.res<TorpedoesInFlight>().size(), 1U);
  // Copies the entity out now, because the kill below empties the list.
  const Entity launched = t.world.res<TorpedoesInFlight>()[0];

  // The first kill names the torpedo and removes it, so torpedo kills are still handled here.
  // Neither kill is recorded, although the recording player is known.
  t.ingest(ev::shot_kills(kAvatar, {kill(3, 1), kill(1, 5)}), 12.0F);
  EXPECT_TRUE(t.world.res<TorpedoesInFlight>().empty());
  EXPECT_FALSE(t.world.is_alive(launched));
  EXPECT_TRUE(kills().empty());
  EXPECT_TRUE(t.world.res<ShotKillLog>().empty());
}

TEST_F(Projectiles, TorpedoCorrections) {
  const float half_pi = 1.5707964F;
  struct Case {
    const char* name;
    Vector3 dir;
    float yaw;
    float factor;
    Vector3 expected;
  };
  // A yaw within a small tolerance of 2 pi means that the heading is kept, and the whole direction
  // is scaled: {3, 1, 4} doubled is {6, 2, 8}. Any other yaw turns the horizontal speed of 5 into
  // sine and cosine parts and drops the vertical one: yaw 0 gives {0, 0, 5}, and pi/2 with factor
  // 2 gives {10, 0, almost 0}.
  const Case cases[] = {
      {"heading kept, speed kept", {3, 1, 4}, 6.2831855F, 1.0F, {3, 1, 4}},
      {"within the tolerance of 2 pi", {3, 1, 4}, 6.2881855F, 1.0F, {3, 1, 4}},
      {"yaw 0", {3, 1, 4}, 0.0F, 1.0F, {0, 0, 5}},
      {"yaw pi/2 with double speed", {3, 1, 4}, half_pi, 2.0F, {10, 0, std::cos(half_pi) * 10}},
      {"heading kept, speed doubled", {3, 1, 4}, 6.2831855F, 2.0F, {6, 2, 8}},
      // Without a finite, non-zero horizontal speed, or with a non-finite outcome, the direction stays.
      {"no horizontal speed, speed scaled", {0, 1, 0}, 6.2831855F, 2.0F, {0, 1, 0}},
      {"no horizontal speed, turned", {0, 1, 0}, 0.0F, 1.0F, {0, 1, 0}},
      {"infinite speed", {kInf, 0, 1}, 0.0F, 1.0F, {kInf, 0, 1}},
      {"infinite factor", {3, 1, 4}, 0.0F, kInf, {3, 1, 4}},
      {"infinite yaw", {3, 1, 4}, kInf, 1.0F, {3, 1, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestBattle b;
    // The target comes last. The torpedoes before it share either its shot id or its owner, so
    // matching on one of the two alone would change the wrong one.
    b.ingest(torpedoes({torpedo(4, 1), torpedo(3, 2), torpedo(3, 1, c.dir)}), 5.0F);
    b.ingest(direction(3, 1, {7, 0, 8}, c.yaw, c.factor), 6.0F);
    const auto& list = b.world.res<TorpedoesInFlight>();
    const auto& changed = std::get<ProjectileTorpedo>(b.world.get<ProjectileState>(list[2])->value);
    // The position, the cleared maneuver and the update clock apply even in the cases where the
    // direction stays as it was.
    EXPECT_EQ(changed.torpedo.pos, (Vector3{7, 0, 8}));
    EXPECT_EQ(changed.torpedo.dir, c.expected);
    EXPECT_FALSE(changed.torpedo.maneuver.has_value());
    EXPECT_EQ(changed.update_clock, 6.0F);
    EXPECT_EQ(changed.spawn_clock, 5.0F);
    // Torpedoes with another owner or shot id are left alone.
    for (std::size_t i : {0U, 1U}) {
      const auto& other = std::get<ProjectileTorpedo>(b.world.get<ProjectileState>(list[i])->value);
      EXPECT_EQ(other.update_clock, 5.0F);
      EXPECT_TRUE(other.torpedo.maneuver.has_value());
    }
  }

  TestBattle b;  // no torpedo of that owner and shot: nothing changes
  b.ingest(torpedoes({torpedo(3, 1)}), 5.0F);
  const WorldDigest before = digest(b.world);
  b.ingest(direction(3, 9, {7, 0, 8}, 0.0F, 1.0F), 6.0F);
  EXPECT_TRUE(changed_parts(before, digest(b.world)).empty());
}

TEST_F(Projectiles, ShotKillsWaitForTheRecordingPlayer) {
  // The capture has to exist before the events are ingested, or the warnings would be missed.
  qh_test::LogCapture logs({"krev_battle_world::ingest::projectiles"});
  t.ingest(shots({salvo(1, 10, {5})}), 10.0F);
  t.ingest(torpedoes({torpedo(3, 1)}), 10.0F);
  const WorldDigest before = digest(t.world);
  // At clock 50 the salvo is 40 seconds old, past its expiry, so finding it unchanged shows that
  // the event is dropped before any clean-up.
  t.ingest(ev::shot_kills(kAvatar, {kill(1, 5), kill(3, 1)}), 50.0F);
  t.ingest(ev::shot_kills(kAvatar, {}), 51.0F);

  // Nothing happens, not even the expiry of the salvo; one warning per event.
  EXPECT_TRUE(changed_parts(before, digest(t.world)).empty());
  ASSERT_EQ(logs.events().size(), 2U);
  EXPECT_EQ(logs.events()[0].level, spdlog::level::warn);
  EXPECT_EQ(logs.messages()[0], "ShotKills received but self-player not yet known (avatar=AvatarId(7))");
}

TEST_F(Projectiles, ShotKillsFindTheirSalvoVictimAndPose) {
  add_recording_player();
  t.battle.options.record_shot_kills = true;
  t.ingest(shots({salvo(1, 10, {5, 6}), salvo(2, 11, {5})}), 10.0F);
  // Owner 1 now has shot 6 in two salvos, and owner 2 has only shot 5, which sets up one ambiguous
  // kill and one without a match.
  t.ingest(shots({salvo(1, 12, {6})}), 11.0F);
  // An entity with a corrupt position never wins; positions compare on the map plane only.
  place(300, {kNaN, 0, kNaN});
  // The entity is 50 up and the first kill is at height -40, yet on the map plane they are only
  // about 1.4 apart, against 140 to entity 201.
  place(200, {0, 50, 0}, {0.5F, 0.25F, 0.125F});
  const Entity marked = place(201, {100, 0, 100}, {0.5F, 0.25F, 0.125F});
  // The heading is in degrees and differs from the 0.5 in the transform, so the pose shows which
  // of the two was used.
  t.world.insert(marked, MinimapPlacement{.heading = 45.0F});

  t.ingest(ev::shot_kills(kAvatar, {kill(1, 6, {1, -40, 1}), kill(2, 6, {90, 0, 95}), kill(9, 9, {101, 0, 99})}),
           20.0F);

  ASSERT_EQ(kills().size(), 3U);
  const ShotKillRecord& first = kills()[0];
  // Shot 6 of owner 1 is in two salvos: the one spawned first matches.
  ASSERT_TRUE(first.salvo.has_value());
  // The match copies the whole shot list of the salvo, not just the shot that hit.
  EXPECT_EQ(*first.salvo, (SalvoMatch{910, 1, 10, 10.0F, salvo(1, 10, {5, 6}).shots}));
  EXPECT_EQ(first.victim_id, EntityId(200));
  // The pose takes its yaw from the first rotation component and keeps the other two as a pair.
  EXPECT_EQ(first.victim_pose, (VictimPose{{0, 50, 0}, 0.5F, {0.25F, 0.125F}}));
  EXPECT_EQ(first.clock, 20.0F);
  EXPECT_EQ(first.kill, kill(1, 6, {1, -40, 1}));

  // Owner 2's salvo lacks shot 6.
  EXPECT_FALSE(kills()[1].salvo.has_value());
  // The kill at 90, 95 is about 11 from entity 201, which makes it the nearest even without a
  // salvo to go by.
  EXPECT_EQ(kills()[1].victim_id, EntityId(201));
  // With a minimap placement the yaw comes from its heading.
  ASSERT_TRUE(kills()[1].victim_pose.has_value());
  // 45 degrees is pi/4, or 0.7853982 in radians. The position still comes from the transform.
  EXPECT_NEAR(kills()[1].victim_pose->yaw, 0.7853982F, 1e-6F);
  EXPECT_EQ(kills()[1].victim_pose->position, (Vector3{100, 0, 100}));

  // With record_shot_kills on, the log gets the same records as the list of the packet.
  EXPECT_EQ(t.world.res<ShotKillLog>(), (ShotKillLog(kills().begin(), kills().end())));
  // Matched salvos stay in flight for later kills.
  EXPECT_EQ(t.world.res<ShellsInFlight>().size(), 3U);
}

TEST_F(Projectiles, WithoutPositionsTheRecordingPlayerIsTheVictim) {
  add_recording_player();
  entity_for_game_id(t.world, EntityId(kSelfShip));  // known, but without a position
  t.ingest(ev::shot_kills(kAvatar, {kill(1, 5, {3, 0, 4})}), 20.0F);
  ASSERT_EQ(kills().size(), 1U);
  EXPECT_EQ(kills()[0].victim_id, EntityId(kSelfShip));
  // The fallback names a victim but makes up no pose for it, as there is no transform to read.
  EXPECT_FALSE(kills()[0].victim_pose.has_value());
  EXPECT_TRUE(t.world.res<ShotKillLog>().empty());  // not requested
}

TEST_F(Projectiles, TorpedoKillsRemoveTheirTorpedoBySwappingTheLastIn) {
  add_recording_player();
  t.ingest(torpedoes({torpedo(1, 1), torpedo(1, 2), torpedo(1, 3)}), 5.0F);
  // A copy of the list, so the launch order is still at hand after the removal has changed the
  // resource.
  const auto launched = t.world.res<TorpedoesInFlight>();
  t.ingest(ev::shot_kills(kAvatar, {kill(1, 1)}), 9.0F);
  // The last entry moves into the freed place: removing the first of {1, 2, 3} leaves {3, 2}. Code
  // that reads this list must not count on launch order.
  EXPECT_EQ(t.world.res<TorpedoesInFlight>(), (TorpedoesInFlight{launched[2], launched[1]}));
  EXPECT_FALSE(t.world.is_alive(launched[0]));
  // The kill is recorded like any other, without a salvo.
  ASSERT_EQ(kills().size(), 1U);
  EXPECT_FALSE(kills()[0].salvo.has_value());
}

TEST_F(Projectiles, SalvosExpireAtTheFirstShotKillEventThirtySecondsLater) {
  add_recording_player();
  t.ingest(shots({salvo(1, 10, {5})}), 10.0F);
  t.ingest(shots({salvo(1, 11, {6})}), 15.0F);
  const auto spawned = t.world.res<ShellsInFlight>();

  // Expiry runs on any shot kill event, even one without kills. At 39.9 the first salvo is 29.9
  // seconds old and stays; at 40.0 it is exactly 30 and goes, while the second is only 25 and
  // remains.
  t.ingest(ev::shot_kills(kAvatar, {}), 39.9F);
  EXPECT_EQ(t.world.res<ShellsInFlight>(), spawned);
  t.ingest(ev::shot_kills(kAvatar, {}), 40.0F);
  EXPECT_EQ(t.world.res<ShellsInFlight>(), (ShellsInFlight{spawned[1]}));
  EXPECT_FALSE(t.world.is_alive(spawned[0]));

  // An entry whose entity went elsewhere is dropped as well.
  t.world.despawn(spawned[1]);
  // The remaining salvo is only 26 seconds old here, so it is dropped for its missing entity and
  // not for its age.
  t.ingest(ev::shot_kills(kAvatar, {}), 41.0F);
  EXPECT_TRUE(t.world.res<ShellsInFlight>().empty());
}

}  // namespace
}  // namespace krev_battle_world
