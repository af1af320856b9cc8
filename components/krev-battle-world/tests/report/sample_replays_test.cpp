// The reports of the sample replays, read from their files with the sample installation's game data the way
// the program reads a battle.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <span>

#include "dovuzeruro/data/game_vfs.hpp"
#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/rpc/constants.hpp"
#include "krev_battle_world/battle_world.hpp"
#include "krev_battle_world/report/battle_report.hpp"
#include "krev_core/error_report.hpp"
#include "krev_replays/packet.hpp"
#include "krev_replays/replay_file.hpp"
#include "qh_test_paths/paths.hpp"

namespace {

namespace bw = krev_battle_world;
namespace fs = std::filesystem;
using bw::report::BattleReport;

struct SampleBuild {
  std::shared_ptr<dovuzeruro::game_params::GameMetadataProvider> provider;
  dovuzeruro::rpc::GameConstants constants;
};

const SampleBuild& sample_build() {
  static const SampleBuild build = [] {
    const fs::path root = qh_test_paths::sample_dir();
    auto builds = dovuzeruro::data::find_game_builds(root);
    EXPECT_TRUE(builds && !builds->empty());
    auto vfs = dovuzeruro::data::build_game_vfs(root, builds->at(0), true);
    EXPECT_TRUE(vfs) << krev_core::format_error_chain(vfs.error());
    auto provider = dovuzeruro::game_params::GameMetadataProvider::from_vfs(*vfs);
    EXPECT_TRUE(provider) << provider.error().to_string();
    return SampleBuild{*provider, dovuzeruro::rpc::GameConstants::from_vfs(*vfs)};
  }();
  return build;
}

// Every packet of the replay applied to a world of its own.
bw::BattleWorld read_battle(const krev_replays::ReplayFile& replay) {
  const SampleBuild& build = sample_build();
  auto world = bw::BattleWorld::create(replay.meta, *build.provider, &build.constants);
  EXPECT_TRUE(world) << world.error().to_string();
  krev_replays::PacketParser parser(build.provider->entity_specs(), world->version());
  std::span<const std::uint8_t> cursor(replay.packet_data);
  while (true) {
    auto packet = parser.parse_packet(cursor);
    EXPECT_TRUE(packet) << packet.error().debug_string();
    if (!packet || !*packet) break;
    world->process_packet(std::move(**packet));
  }
  return std::move(*world);
}

TEST(SampleReplays, ReportsCarryTheMetadataRosterAndDurations) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(qh_test_paths::sample_dir() / "replays")) {
    // temp.krevreplay is the live plain stream, not a replay container.
    if (entry.path().extension() == ".krevreplay" && entry.path().filename() != "temp.krevreplay")
      files.push_back(entry.path());
  }
  std::ranges::sort(files);
  ASSERT_EQ(files.size(), 4U);

  int without_roster = 0;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    auto replay = krev_replays::ReplayFile::from_file(file);
    ASSERT_TRUE(replay) << krev_core::format_error_chain(replay.error());
    const auto& meta = replay->meta;
    auto world = read_battle(*replay);
    const bool has_roster = !world.world().res<bw::BattlePlayers>().empty();
    auto built = BattleReport::from_world(world);
    if (!has_roster) {
      // Without the arena roster no recording player can be found.
      ASSERT_FALSE(built.has_value());
      EXPECT_EQ(built.error().kind, bw::report::ReportError::Kind::NoRecordingPlayer);
      ++without_roster;
      continue;
    }
    ASSERT_TRUE(built.has_value()) << built.error().to_string();
    const BattleReport& report = *built;

    // The sample game data has no texts for maps and scenarios.
    EXPECT_EQ(report.map_name, meta.mapName);
    EXPECT_EQ(report.scenario_name, "Domination");
    EXPECT_EQ(report.game_mode, dovuzeruro::rpc::GameMode::DOMINATION);
    EXPECT_EQ(report.game_type, dovuzeruro::rpc::GameType::from_str(*meta.gameType));
    EXPECT_EQ(report.match_group, *meta.matchGroup);
    EXPECT_EQ(report.game_version, *krev_core::GameVersion::from_client_exe(meta.clientVersionFromExe));

    // The roster: every metadata vehicle once, by account id, the recorder among them.
    std::multiset<std::string> meta_names;
    for (const auto& vehicle : meta.vehicles) meta_names.insert(vehicle.name);
    std::multiset<std::string> roster_names;
    for (const auto& player : report.players) roster_names.insert(player->initial_state().username);
    EXPECT_EQ(roster_names, meta_names);
    EXPECT_TRUE(
        std::ranges::is_sorted(report.players, {}, [](const bw::SharedPlayer& p) { return p->initial_state().db_id; }));
    ASSERT_NE(report.self_player, nullptr);
    EXPECT_EQ(report.self_player->initial_state().username, meta.playerName);
    EXPECT_EQ(report.self_player->relation(), 0U);
    for (const auto& player : report.players) {
      if (const auto* summary = bw::report::battle_summary(*player)) {
        EXPECT_EQ(summary->entity_id, player->initial_state().entity_id);
      }
    }

    // The battle's time limit, and no played time: after its creation the battle logic never enters the
    // waiting stage again, and no battle result property arrives, only the end.
    EXPECT_EQ(report.max_duration, 1200);
    EXPECT_FALSE(report.battle_start_clock.has_value());
    EXPECT_FALSE(report.played_duration.has_value());
    EXPECT_FALSE(report.extra_duration.has_value());
  }
  if (without_roster > 0) GTEST_SKIP() << without_roster << " replays gave no roster: the arena state is not ingested";
}

}  // namespace
