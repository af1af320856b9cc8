/*
 * Checks how a battle is advanced to a target clock, how its shell hits reach the viewers that
 * follow a ship, and when a ship leaves a trail point. Scripted packets drive the advance first,
 * so that each stop, sample and staged hit can be traced by hand. The trail rules are then tried
 * on a small hand-built world, and the last tests run a recorded battle and compare it with
 * figures worked out separately. Across calls the caller carries two values: the clock the last
 * advance returned, and a cursor counting the hits already handed over. Each must go into the next
 * call unchanged.
 */
#include "quillhaven/replay/playback/advance.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <variant>
#include <vector>

#include "dovuzeruro/data/game_vfs.hpp"
#include "fuzz/sample_build.hpp"
#include "krev_battle_world/ingest/index.hpp"
#include "krev_battle_world/merged/merged_battle.hpp"
#include "krev_battle_world/view.hpp"
#include "krev_minimap_renderer/assets/map.hpp"
#include "krev_minimap_renderer/renderer/minimap_renderer.hpp"
#include "qh_test_log/capture.hpp"
#include "qh_test_paths/paths.hpp"

namespace quillhaven::replay::playback {
namespace {

// Both log captures below listen on this name.
constexpr const char* kTarget = "quillhaven::replay::renderer::playback";

// Sets just the victim and the shot id and leaves the rest at its defaults. That is enough here
// because Followed matches on the victim and writes down the shot id.
ShotHit hit_on(std::uint32_t victim, std::uint32_t shot) {
  ShotHit hit;
  hit.victim_id = EntityId(victim);
  hit.kill.shot_id = shot;
  return hit;
}

// A battle whose packets are a script: each step a clock or a failure, optionally adding shell hits.
struct Step {
  // A float is the clock this packet reports; a string is the error that advance() returns in its
  // place.
  std::variant<float, std::string> clock;
  std::vector<ShotHit> hits = {};
  bool raise_interrupt = false;  // someone asks to stop while this packet is applied
};

// Plays one step per advance() and records what is asked of it. The hit list grows and is never
// cleared, so a cursor into it keeps its meaning from one call to the next. The span from
// shot_hits() does not last as long: the next step with hits may reallocate the vector, so it has
// to be fetched again after an advance().
class ScriptedBattle final : public AdvanceTarget {
 public:
  ScriptedBattle(std::vector<Step> steps, std::atomic<bool>* interrupt = nullptr)
      : steps_(std::move(steps)), interrupt_(interrupt) {}

  std::expected<std::optional<float>, std::string> advance() override {
    // An empty optional marks the end of the battle. It comes back on each further call and is not
    // counted in applied.
    if (next_ >= steps_.size()) return std::nullopt;
    const Step& step = steps_[next_++];
    // Counting and adding hits come before the error check, so a failing packet still counts as
    // applied: the failing case below expects 3, with the failure as its third step.
    ++applied;
    for (const auto& hit : step.hits) hits_.push_back(hit);
    // The flag goes up while the packet is being applied, so the caller can notice it no earlier
    // than after this packet.
    if (step.raise_interrupt && interrupt_ != nullptr) interrupt_->store(true);
    if (const auto* error = std::get_if<std::string>(&step.clock)) return std::unexpected(*error);
    return std::get<float>(step.clock);
  }
  void refresh() override { ++refreshes; }
  void sample(float clock) override { samples.push_back(clock); }
  std::span<const ShotHit> shot_hits() const override { return hits_; }

  std::size_t applied = 0;
  std::size_t refreshes = 0;
  std::vector<float> samples;

 private:
  std::vector<Step> steps_;
  std::size_t next_ = 0;
  std::vector<ShotHit> hits_;
  // Not owned; null when the test has no interrupt to raise.
  std::atomic<bool>* interrupt_;
};

// Follows the given ships, one list per ship, like a set of armor event batches.
class Followed final : public HitStaging {
 public:
  // A ship given twice gets two lists, as when two viewers follow the same ship.
  explicit Followed(std::vector<std::uint32_t> ships) {
    for (auto ship : ships) lists.emplace_back(EntityId(ship), std::vector<std::uint32_t>{});
  }
  bool empty() const override { return lists.empty(); }
  // Returns how many lists took the hit: 0 when nobody follows the victim, 2 when two lists name
  // it.
  std::size_t stage(const ShotHit& hit) override {
    std::size_t matched = 0;
    for (auto& [ship, shots] : lists) {
      if (hit.victim_id == ship) {
        shots.push_back(hit.kill.shot_id);
        ++matched;
      }
    }
    return matched;
  }
  std::vector<std::pair<EntityId, std::vector<std::uint32_t>>> lists;
};

std::vector<Step> clocks(std::initializer_list<float> values) {
  std::vector<Step> out;
  for (float v : values) out.push_back({v});
  return out;
}

// Each row is one advance on a fresh battle. A tick ends when a packet with another clock is
// accepted, and the clock before it is then sampled. The clock the advance stops on is therefore
// not sampled yet: clocks 1 and 2 from a start of 0 give the single sample 1.
TEST(AdvanceBattle, StopsAtTheTargetAndSamplesOncePerTick) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    // A packet is accepted up to target + slack. With target 10, the seek rows take 10.5 and
    // refuse 10.7, and the playing row takes 10.01 and refuses 10.02.
    float start, target, slack;
    AdvanceResult result;
    // Includes the packet that ended the advance, because its clock is known only once it has been
    // applied. In the slack row three packets are applied although the resulting clock, 10.5,
    // belongs to the second.
    std::size_t applied;
    std::vector<float> samples;
  };
  const std::vector<Case> cases = {
      // The first packet overshoots at once: applied, but the clock stays the one before it.
      {"target behind the battle", clocks({51, 52}), 50, 10, kSeekSlack, {false, 50}, 1, {}},
      // While the clock is 0 no tick ends; the first sample comes with the second distinct clock.
      {"first sample", clocks({0, 0, 0.5F, 0.5F, 1, 1.5F}), 0, 100, kSeekSlack, {false, 1.5F}, 6, {0.5F, 1}},
      {"clock 0 after the start", clocks({1, 2, 0, 3}), 0, 100, kSeekSlack, {false, 2}, 3, {1}},
      {"slack reads a little past the target", clocks({10, 10.5F, 10.7F}), 9, 10, kSeekSlack, {false, 10.5F}, 3,
       {9, 10}},
      {"playing slack", clocks({10, 10.01F, 10.02F}), 9, 10, kPlayingSlack, {false, 10.01F}, 3, {9, 10}},
      {"end of the battle", clocks({1, 2}), 0, 100, kSeekSlack, {false, 2}, 2, {1}},
      {"nothing left", {}, 7, 100, kSeekSlack, {false, 7}, 0, {}},
      {"a failing step ends it like the end", {{1.0F}, {2.0F}, {std::string("arena ID mismatch")}, {3.0F}}, 0, 100,
       kSeekSlack, {false, 2}, 3, {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qh_test::LogCapture logs({kTarget});
    ScriptedBattle battle(c.steps);
    Followed none({});
    std::uint64_t cursor = 0;
    std::atomic<bool> interrupt{true};  // a stale request from before the call is dropped
    EXPECT_EQ(advance_battle(battle, c.start, c.target, c.slack, none, cursor, interrupt), c.result);
    EXPECT_EQ(battle.applied, c.applied);
    EXPECT_EQ(battle.samples, c.samples);
    // One refresh at the end of the call, however many packets it applied, even none.
    EXPECT_EQ(battle.refreshes, 1U);
    EXPECT_FALSE(interrupt.load());
    const auto messages = logs.messages();
    // True when the message was logged exactly once, so a repeated message would fail the failing
    // row too.
    const bool failed = std::ranges::count(messages, "merge step failed: arena ID mismatch") == 1;
    EXPECT_EQ(failed, std::string(c.name).starts_with("a failing"));
  }
}

TEST(AdvanceBattle, AnInterruptStopsBetweenPacketsAndIsHonouredOnce) {
  std::atomic<bool> interrupt{false};
  std::vector<Step> steps = clocks({1, 2, 3, 4, 5});
  // The request arrives inside the packet at 3. That packet is finished and its clock becomes the
  // result, while the one at 4 waits for the next call.
  steps[2].raise_interrupt = true;
  ScriptedBattle battle(steps, &interrupt);
  Followed none({});
  std::uint64_t cursor = 0;
  EXPECT_EQ(advance_battle(battle, 0, 100, kSeekSlack, none, cursor, interrupt), (AdvanceResult{true, 3}));
  EXPECT_EQ(battle.applied, 3U);
  EXPECT_EQ(battle.refreshes, 0U);  // no refresh after an interrupt
  EXPECT_FALSE(interrupt.load());   // consumed

  // The next call goes on from where the battle stopped.
  EXPECT_EQ(advance_battle(battle, 3, 100, kSeekSlack, none, cursor, interrupt), (AdvanceResult{false, 5}));
  EXPECT_EQ(battle.applied, 5U);
  // The first call samples 1 and 2 and stops on 3 without sampling it. The second is started with
  // clock 3, so the packet at 4 ends that tick and 3 is sampled then; no tick is lost or doubled
  // by the interrupt.
  EXPECT_EQ(battle.samples, (std::vector<float>{1, 2, 3, 4}));
}

TEST(AdvanceBattle, StagesEachHitOnceToTheShipsThatFollowItsVictim) {
  std::vector<Step> steps = clocks({1, 2, 3, 4});
  steps[0].hits = {hit_on(7, 1), hit_on(8, 2)};
  steps[2].hits = {hit_on(7, 3)};
  // Ship 9 is followed by nobody, so shot 4 must move the cursor without landing in a list.
  steps[3].hits = {hit_on(9, 4), hit_on(7, 5)};

  // Without followed ships nothing is staged and the cursor stays.
  {
    ScriptedBattle battle(steps);
    Followed none({});
    std::uint64_t cursor = 0;
    std::atomic<bool> interrupt{false};
    (void)advance_battle(battle, 0, 100, kSeekSlack, none, cursor, interrupt);
    // Because the cursor has not moved, a ship followed later would still receive the hits from
    // the beginning.
    EXPECT_EQ(cursor, 0U);
  }

  ScriptedBattle battle(steps);
  // Ship 7 is followed twice, and each of its two lists must get all of its hits.
  Followed followed({7, 8, 7});
  std::uint64_t cursor = 0;
  std::atomic<bool> interrupt{false};
  // The packet at 3 overshoots: applied, its hit is staged by the next advance.
  (void)advance_battle(battle, 0, 2.5F, 0, followed, cursor, interrupt);
  // Both hits of the packet at 1 are staged. The battle's list already holds a third from the
  // overshooting packet, which the cursor leaves for later.
  EXPECT_EQ(cursor, 2U);
  (void)advance_battle(battle, 3, 100, 0, followed, cursor, interrupt);
  // The cursor counts hits looked at, not hits matched: all five are behind it, though shot 4
  // matched no ship.
  EXPECT_EQ(cursor, 5U);
  EXPECT_EQ(followed.lists[0].second, (std::vector<std::uint32_t>{1, 3, 5}));
  EXPECT_EQ(followed.lists[1].second, (std::vector<std::uint32_t>{2}));
  EXPECT_EQ(followed.lists[2].second, (std::vector<std::uint32_t>{1, 3, 5}));
}

TEST(AdvanceBattle, ACursorPastTheListMeansANewWorldStagedWhole) {
  const std::vector<ShotHit> hits = {hit_on(7, 1), hit_on(7, 2)};
  Followed followed({7});
  // A cursor of 10 cannot belong to a list of 2 hits, so staging starts again from the first hit
  // and both are handed over.
  std::uint64_t cursor = 10;
  qh_test::LogCapture logs({kTarget});
  EXPECT_EQ(push_shot_hits_to_staging(hits, followed, cursor), 2U);
  EXPECT_EQ(cursor, 2U);
  // Nothing lies past the cursor now. The call stages nothing and logs nothing either, as the
  // single message below shows.
  EXPECT_EQ(push_shot_hits_to_staging(hits, followed, cursor), 0U);
  EXPECT_EQ(followed.lists[0].second, (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(logs.messages(),
            (std::vector<std::string>{"push_shot_hits_to_staging: 2 new hits, 2 matched staging targets"}));
}

TEST(TrailVisibility, NotAtOrAfterDeathAndOnlyForLiveShips) {
  krev_battle_world::DeathRecords deaths;
  deaths[EntityId(1)].clock = 100;
  // Ship 4 is left out on purpose: a ship without a flag is treated like one whose flag is down.
  const ShipFlags flags = {{EntityId(1), true}, {EntityId(2), true}, {EntityId(3), false}};
  struct Case {
    std::uint32_t id;
    float clock;
    bool visible;
  };
  // With a death at 100, a clock of 99.9 is visible and 100 is not. NaN is hidden as well, since
  // it does not compare as less than the death clock. Ship 2 has no death record and stays
  // visible, while ship 3 is hidden by its flag alone.
  for (const Case c : {Case{1, 99.9F, true}, Case{1, 100, false}, Case{1, 150, false}, Case{1, NAN, false},
                       Case{2, 150, true}, Case{3, 1, false}, Case{4, 1, false}}) {
    EXPECT_EQ(is_trail_visible(deaths, c.clock, flags, EntityId(c.id)), c.visible) << c.id << " at " << c.clock;
  }
}

TEST(TrailVisibility, TheMapCentreWhateverTheSpaceSize) {
  // The world origin must land on 384, half of the 768 side that bounds the trail points further
  // down, so the space size may scale distances but not move the centre.
  for (const double space : {600.0, 1200.0, 48000.0}) {
    const auto at = krev_minimap_renderer::map_transform(0, 0, space);
    EXPECT_FLOAT_EQ(at.x, 384);
    EXPECT_FLOAT_EQ(at.y, 384);
  }
}

// A sample gives each afloat ship one point, from its world position or else its minimap placement.
TEST(TrailSample, OnePointPerAfloatShipFromItsPositionOrElseItsPlacement) {
  namespace bw = krev_battle_world;
  bw::ComponentWorld world;
  // The speed is 100 plus the id, so a recorded point also tells which ship it came from: ship 3
  // must show 103.
  const auto ship = [&](std::uint32_t id, bool alive) {
    const bw::Entity entity = bw::entity_for_game_id(world, EntityId(id));
    bw::VehicleState state;
    state.props.alive = alive;
    state.props.speed = static_cast<std::uint16_t>(100 + id);
    world.insert(entity, state);
    return entity;
  };
  // The middle component stays 0; the expected points are computed from x and z alone.
  const auto at = [](float x, float z) { return bw::Transform3d{{x, 0, z}, {}, 0}; };
  world.insert(ship(1, true), at(1000, -500));
  world.insert(ship(2, true), bw::MinimapPlacement{.x = 0.25F, .y = -0.5F});
  const bw::Entity both = ship(3, true);  // its world position wins
  world.insert(both, at(-300, 200));
  world.insert(both, bw::MinimapPlacement{.x = 0.9F, .y = 0.9F});
  world.insert(ship(4, false), at(10, 10));  // sunk: flag down
  world.insert(ship(5, true), at(20, 20));   // dead by the records
  // The alive flag is still up, so the record alone has to hide this ship: a death at 10 is not
  // later than the sample at 10. Ship 8 dies at 11 and still gets its point.
  world.res_mut<bw::DeathRecords>()[EntityId(5)].clock = 10;
  world.insert(bw::entity_for_game_id(world, EntityId(6)), at(30, 30));  // not a ship
  (void)ship(7, true);                                                   // nowhere
  world.insert(ship(8, true), at(40, 40));  // dies later
  world.res_mut<bw::DeathRecords>()[EntityId(8)].clock = 11;

  const auto cache = bw::ViewCache::build(world);
  const bw::WorldView view(dovuzeruro::rpc::GameType::RandomBattle, world, cache);
  // The 1200 here must match the space size used for the expected points, or the positions would
  // be scaled differently.
  krev_minimap_renderer::MinimapRenderer renderer(1200, nullptr, {},
                                                  krev_minimap_renderer::MinimapOptions::playback_defaults());
  record_trail_sample(renderer, view, 10);

  const auto expected = [](double x, double z, std::uint16_t speed) {
    const auto p = krev_minimap_renderer::map_transform(x, z, 1200);
    return krev_minimap_renderer::RecordedTrailPoint{p.x, p.y, 10, speed};
  };
  // Ships 4 to 7 are missing because none of them may get a point. The placement of ship 2 is
  // stored packed, so it is decoded to world coordinates before the map transform.
  const std::map<std::uint32_t, krev_minimap_renderer::RecordedTrailPoint> want = {
      {1, expected(1000, -500, 101)},
      {2, expected(krev_minimap_renderer::decode_packed(0.25F), krev_minimap_renderer::decode_packed(-0.5F), 102)},
      {3, expected(-300, 200, 103)},
      {8, expected(40, 40, 108)}};
  // The loop below looks up just the expected ships; this size check is what catches a point for
  // any other.
  ASSERT_EQ(renderer.trails.size(), want.size());
  for (const auto& [id, point] : want) {
    const auto found = renderer.trails.find(EntityId(id));
    ASSERT_NE(found, renderer.trails.end()) << id;
    ASSERT_EQ(found->second.size(), 1U) << id;
    const auto& got = found->second.front();
    EXPECT_NEAR(got.x, point.x, 1e-4) << id;
    EXPECT_NEAR(got.y, point.y, 1e-4) << id;
    EXPECT_EQ(got.clock, point.clock);
    EXPECT_EQ(got.speed, point.speed) << id;
  }

  // Without a known map size nothing is recorded.
  krev_minimap_renderer::MinimapRenderer unsized(std::nullopt, nullptr, {},
                                                 krev_minimap_renderer::MinimapOptions::playback_defaults());
  record_trail_sample(unsized, view, 10);
  EXPECT_TRUE(unsized.trails.empty());
}

// The sample installation's first battle, recorded by two players.
class SampleBattle : public testing::Test {
 protected:
  // Without sample data the tests are skipped, not failed. A skip or a fatal failure here also
  // keeps the test body from running, so the tests may use the build, the replay and the map size
  // without checking them again.
  void SetUp() override {
    build = bw_sample::sample_build();
    if (build == nullptr) GTEST_SKIP() << "no sample data";
    auto loaded = krev_replays::ReplayFile::from_file(qh_test_paths::sample_dir() / "replays" /
                                                      "20260403_210509_first_battle_Rook.krevreplay");
    ASSERT_TRUE(loaded);
    replay = std::move(*loaded);
    version = krev_core::GameVersion::try_from_client_exe(replay->meta.clientVersionFromExe).value();
    const auto& root = qh_test_paths::sample_dir();
    const auto vfs =
        dovuzeruro::data::build_game_vfs(root, dovuzeruro::data::find_game_builds(root).value().at(0), false).value();
    // The map size is looked up by the map name in the replay, so the replay has to be loaded
    // first.
    space = krev_minimap_renderer::assets::load_map_metadata(replay->meta.mapName, vfs);
    ASSERT_TRUE(space);
  }

  // Each call creates a new battle from the same replay, so a test can run it to the end without
  // affecting anything kept in the fixture.
  krev_battle_world::merged::MergedBattle battle() const {
    auto merged = krev_battle_world::merged::MergedBattle::create(build->provider->entity_specs(), *build->provider,
                                                                  build->constants, version, *replay, {});
    EXPECT_TRUE(merged);
    return std::move(*merged);
  }
  krev_minimap_renderer::MinimapRenderer renderer() const {
    return {static_cast<std::uint32_t>(*space), build->provider, version,
            krev_minimap_renderer::MinimapOptions::playback_defaults()};
  }

  // Not owned by the fixture; null when there is no sample data.
  const bw_sample::SampleBuild* build = nullptr;
  std::optional<krev_replays::ReplayFile> replay;
  krev_core::GameVersion version;
  std::optional<std::int32_t> space;
};

// Follows every ship that is hit, in order of the first hit.
class AllVictims final : public HitStaging {
 public:
  // Must be false even before the first hit, because an advance with empty staging hands over
  // nothing and leaves the cursor where it was.
  bool empty() const override { return false; }
  std::size_t stage(const ShotHit& hit) override {
    // Keeps the whole hit, not just its shot id, so the result can be compared with the battle's
    // own log.
    staged.push_back(hit);
    return 1;
  }
  std::vector<ShotHit> staged;
};

TEST_F(SampleBattle, AdvancesInStepsLikeInOneGoAndStagesEveryHitOnce) {
  auto stepped = battle();
  // Done before the first advance, so that it applies from the first packet on.
  keep_shot_hits(stepped);
  auto drawn = renderer();
  AllVictims staging;
  std::uint64_t cursor = 0;
  std::atomic<bool> interrupt{false};
  float clock = 0;
  // Targets run from 20 to 1980, which makes 99 calls. Once the packets are used up, further calls
  // return the clock they were given, so the battle's real length need not be known.
  for (float target = 20; target < 2000; target += 20) {
    const auto result = advance_battle(stepped, drawn, clock, target, kSeekSlack, staging, cursor, interrupt);
    ASSERT_FALSE(result.interrupted);
    EXPECT_GE(result.clock, clock);
    clock = result.clock;
  }
  const auto& log = stepped.world().world().res<krev_battle_world::ShotKillLog>();
  ASSERT_FALSE(log.empty());
  // Equality of the two lists covers order as well: a hit lost, repeated or swapped where one call
  // ends and the next begins would show here.
  EXPECT_EQ(staging.staged, std::vector<ShotHit>(log.begin(), log.end()));
  EXPECT_EQ(cursor, log.size());

  // Trail points: one per tick at most, inside the map, stamped in order, none for a sunk ship from its death on.
  ASSERT_FALSE(drawn.trails.empty());
  const auto view = stepped.world().view();
  for (const auto& [id, points] : drawn.trails) {
    EXPECT_TRUE(std::ranges::is_sorted(points, {}, &krev_minimap_renderer::RecordedTrailPoint::clock));
    for (const auto& p : points) {
      EXPECT_TRUE(p.x >= 0 && p.x <= 768 && p.y >= 0 && p.y <= 768) << p.x << "," << p.y;
      // The view is taken after the last advance, so it knows deaths that came long after a point
      // was recorded. A ship without a record has no upper limit for its points.
      if (const auto death = view.deaths().find(id); death != view.deaths().end()) {
        EXPECT_LT(p.clock, death->second.clock);
      }
    }
  }
}

TEST_F(SampleBattle, FlightTimesCountEveryHitOnce) {
  const auto times = collect_salvo_flight_times(*replay, *build->provider, build->constants, version);

  // The same means straight from the battle's full hit log.
  auto world = krev_battle_world::BattleWorld::create(replay->meta, *build->provider, &build->constants);
  ASSERT_TRUE(world);
  // Set before the stream is processed, since the log is filled while the packets go through.
  world->options.record_shot_kills = true;
  ASSERT_TRUE(world->process_stream(build->provider->entity_specs(), replay->packet_data));
  // Keyed by shooter and spawn clock, with the sum and number of flights as the value. Hits 3.0 s
  // and 3.4 s after the same spawn share an entry and give a mean of 3.2 s. A float works as a key
  // because hits of one salvo carry the identical spawn clock.
  std::map<std::pair<std::uint32_t, float>, std::pair<double, int>> sums;
  for (const auto& hit : world->world().res<krev_battle_world::ShotKillLog>()) {
    // A hit without a salvo has no spawn clock to measure from.
    if (!hit.salvo) continue;
    const float flight = hit.clock - hit.salvo->spawn_clock;
    // Written as a negation so that NaN is skipped along with zero and negative times.
    if (!(flight > 0)) continue;
    auto& [sum, count] = sums[{hit.kill.owner_id, hit.salvo->spawn_clock}];
    sum += flight;
    ++count;
  }
  ASSERT_FALSE(sums.empty());
  std::size_t salvos = 0;
  for (const auto& [shooter, list] : times) salvos += list.size();
  // The loop below proves that each expected salvo is present; the equal totals prove that there
  // are no others.
  EXPECT_EQ(salvos, sums.size());
  for (const auto& [key, entry] : sums) {
    const auto& list = times.at(key.first);
    const auto it = std::ranges::find(list, key.second, &krev_battle_world::SalvoFlightTime::shot_clock);
    ASSERT_NE(it, list.end());
    EXPECT_NEAR(it->flight_time, entry.first / entry.second, 1e-4);
  }
}

TEST_F(SampleBattle, AReplayWhoseVersionDoesNotParseHasNoFlightTimes) {
  // Works on a copy. The version argument passed below is still a valid one, so the unreadable
  // text in the replay alone must lead to the empty result.
  auto broken = *replay;
  broken.meta.clientVersionFromExe = "not a version";
  EXPECT_TRUE(collect_salvo_flight_times(broken, *build->provider, build->constants, version).empty());
}

}  // namespace
}  // namespace quillhaven::replay::playback
