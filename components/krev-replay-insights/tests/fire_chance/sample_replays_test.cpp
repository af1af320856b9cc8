// The fire-chance analysis of every sample replay, read from its file and played with the sample
// installation's game data and fire-section geometry.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "dovuzeruro/data/game_vfs.hpp"
#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/rpc/constants.hpp"
#include "krev_battle_world/battle_world.hpp"
#include "krev_battle_world/report/battle_report.hpp"
#include "krev_core/error_report.hpp"
#include "krev_core/temp_dir.hpp"
#include "krev_replay_insights/fire_chance/effective.hpp"
#include "krev_replays/replay_file.hpp"
#include "qh_test_paths/paths.hpp"

namespace {

namespace fs = std::filesystem;
namespace bw = krev_battle_world;
namespace fc = krev_replay_insights::fire_chance;

// Hands the analysis the archives the test has already opened, so both read the same build.
struct SampleBuildData final : krev_replay_insights::BuildData {
  explicit SampleBuildData(dovuzeruro::data::VirtualPath vfs) : root(std::move(vfs)) {}
  dovuzeruro::data::VirtualPath vfs_root() const override { return root; }
  dovuzeruro::data::VirtualPath root;
};

// Checks rules that must hold for any replay first, then the exact numbers of the sample battle.
TEST(FireChanceSampleReplays, AnalysesEveryReplay) {
  const fs::path root = qh_test_paths::sample_dir();
  auto builds = dovuzeruro::data::find_game_builds(root);
  ASSERT_TRUE(builds && !builds->empty());
  const std::uint32_t build = builds->front();
  auto vfs = dovuzeruro::data::build_game_vfs(root, build, false);
  ASSERT_TRUE(vfs.has_value());
  auto provider = dovuzeruro::game_params::GameMetadataProvider::from_vfs(*vfs);
  ASSERT_TRUE(provider.has_value());
  const auto constants = dovuzeruro::rpc::GameConstants::from_vfs(*vfs);
  const SampleBuildData build_data(*vfs);
  // Declared outside the loop, so the folder outlives each run that writes or reads the saved
  // geometry and is shared by all the replays.
  krev_core::TempDir cache;

  const std::vector<fs::path> files = qh_test_paths::sample_replays();
  ASSERT_FALSE(files.empty());
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    auto replay = krev_replays::ReplayFile::from_file(file);
    ASSERT_TRUE(replay) << krev_core::format_error_chain(replay.error());
    auto world = bw::BattleWorld::create(replay->meta, **provider, &constants);
    ASSERT_TRUE(world) << world.error().to_string();
    // Both options must be on before the stream is processed, because the records are made while
    // the packets are played. Without shot kills the hits would have no hit type, and a hit
    // without one is not counted as able to set a fire.
    world->options.record_shot_kills = true;
    world->options.record_salvos = true;
    auto applied = world->process_stream((*provider)->entity_specs(), replay->packet_data);
    ASSERT_TRUE(applied) << applied.error().error.debug_string();
    // Taken after the whole stream, so that the report covers the complete battle.
    auto report = bw::report::BattleReport::from_world(*world);
    ASSERT_TRUE(report) << report.error().to_string();

    const auto input = fc::build_fire_chance_input(*report, **provider);
    ASSERT_TRUE(input) << input.error().to_string();
    EXPECT_FALSE(input->main_battery_ammo.empty());
    // Every player but us is either a target or counted under one reason for being left out; the 1
    // added below is our own player. A player missed or counted twice would break the sum.
    const std::uint32_t others = input->targets_added + input->builds_unresolved + input->hulls_unresolved +
                                 input->hulls_without_burn_nodes + input->hulls_without_model;
    EXPECT_EQ(others + 1, report->players.size());
    EXPECT_FALSE(input->targets.empty());

    const auto analysis = fc::effective_fire_chance(*report, **provider, build_data, build, cache.path());
    ASSERT_TRUE(analysis.has_value());
    // Each ribbon for a fire is either credited to a hit or counted as unattributed, so none may
    // get lost. `credited` then holds one entry per credited fire.
    EXPECT_EQ(analysis->set_fire_ribbons, analysis->fires + analysis->unattributed_fires);
    EXPECT_EQ(analysis->credited.size(), analysis->fires);
    // Each count is a subset of the one before: hits, those by HE shells, and those that could set
    // a fire.
    EXPECT_LE(analysis->he_hits, analysis->hits);
    EXPECT_LE(analysis->eligible_hits, analysis->he_hits);
    EXPECT_TRUE(std::ranges::is_sorted(analysis->targets, {}, &fc::TargetFireTally::grouping_name));
    std::uint32_t tallied = 0;
    for (const auto& tally : analysis->targets) tallied += tally.hits;
    std::uint32_t not_a_ship = 0;
    // A reason that did not occur has no entry in the map, so a missing key counts as 0.
    if (const auto n = analysis->not_counted.find(2); n != analysis->not_counted.end()) not_a_ship = n->second;
    // Each hit belongs to a target's tally, has no target, or did not strike a ship. These groups
    // do not overlap, so together they give the total.
    EXPECT_EQ(tallied + analysis->hits_without_target + not_a_ship, analysis->hits);

    // Our ship's HE lands a normal hit amidships, which rolls for fire with the shell's chance, and later a
    // ricochet, which does not; both hit types come from the shot kills.
    EXPECT_EQ(analysis->he_hits, 2u);
    EXPECT_EQ(analysis->eligible_hits, 1u);
    // The map is keyed by the number of the enum value, hence the cast. The iterator is checked
    // before it is read.
    const auto ricochets = analysis->exclusions.find(static_cast<std::uint8_t>(fc::FireExclusion::HitTypeDoesNotRoll));
    ASSERT_NE(ricochets, analysis->exclusions.end());
    EXPECT_EQ(ricochets->second, 1u);
    ASSERT_TRUE(analysis->expected_fires.has_value());
    EXPECT_GT(*analysis->expected_fires, 0.0F);
    // The expected number is a sum of chances over the eligible hits. With one such hit it cannot
    // exceed 1.
    EXPECT_LE(*analysis->expected_fires, 1.0F);
    EXPECT_TRUE(analysis->formula_known);
    EXPECT_FLOAT_EQ(analysis->base_burn_prob, 0.08F);

    // The second run reads the geometry from the saved cache and gives the same result.
    const auto again = fc::effective_fire_chance(*report, **provider, build_data, build, cache.path());
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->hits, analysis->hits);
    EXPECT_EQ(again->exclusions, analysis->exclusions);
  }
}

}  // namespace
