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

namespace gp = dovuzeruro::game_params;

struct SampleBuild {
  std::shared_ptr<gp::GameMetadataProvider> provider;
  dovuzeruro::rpc::GameConstants constants;
};

// The sample installation's game data. Its replays name their ships by ids that the sample parameters do not
// hold, so a ship of each such id joins them: without it no player of a replay would resolve.
SampleBuild sample_build(const std::vector<krev_replays::ReplayMeta>& metas) {
  const fs::path root = qh_test_paths::sample_dir();
  auto builds = dovuzeruro::data::find_game_builds(root);
  if (!builds || builds->empty()) return {};
  auto vfs = dovuzeruro::data::build_game_vfs(root, builds->front(), true);
  if (!vfs) return {};
  auto sample = gp::GameMetadataProvider::from_vfs(*vfs);
  if (!sample) return {};
  std::vector<gp::Param> params;
  for (const gp::SharedParam& param : (*sample)->params()) params.push_back(*param);
  for (const auto& meta : metas) {
    for (const auto& vehicle : meta.vehicles) {
      if ((*sample)->game_param_by_id(gp::GameParamId{vehicle.shipId})) continue;
      if (std::ranges::any_of(params, [&](const gp::Param& p) { return p.id.value == vehicle.shipId; })) continue;
      params.push_back({gp::GameParamId{vehicle.shipId}, "PXSR" + std::to_string(vehicle.shipId % 1000), "Sample ship",
                        gp::ParamSpecies{gp::Species::Cruiser}, "USA", gp::ParamData{gp::Vehicle{}}});
    }
  }
  const auto specs = (*sample)->entity_specs();
  return SampleBuild{gp::GameMetadataProvider::from_parts(std::move(params), {specs.begin(), specs.end()}),
                     dovuzeruro::rpc::GameConstants::from_vfs(*vfs)};
}

// Every packet of the replay applied to a world of its own.
bw::BattleWorld read_battle(const krev_replays::ReplayFile& replay, const SampleBuild& build) {
  auto world = bw::BattleWorld::create(replay.meta, *build.provider, &build.constants);
  EXPECT_TRUE(world) << world.error().to_string();
  auto applied = world->process_stream(build.provider->entity_specs(), replay.packet_data);
  EXPECT_TRUE(applied) << applied.error().error.debug_string();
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
  std::vector<krev_replays::ReplayFile> replays;
  for (const fs::path& file : files) {
    auto replay = krev_replays::ReplayFile::from_file(file);
    ASSERT_TRUE(replay) << krev_core::format_error_chain(replay.error());
    replays.push_back(std::move(*replay));
  }
  std::vector<krev_replays::ReplayMeta> metas;
  for (const auto& replay : replays) metas.push_back(replay.meta);
  const SampleBuild build = sample_build(metas);
  ASSERT_NE(build.provider, nullptr) << "the sample installation's game data did not load";

  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].filename().string());
    const auto& meta = replays[i].meta;
    auto world = read_battle(replays[i], build);
    auto built = BattleReport::from_world(world);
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
    EXPECT_NE(bw::report::battle_summary(*report.self_player), nullptr);  // the stream creates the recorder's ship
    for (const auto& player : report.players) {
      const auto vehicle =
          std::ranges::find(meta.vehicles, player->initial_state().username, &krev_replays::VehicleInfoMeta::name);
      ASSERT_NE(vehicle, meta.vehicles.end());
      EXPECT_EQ(player->relation(), vehicle->relation) << vehicle->name;
      if (const auto* summary = bw::report::battle_summary(*player)) {
        EXPECT_EQ(summary->entity_id, player->initial_state().entity_id);
      }
    }

    // The battle's time limit. Only the clan battle's logic enters the waiting stage after its creation (its
    // battle start, half a second before the clock's zero), so only it has a played time, up to the end: no
    // battle result property arrives.
    EXPECT_EQ(report.max_duration, 1200);
    if (files[i].filename() == "20260405_201530_clan_battle_Skua.krevreplay") {
      EXPECT_EQ(report.battle_start_clock, std::optional(-0.5F));
      EXPECT_EQ(report.played_duration, std::optional(31.0F));
    } else {
      EXPECT_FALSE(report.battle_start_clock.has_value());
      EXPECT_FALSE(report.played_duration.has_value());
    }
    EXPECT_FALSE(report.extra_duration.has_value());
  }
}

}  // namespace
