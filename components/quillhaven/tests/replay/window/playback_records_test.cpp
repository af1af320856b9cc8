/*
 * Checks the steps that feed a replay window from battle data: summarizing a player's build,
 * adding builds and armor bridge rosters for the players, and publishing frames to the window and
 * to a session channel. A small parameter provider and a fake ship supply the input, so the
 * expected names can be traced to the constants and catalogue entries here. The functions under
 * test write into lock-guarded shared state, and the tests read it back through copies. The last
 * test publishes from a second thread while a reader takes the same lock.
 */
#include "quillhaven/replay/window/playback_records.hpp"

#include "dovuzeruro/gettext/catalog.hpp"
#include "krev_replay_insights/player_build/resolver.hpp"
#include "krev_replays/analyzer/replay_player.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include <string>
#include <vector>

namespace quillhaven::replay::window {
namespace {

// The tests look at how many commands a frame holds and not at what they draw, so identical
// default dots are enough.
DrawCommands dots(std::size_t count) { return DrawCommands(count, DrawCommand(DrawCommand::TorpedoDot{})); }

namespace gp = dovuzeruro::game_params;
using krev_replays::analyzer::SkillShipClass;
using krev_replays::analyzer::VehicleProps;

constexpr std::uint64_t kShip = 100;
constexpr std::uint64_t kCaptain = 7;
constexpr std::uint64_t kAiming = 200;  // an upgrade with a catalogue title and text
constexpr std::uint64_t kBare = 201;    // an upgrade with neither
constexpr std::uint64_t kFlag = 300;    // a signal flag
constexpr std::uint64_t kCamo = 301;    // an exterior that is not a flag
constexpr std::uint64_t kHull = 400;    // a module
const krev_core::GameVersion kVersion{12, 3, 0, 0};

// Without a species the kind stays unset and does not fall back to a default; the captain and the
// hull are built that way.
gp::Param param(std::uint64_t id, std::string index, std::string name, std::optional<gp::Species> species,
                gp::ParamData data) {
  std::optional<gp::ParamSpecies> kind;
  if (species) kind = gp::ParamSpecies{*species};
  return gp::Param{gp::GameParamId{id}, std::move(index), std::move(name), kind, "", std::move(data)};
}

// The type number is what a learned-skills list refers to: the tests learn {10}, which is
// DetectionAlert, and leave GmTurn with 20 unlearned.
gp::CrewSkill skill(std::string name, std::uint32_t type) {
  gp::CrewSkill s;
  s.internal_name = std::move(name);
  s.skill_type = type;
  return s;
}

std::shared_ptr<Provider> make_provider() {
  gp::Crew crew;
  crew.skills = std::make_shared<const std::vector<gp::CrewSkill>>(
      std::vector<gp::CrewSkill>{skill("DetectionAlert", 10), skill("GmTurn", 20)});
  // Both exteriors hold the same default data. The species passed to param is what makes one a
  // signal and the other camouflage.
  gp::Exterior flag;
  gp::Exterior camo;
  auto provider = Provider::from_parts({param(kShip, "PASD001", "PASD001_Ship", gp::Species::Destroyer, gp::Vehicle{}),
                                        param(kCaptain, "PCW001", "PCW001_Commander", std::nullopt, crew),
                                        param(kAiming, "PCM001", "PCM001", gp::Species::Upgrade, gp::Modernization{}),
                                        param(kBare, "PCM002", "PCM002", gp::Species::Upgrade, gp::Modernization{}),
                                        param(kFlag, "PCEF001", "PCEF001_Flag", gp::Species::Flags, flag),
                                        param(kCamo, "PCEC001", "PCEC001_Camo", gp::Species::Camouflage, camo),
                                        param(kHull, "PAUH001", "PAUH001_Hull", std::nullopt, gp::Unit{})},
                                       {});
  // Titles are found by keys made from the index, as IDS_TITLE_PCM001, or from the skill name in
  // upper snake case, as DetectionAlert becomes DETECTION_ALERT. PCM002 and GmTurn have no entry
  // on purpose, so that the tests can see what is shown in place of a title.
  provider->set_translations(dovuzeruro::gettext::MessageCatalog::from_map({
      {"IDS_TITLE_PCM001", "Aiming Systems"},
      {"IDS_DESC_PCM001", "Better aim"},
      {"IDS_SKILL_DETECTION_ALERT", "Incoming Fire Alert"},
      {"IDS_PCW001", "Captain Ames"},
      {"IDS_PASD001", "Swift"},
  }));
  return provider;
}

// Reports the index and name of kShip whatever id it is given. The species is free text, so a test
// can pass one that matches no ship class.
class FakeShip final : public krev_replays::analyzer::ShipParam {
 public:
  FakeShip(std::uint64_t id, std::string species) : id_(id), species_(std::move(species)) {}
  krev_core::GameParamId id() const override { return krev_core::GameParamId(id_); }
  std::string_view index() const override { return "PASD001"; }
  std::string_view name() const override { return "PASD001_Ship"; }
  // The view points into the member string and is valid only while this ship exists.
  std::string_view species() const override { return species_; }

 private:
  std::uint64_t id_;
  std::string species_;
};

krev_battle_world::SharedPlayer player(std::string name, std::int64_t team, std::string species) {
  krev_replays::analyzer::PlayerStateData state;
  state.username = std::move(name);
  state.team_id = team;
  return std::make_shared<krev_replays::analyzer::ReplayPlayer>(
      state, std::make_shared<const FakeShip>(kShip, std::move(species)), 0);
}

// A captain id of 0 gives the same fitting without a commander; the ids otherwise match the
// parameters in make_provider.
VehicleProps fitted_destroyer(std::uint64_t captain = kCaptain) {
  VehicleProps props;
  props.crew_params_id = krev_core::GameParamId(captain);
  dovuzeruro::rpc::ShipConfig config;
  config.ship_params_id = krev_core::GameParamId(kShip);
  config.units = {kHull};
  config.modernization = {kAiming, kBare};
  // The camouflage stands before the flag, so taking the first exterior as a signal would give the
  // wrong result.
  config.exteriors = {kCamo, kFlag};
  props.ship_config = config;
  // Learned skills are stored by ship class, so the list has to sit in the slot of the class that
  // the player's species names.
  props.learned_skills[static_cast<std::size_t>(SkillShipClass::Destroyer)] = {10};
  return props;
}

// gtest makes a new fixture object for each test, so builds and frames stored in shared do not
// carry over from one test to the next.
class PlaybackRecords : public ::testing::Test {
 protected:
  std::shared_ptr<Provider> provider = make_provider();
  SharedState shared = util::threads::make_shared_locked<RendererSharedState>();
};

TEST_F(PlaybackRecords, ABuildSummaryNamesTheCaptainSkillsUpgradesAndOnlyTheFlags) {
  // The facts are passed in directly, which tests the summary apart from reading a vehicle's
  // state.
  auto inventory = krev_replay_insights::player_build::build_inventory_from_facts(
      *provider, gp::GameParamId{kShip}, {}, std::vector<gp::GameParamId>{{kAiming}, {kBare}},
      gp::GameParamId{kCaptain}, std::vector<std::uint8_t>{10}, std::vector<gp::GameParamId>{{kCamo}, {kFlag}}, {},
      gp::Species::Destroyer);
  // This has to be an assertion that ends the test, because the next statement dereferences the
  // optional.
  ASSERT_TRUE(inventory.has_value());
  const PlayerBuildSummary summary = summarize_player_build(*inventory, *provider, kVersion);

  EXPECT_EQ(summary.captain_name, "Captain Ames");
  ASSERT_EQ(summary.skills.size(), 1U);
  EXPECT_EQ(summary.skills[0].group, 1);
  // Both skills of the crew are listed, learned or not. GmTurn comes first although the crew holds
  // it second, so the order is not that of the crew's list.
  ASSERT_EQ(summary.skills[0].entries.size(), 2U);
  const SkillEntry& turn = summary.skills[0].entries[0];
  const SkillEntry& alert = summary.skills[0].entries[1];
  EXPECT_EQ(turn.icon_key, "gm_turn");
  EXPECT_EQ(turn.title, "GmTurn");  // no catalogue title: the skill's own name
  EXPECT_FALSE(turn.learned);
  EXPECT_EQ(alert.icon_key, "detection_alert");
  EXPECT_EQ(alert.title, "Incoming Fire Alert");
  EXPECT_TRUE(alert.learned);

  EXPECT_EQ(summary.upgrades,
            (std::vector<BuildItemDisplay>{{"PCM001", "Aiming Systems", "Better aim"}, {"PCM002", "PCM002", ""}}));
  ASSERT_EQ(summary.signals.size(), 1U);
  EXPECT_EQ(summary.signals[0].name, "PCEF001_Flag");
}

TEST_F(PlaybackRecords, WithoutACaptainThereIsNoCaptainNameAndTheRestIsStillDescribed) {
  auto inventory = krev_replay_insights::player_build::build_inventory_from_facts(
      *provider, gp::GameParamId{kShip}, {}, std::vector<gp::GameParamId>{{kAiming}}, std::nullopt, {}, {}, {},
      gp::Species::Destroyer);
  ASSERT_TRUE(inventory.has_value());
  const PlayerBuildSummary summary = summarize_player_build(*inventory, *provider, kVersion);
  // The name is unset, not an empty text, so a caller has to test it before use.
  EXPECT_FALSE(summary.captain_name.has_value());
  EXPECT_EQ(summary.upgrades.size(), 1U);
  EXPECT_TRUE(summary.signals.empty());
}

TEST_F(PlaybackRecords, BuildsAreAddedOnceForPlayersWhoseStateClassAndBuildAreKnown) {
  krev_battle_world::BattlePlayers players;
  // Each player covers one condition: 5 has a known class and a vehicle state, 6 has a state but a
  // species that names no class, and 8 has a class but no state yet.
  players[EntityId(5)] = player("Known", 0, "Destroyer");
  players[EntityId(6)] = player("Odd class", 1, "NotAClass");
  players[EntityId(8)] = player("Late", 1, "Destroyer");
  VehicleStates vehicles{{EntityId(5), fitted_destroyer()}, {EntityId(6), fitted_destroyer()}};

  refresh_player_builds(*provider, kVersion, shared, players, vehicles);
  PlayerBuilds builds = shared->copy().player_builds;
  ASSERT_EQ(builds.size(), 1U);
  ASSERT_TRUE(builds.contains(EntityId(5)));
  // Kept for comparison after the second refresh, which must add player 8 and leave this entry as
  // it is.
  const auto first = builds.at(EntityId(5));
  EXPECT_EQ(first->captain_name, "Captain Ames");
  EXPECT_EQ(first->signals.size(), 1U);

  // The late player's vehicle state arrives; the known one is not resolved again.
  vehicles[EntityId(8)] = fitted_destroyer(0);
  refresh_player_builds(*provider, kVersion, shared, players, vehicles);
  builds = shared->copy().player_builds;
  ASSERT_EQ(builds.size(), 2U);
  EXPECT_EQ(builds.at(EntityId(5)), first);
  EXPECT_FALSE(builds.at(EntityId(8))->captain_name.has_value());  // captain id 0 is no captain
  // The class is still unknown on the second refresh, so trying again makes no build either.
  EXPECT_FALSE(builds.contains(EntityId(6)));
}

TEST_F(PlaybackRecords, RostersFillOnlyEmptyBridges) {
  krev_battle_world::BattlePlayers players;
  players[EntityId(5)] = player("Known", 0, "Destroyer");
  players[EntityId(6)] = player("No state", 1, "NotAClass");
  // Player 6 is left out here, so its roster entry has to be made from the player alone: it keeps
  // its name and team but gets no vehicle id.
  VehicleStates vehicles{{EntityId(5), fitted_destroyer()}};
  auto empty = util::threads::make_shared_locked<ArmorBridge>();
  auto filled = util::threads::make_shared_locked<ArmorBridge>();
  filled->with([](ArmorBridge& b) {
    // One entry is enough to make the bridge count as filled. Entity 1 is not among the players,
    // so a refill would show in the name or in the size.
    b.roster.push_back(BridgePlayer{std::nullopt, "Old", "", nullptr, 3, EntityId(1)});
  });

  // No players: nothing changes.
  fill_bridge_rosters({}, vehicles, *provider, std::vector<SharedArmorBridge>{empty});
  EXPECT_TRUE(empty->copy().roster.empty());

  // Both bridges go through the same call, which shows that emptiness is judged for each bridge
  // and not for the list as a whole.
  fill_bridge_rosters(players, vehicles, *provider, std::vector<SharedArmorBridge>{empty, filled});
  ASSERT_EQ(filled->copy().roster.size(), 1U);
  EXPECT_EQ(filled->copy().roster[0].player_name, "Old");

  std::vector<BridgePlayer> roster = empty->copy().roster;
  ASSERT_EQ(roster.size(), 2U);
  // The test does not rely on the order of the roster; after sorting by entity id, 5 is at index 0
  // and 6 at index 1.
  std::ranges::sort(roster, {}, [](const BridgePlayer& p) { return p.entity_id; });
  EXPECT_EQ(roster[0].player_name, "Known");
  EXPECT_EQ(roster[0].team_id, 0U);
  EXPECT_EQ(roster[0].vehicle_id, ParamId{kHull});  // the first unit of the configuration
  EXPECT_EQ(roster[0].ship_name, "Swift");
  ASSERT_TRUE(roster[0].vehicle);
  EXPECT_EQ(roster[0].vehicle->id.value, kShip);
  EXPECT_EQ(roster[1].player_name, "No state");
  EXPECT_FALSE(roster[1].vehicle_id.has_value());
  EXPECT_EQ(roster[1].team_id, 1U);
}

TEST_F(PlaybackRecords, PublishingStoresTheFrameAndSendsTheSessionItsCopy) {
  DrawCommands commands = dots(3);
  // No session sender is set yet, so this call shows that a window outside a session still gets
  // its frame.
  publish_frame(shared, commands, 12.5F, 4, 1801, 1140.0F);
  auto frame = shared->copy().frame;
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->commands.size(), 3U);
  EXPECT_EQ(frame->replay_id, 0U);
  EXPECT_EQ(frame->frame_index, 4U);
  EXPECT_EQ(frame->total_frames, 1801U);
  EXPECT_EQ(frame->clock, 12.5F);
  EXPECT_EQ(frame->game_duration, 1140.0F);

  auto [frame_tx, frame_rx] = qh_collab_client::make_channel<SessionFrame>();
  shared->with([&](RendererSharedState& s) { s.session_frame_tx = frame_tx; });
  // This is 2 to the power of 32, plus 7. The session's frame carries just the low 32 bits, so
  // index and total arrive as 7 and 8, while the window's own frame is not cut.
  const std::uint64_t big = 0x1'0000'0007ULL;
  publish_frame(shared, dots(2), 20.0F, big, big + 1, 1100.0F);
  ASSERT_EQ(frame_rx.size(), 1U);
  const SessionFrame sent = *frame_rx.try_recv();
  EXPECT_EQ(sent.replay_id, 0U);  // no session replay id yet
  EXPECT_EQ(sent.frame_index, 7U);
  EXPECT_EQ(sent.total_frames, 8U);
  EXPECT_EQ(sent.commands.size(), 2U);
  EXPECT_EQ(shared->copy().frame->frame_index, big);  // the window keeps the full value

  // With the receiver closed the session can take no more frames. The publish that follows must
  // still store its frame for the window.
  frame_rx.close();
  shared->with([](RendererSharedState& s) { s.session_replay_id = 42; });
  publish_frame(shared, dots(1), 21.0F, 9, 10, 1100.0F);
  EXPECT_EQ(shared->copy().frame->clock, 21.0F);
}

}  // namespace
}  // namespace quillhaven::replay::window

namespace quillhaven::replay::window {
namespace {

// The playback thread publishes while the GUI thread reads: every frame the reader sees is whole and the
// frames never go back.
TEST(PublishingAcrossThreads, TheReaderSeesWholeFramesInOrder) {
  SharedState shared = util::threads::make_shared_locked<RendererSharedState>();
  auto [frame_tx, frame_rx] = qh_collab_client::make_channel<SessionFrame>();
  shared->with([&](RendererSharedState& s) { s.session_frame_tx = frame_tx; });
  constexpr std::uint64_t kFrames = 300;
  std::thread writer([&] {
    for (std::uint64_t i = 0; i < kFrames; ++i) {
      // The frame can be checked from its index alone: index 10 has to come with 10 % 7 = 3
      // commands and a clock of 10. A mix of two frames would break one of these relations.
      publish_frame(shared, DrawCommands(i % 7, DrawCommand(DrawCommand::TorpedoDot{})), static_cast<float>(i), i,
                    kFrames, 200.0F);
    }
  });
  std::uint64_t last = 0;
  bool seen_any = false;
  // Frames can be overwritten before the reader gets the lock, so the loop waits for the last
  // index, 299, and does not count frames.
  while (!seen_any || last + 1 < kFrames) {
    shared->with([&](const RendererSharedState& s) {
      // The reader may get the lock before the writer has published anything.
      if (!s.frame) return;
      EXPECT_EQ(s.frame->commands.size(), s.frame->frame_index % 7);
      EXPECT_EQ(s.frame->clock, static_cast<float>(s.frame->frame_index));
      if (seen_any) {
        // Equal is allowed, because the reader can take the lock twice between two publishes.
        EXPECT_GE(s.frame->frame_index, last);
      }
      last = s.frame->frame_index;
      seen_any = true;
    });
  }
  // The reader can see the last frame before the writer's final call has returned, so the channel
  // is counted after the join.
  writer.join();
  // The window has one slot that is overwritten, but the channel queues: nothing was received from
  // it, so all 300 frames are still there.
  EXPECT_EQ(frame_rx.size(), kFrames);
}

}  // namespace
}  // namespace quillhaven::replay::window
