/*
 * Checks how a layout is taken from a replay, first through whole replay files and then through
 * the step that turns capture point records into a layout. The fixture loads the game data for the
 * build named by the first sample replay and has a script forge further replays from that same
 * one. Its tests scan these files and compare the result with the replay's own metadata or with
 * known points. The last test needs no game data: it hands records straight to `build_cap_layout`
 * to pin which are kept, in what order and with which kind numbers.
 */
#include "krev_replay_insights/cap_layout/scan.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "dovuzeruro/data/game_vfs.hpp"
#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/rpc/constants.hpp"
#include "krev_core/temp_dir.hpp"
#include "krev_replays/replay_meta.hpp"
#include "qh_test_log/capture.hpp"
#include "qh_test_paths/paths.hpp"
#include "support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace cap_layout_test;
using namespace krev_replay_insights::cap_layout;
using dovuzeruro::rpc::ControlPointType;
using krev_battle_world::CapturePointData;

constexpr const char* kTarget = "krev_replay_insights::cap_layout";

// The sample installation's build and replays; the forged replays of forge_replays.py beside them.
class SampleScan : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sample_replays_ = qh_test_paths::sample_replays();
    ASSERT_FALSE(sample_replays_.empty());
    const auto meta = krev_replays::ReplayMeta::from_file(sample_replays_.front()).value();
    // The build comes from the replay itself, so the first sample replay must match the sample
    // installation.
    const auto build = krev_core::GameVersion::from_client_exe(meta.clientVersionFromExe).value().build;
    auto vfs = dovuzeruro::data::build_game_vfs(qh_test_paths::sample_dir(), build, false);
    // A failed ASSERT returns from this function and leaves the later pointers null; deleting a
    // null pointer in the teardown does nothing.
    ASSERT_TRUE(vfs) << vfs.error().to_string();
    auto provider = dovuzeruro::game_params::GameMetadataProvider::from_vfs(*vfs);
    ASSERT_TRUE(provider) << provider.error().to_string();
    provider_ = new std::shared_ptr(std::move(*provider));
    constants_ = new dovuzeruro::rpc::GameConstants(dovuzeruro::rpc::GameConstants::from_vfs(*vfs));

    forged_ = new krev_core::TempDir("qh-capscan");
    // `run` throws when the script fails, so no test goes on with a half-filled folder.
    run({"/usr/bin/python3",
         (qh_test_paths::source_dir() / "components/krev-replay-insights/tests/cap_layout/forge_replays.py").string(),
         (qh_test_paths::source_dir() / "tools/sample-data").string(), sample_replays_.front().string(),
         forged_->path().string()});
  }
  static void TearDownTestSuite() {
    delete forged_;
    delete constants_;
    delete provider_;
  }

  static std::optional<CapLayout> scan(const fs::path& path) {
    // The first star reaches the shared pointer kept on the heap, the second the provider that it
    // owns.
    return scan_replay_cap_layout(path, **provider_, constants_);
  }
  static fs::path forged(const std::string& name) { return forged_->path() / (name + ".krevreplay"); }

  static inline std::vector<fs::path> sample_replays_;
  static inline std::shared_ptr<dovuzeruro::game_params::GameMetadataProvider>* provider_ = nullptr;
  static inline dovuzeruro::rpc::GameConstants* constants_ = nullptr;
  static inline krev_core::TempDir* forged_ = nullptr;
};

TEST_F(SampleScan, EverySampleReplayGivesTheLayoutOfItsMapAndScenario) {
  for (const auto& path : sample_replays_) {
    const auto meta = krev_replays::ReplayMeta::from_file(path).value();
    const auto layout = scan(path);
    ASSERT_TRUE(layout) << path;
    EXPECT_EQ(layout->map_id, meta.mapId);
    EXPECT_EQ(layout->scenario_config_id, meta.scenarioConfigId);
    EXPECT_EQ(layout->map_name, meta.mapName);
    EXPECT_EQ(layout->scenario, meta.scenario);
    EXPECT_EQ(layout->game_mode, meta.gameMode);
    // The battle logic's one point: at (100, -50), radius 80, kind id 2 of the constants ("Base"), no owner.
    CapLayoutPoint expected = point(0, 100.0F, -50.0F, 80.0F);
    // The constants count kinds from 1 and the layout from 0, so id 2 is stored as 1. `point` sets
    // neither the kind nor the flag, so both are filled in here.
    expected.control_point_type = 1;
    expected.enabled = true;
    EXPECT_EQ(
        to_json(*layout),
        to_json(CapLayout{meta.mapId, meta.scenarioConfigId, meta.mapName, meta.scenario, meta.gameMode, {expected}}))
        << path;
  }
}

TEST_F(SampleScan, ReadsOnlyUntilTheBattleClockStarts) {
  // Two points from clock 0 (the second of a kind the constants do not name); the changes at 0.5 never land.
  const auto layout = scan(forged("clock_zero"));
  ASSERT_TRUE(layout);
  ASSERT_EQ(layout->points.size(), 2U);
  // These are the values in force at clock 0; a scan that read on to 0.5 would show the changed
  // ones.
  EXPECT_EQ(layout->points[0].radius, 90.0F);
  EXPECT_EQ(layout->points[0].x, -300.0F);
  EXPECT_EQ(layout->points[0].z, 250.5F);
  EXPECT_EQ(layout->points[0].team_id, 0);
  EXPECT_EQ(layout->points[0].control_point_type, 0);  // id 1 is "Control"
  EXPECT_EQ(layout->points[1].index, 1U);
  // The unknown kind gets the same number as "Control", so the stored value cannot tell the two
  // apart.
  EXPECT_EQ(layout->points[1].control_point_type, 0);
  EXPECT_FALSE(layout->points[1].enabled);

  // With no point known before the clock starts, the answer is no layout rather than one with an
  // empty list.
  EXPECT_FALSE(scan(forged("positive_first")));
}

TEST_F(SampleScan, UnreadableReplaysGiveAWarningAndNoLayout) {
  // A replay that cannot be parsed and one that cannot be opened are reported alike: one warning
  // that begins with the path.
  for (const auto& path : {forged("bad_version"), forged("missing")}) {
    qh_test::LogCapture log({kTarget});
    EXPECT_FALSE(scan(path)) << path;
    const auto events = log.events();
    ASSERT_EQ(events.size(), 1U) << path;
    EXPECT_EQ(events[0].level, spdlog::level::warn);
    EXPECT_TRUE(events[0].message.starts_with("failed to read replay " + path.string() + ": ")) << events[0].message;
  }
}

CapturePointData record(std::uint64_t index, std::optional<dovuzeruro::rpc::Vector3> position,
                        std::optional<ControlPointType> kind) {
  CapturePointData r;
  r.index = index;
  r.position = position;
  r.control_point_type = std::move(kind);
  // The radius follows the index, so a point in the result can be traced to its record: index 2
  // gives 52.
  r.radius = 50.0F + static_cast<float>(index);
  r.team_id = -1;
  r.is_enabled = true;
  return r;
}

TEST(CapLayoutScan, BuildKeepsPointsWithAPositionInTheWorldsOrder) {
  krev_replays::ReplayMeta meta;
  meta.mapId = 3;
  meta.scenarioConfigId = 4;
  meta.mapName = "spaces/30_archipelago";
  meta.scenario = "Epicenter";
  meta.gameMode = 9;

  EXPECT_FALSE(build_cap_layout(meta, {}));
  // A missing record and a record without a position count for nothing, and a list of nothing else
  // gives no layout.
  EXPECT_FALSE(build_cap_layout(meta, {std::nullopt, record(0, std::nullopt, ControlPointType::Base)}));

  // The records come as 2, none, 0, 1. Record 0 has no position, so 2 and 1 remain in that order,
  // neither sorted nor renumbered.
  const auto layout = build_cap_layout(
      meta, {record(2, dovuzeruro::rpc::Vector3{5, 7, 9}, ControlPointType::EpicenterCP), std::nullopt,
             record(0, std::nullopt, ControlPointType::Base),
             record(1, dovuzeruro::rpc::Vector3{-1, 0, -3}, ControlPointType::from_str("FortressCP"))});
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->map_id, 3U);
  EXPECT_EQ(layout->scenario_config_id, 4U);
  EXPECT_EQ(layout->map_name, "spaces/30_archipelago");
  EXPECT_EQ(layout->scenario, "Epicenter");
  EXPECT_EQ(layout->game_mode, 9U);
  ASSERT_EQ(layout->points.size(), 2U);
  EXPECT_EQ(layout->points[0].index, 2U);
  // The middle coordinate is height and is dropped: {5, 7, 9} becomes x 5 and z 9.
  EXPECT_EQ(layout->points[0].x, 5.0F);
  EXPECT_EQ(layout->points[0].z, 9.0F);
  EXPECT_EQ(layout->points[0].radius, 52.0F);
  EXPECT_EQ(layout->points[0].control_point_type, 5);
  EXPECT_EQ(layout->points[1].index, 1U);
  EXPECT_EQ(layout->points[1].control_point_type, 0);  // an unlisted name counts as "Control"
  EXPECT_EQ(layout->points[1].team_id, -1);
}

}  // namespace
