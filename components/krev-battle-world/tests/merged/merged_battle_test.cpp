/*
 * Plays sample recordings through a MergedBattle and checks which packets reach the world, in what
 * order and from whose perspective. A test creates the battle, may hook a recording decoder into
 * its world, and then advances it until the end or a refusal. The decoder has to be in place
 * before the first advance, or the packets applied until then are missing from the record.
 * Expected totals come from parsing the same packet data separately, not from the merge itself.
 * Refusals are covered both at creation and in the middle of play.
 */
#include "krev_battle_world/merged/merged_battle.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qh_test_log/capture.hpp"
#include "sample_replays.hpp"

namespace krev_battle_world::merged {
namespace {

namespace rpc = dovuzeruro::rpc;
using namespace merged_test;
using krev_replays::Packet;

// The arena id that the first two recordings share. The third one has the next higher id, which is
// the smallest difference a comparison must notice.
constexpr std::uint64_t kFirstArena = 0x1234'5678'9ABC'0000;

// Uses a parser of its own, so the result does not depend on the merging under test. A failed
// parse is reported and counted as 0, which lets the test go on without reading a missing result.
std::size_t packet_count(const ReplayFile& replay) {
  krev_replays::PacketParser parser(sample_specs(), {});
  auto packets = krev_replays::parse_all_packets(parser, replay.packet_data);
  EXPECT_TRUE(packets);
  return packets ? packets->size() : 0;
}

// Replays are numbered with the primary as 0 and the merges from 1 in the order given here. Errors
// and warnings use these numbers.
std::expected<MergedBattle, MergeError> merge(const ReplayFile& primary, std::vector<const ReplayFile*> merges = {}) {
  return MergedBattle::create(sample_specs(), *sample().provider, sample().constants, {}, primary, merges);
}

// What the world was given: the perspective it was set to and what the packet was.
struct Applied {
  // Empty while the world has no perspective set, as when a single replay is played.
  std::optional<std::uint64_t> team;
  std::string what;  // a method's or property's name, or "position"
  // Stays 0 for packet kinds the recorder does not look into.
  std::uint32_t entity = 0;
};

// The decoder keeps references to the world and the list, so both must stay in place for as long
// as the battle is advanced.
void record_applied(BattleWorld& world, std::vector<Applied>& applied) {
  world.set_decoder([&world, &applied](const krev_replays::analyzer::DecoderContext& context, Packet&& packet) {
    Applied a{world.perspective_team(), "", 0};
    if (const auto* m = std::get_if<krev_replays::packets::EntityMethod>(&packet.payload)) {
      a = {a.team, m->method, m->entity_id};
    } else if (const auto* p = std::get_if<krev_replays::packets::EntityProperty>(&packet.payload)) {
      a = {a.team, p->property, p->entity_id};
    } else if (const auto* n = std::get_if<krev_replays::packets::NestedProperty>(&packet.payload)) {
      a = {a.team, n->property, n->entity_id};
    } else if (const auto* position = std::get_if<krev_replays::packets::Position>(&packet.payload)) {
      a = {a.team, "position", position->entity_id};
    }
    applied.push_back(std::move(a));
    // Hands the packet to the normal decoder, so the world evolves as it would without the
    // recorder. The packet is moved away here, which is why its name and entity are noted first.
    return krev_replays::analyzer::decode_packet(context, std::move(packet));
  });
}

// Advances to the end; the number of packets read, or the refusal.
std::expected<std::size_t, MergeError> run(MergedBattle& battle) {
  std::size_t steps = 0;
  while (true) {
    auto step = battle.advance();
    // A step has three outcomes: an error is a refusal, an empty optional is the end, and a value
    // means one packet was read.
    if (!step) return std::unexpected(step.error());
    if (!*step) return steps;
    ++steps;
  }
}

// This advances the battle itself, so calling it before the end uses up a packet.
bool at_end(MergedBattle& battle) {
  const auto step = battle.advance();
  return step && !*step;
}

// An entity of 0 matches any entity. Packets recorded without a perspective match no team.
std::size_t count(const std::vector<Applied>& applied, std::uint64_t team, std::string_view what,
                  std::uint32_t entity = 0) {
  return static_cast<std::size_t>(std::count_if(applied.begin(), applied.end(), [&](const Applied& a) {
    return a.team == team && a.what == what && (entity == 0 || a.entity == entity);
  }));
}

TEST(MergedBattle, MergesTwoRecordingsOfOneBattle) {
  const ReplayFile rook = sample_replay(kRook);
  const ReplayFile wren = sample_replay(kWren);
  auto battle = merge(rook, {&wren});
  ASSERT_TRUE(battle) << battle.error().to_string();
  EXPECT_EQ(battle->perspective_teams(), (std::vector<std::optional<std::int64_t>>{0, 1}));
  // The clock, tracks and vehicle facts are already complete before the first advance, because
  // creation runs through the replays once.
  EXPECT_EQ(battle->latest_clock(), 31.0f);
  // Both recordings saw every ship at the same clocks: one sample per clock is kept.
  EXPECT_EQ(battle->entity_tracks()->at(EntityId(2001)).positions.size(), 40u);
  EXPECT_EQ(battle->vehicle_facts().size(), 3u);

  std::vector<Applied> applied;
  record_applied(battle->world(), applied);
  const auto read = run(*battle);
  ASSERT_TRUE(read) << read.error().to_string();
  // Counts every packet read from both replays, including those of the second that are not applied
  // to the world.
  EXPECT_EQ(*read, packet_count(rook) + packet_count(wren));
  EXPECT_EQ(battle->arena_ids(), (std::vector<std::optional<std::uint64_t>>{kFirstArena, kFirstArena}));
  EXPECT_TRUE(battle->arena_ids_verified());
  EXPECT_FALSE(battle->unreadable(0) || battle->unreadable(1));
  EXPECT_TRUE(battle->entity_is_vehicle(EntityId(2001)));   // sunk and gone, still a ship
  EXPECT_FALSE(battle->entity_is_vehicle(EntityId(3000)));  // the battle logic
  EXPECT_FALSE(battle->entity_is_vehicle(EntityId(424242)));

  // Equal clocks at the start: the primary goes first. Then all of it is applied, and from the other replay
  // only ship positions and properties and the shared calls.
  ASSERT_FALSE(applied.empty());
  EXPECT_EQ(applied.front().team, 0u);
  EXPECT_EQ(static_cast<std::size_t>(
                std::count_if(applied.begin(), applied.end(), [](const Applied& a) { return a.team == 0u; })),
            packet_count(rook));
  for (const Applied& a : applied) {
    if (a.team == 1u) {
      // Ship ids lie between 2000 and 2999, so 2001 / 1000 gives 2, while the battle logic at 3000
      // gives 3.
      EXPECT_TRUE(a.what == "position" || a.entity / 1000 == 2 || is_perspective_method(a.what))
          << a.what << " " << a.entity;
    }
  }
  // A call that is not shared between perspectives is taken from the primary only, or it would
  // count twice.
  EXPECT_EQ(count(applied, 1, "receiveDamageStat"), 0u);
  EXPECT_EQ(count(applied, 0, "receiveDamageStat"), 1u);
  EXPECT_EQ(count(applied, 1, "receiveArtilleryShots"), 2u);  // the HE salvos, then the salvo of shot 7
  EXPECT_EQ(count(applied, 1, "position", 2001), 40u);
  EXPECT_EQ(count(applied, 1, "health", 2001), 4u);
  EXPECT_EQ(count(applied, 0, "battleStage", 3000), 1u);
  EXPECT_EQ(count(applied, 1, "battleStage", 3000), 0u);  // not a ship

  // The end is reported again and again; the world comes out with what was applied.
  EXPECT_TRUE(at_end(*battle));
  // Moves out of the battle, so everything asked of it has to come before this line.
  const BattleWorld primary = std::move(*battle).into_primary_world();
  EXPECT_EQ(primary.world().res<BattleClock>().value, 31.0f);
}

TEST(MergedBattle, PlaysASingleReplayInFull) {
  const ReplayFile rook = sample_replay(kRook);
  auto battle = merge(rook);
  ASSERT_TRUE(battle);
  // With no second replay there is nothing to compare, so the ids count as verified before any
  // packet is read.
  EXPECT_TRUE(battle->arena_ids_verified());
  std::vector<Applied> applied;
  record_applied(battle->world(), applied);
  const auto read = run(*battle);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, packet_count(rook));
  EXPECT_EQ(applied.size(), packet_count(rook));
  EXPECT_TRUE(std::all_of(applied.begin(), applied.end(), [](const Applied& a) { return !a.team; }));
  EXPECT_TRUE(battle->finished(0));
}

TEST(MergedBattle, RefusesAReplayOfAnotherBattle) {
  const ReplayFile rook = sample_replay(kRook);
  const ReplayFile tern = sample_replay(kTern);
  auto battle = merge(rook, {&tern});
  // Creation succeeds because the arena ids are only compared while the packets are played.
  ASSERT_TRUE(battle) << battle.error().to_string();
  std::size_t steps = 0;
  // Declared outside the loop so that the error is still there afterwards. The loop also stops at
  // a normal end, and the check after it tells the two apart.
  std::expected<std::optional<float>, MergeError> step;
  while ((step = battle->advance()) && *step) ++steps;
  ASSERT_FALSE(step);
  EXPECT_EQ(step.error(), MergeError(MergeError::ArenaIdMismatch{kFirstArena, kFirstArena + 1, 1}));
  EXPECT_EQ(step.error().to_string(),
            "arena ID mismatch: replays are not from the same match (primary=1311768467463733248, "
            "merge #1=1311768467463733249)");
  // Refused on the step that read the later of the two ids, well before either replay ended.
  EXPECT_TRUE(battle->arena_ids()[0] && battle->arena_ids()[1]);
  EXPECT_LT(steps, packet_count(rook));
}

TEST(MergedBattle, RefusesAnotherVersionOrAPrimaryWithoutOne) {
  const ReplayFile rook = sample_replay(kRook);
  ReplayFile wren = sample_replay(kWren);
  wren.meta.clientVersionFromExe += "1";
  // The primary merged with itself passes the version check, so the error must name the second
  // merge, with number 2 and its player.
  auto refused = merge(rook, {&rook, &wren});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), MergeError(MergeError::VersionMismatch{rook.meta.clientVersionFromExe,
                                                                    wren.meta.clientVersionFromExe, "Wren", 2}));

  // A primary whose own version cannot be read gets an error of its own kind, even with nothing to
  // compare it to.
  ReplayFile broken = rook;
  broken.meta.clientVersionFromExe = "0,12";
  auto unusable = merge(broken);
  ASSERT_FALSE(unusable);
  ASSERT_NE(unusable.error().get_if<MergeError::UnusablePrimary>(), nullptr);
  EXPECT_TRUE(unusable.error().to_string().starts_with("invalid client version \"0,12\""))
      << unusable.error().to_string();
}

TEST(MergedBattle, AReplayThatBreaksEndsAloneWithAWarning) {
  const ReplayFile rook = sample_replay(kRook);
  ReplayFile wren = sample_replay(kWren);
  // Only the packet data is cut. The metadata stays whole, so the version check still passes and
  // the break shows up during reading.
  wren.packet_data.resize(wren.packet_data.size() / 2);

  qh_test::LogCapture log({"krev_battle_world::merged"});
  auto battle = merge(rook, {&wren});
  ASSERT_TRUE(battle);
  log.clear();  // the pre-pass has warned once already
  const auto read = run(*battle);
  // A merged replay that breaks off is no refusal: the run goes on to the end with the other one.
  ASSERT_TRUE(read) << read.error().to_string();
  EXPECT_TRUE(battle->unreadable(1));
  EXPECT_FALSE(battle->unreadable(0));
  const auto messages = log.messages();
  // One warning for the whole run, not one for each later step.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages[0].starts_with("merge: replay #1 ends at an unreadable packet: ")) << messages[0];
  EXPECT_TRUE(at_end(*battle));
}

}  // namespace
}  // namespace krev_battle_world::merged
