// The results report of every sample replay, read from its file with the sample installation's game data.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <span>

#include "dovuzeruro/data/game_vfs.hpp"
#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/rpc/constants.hpp"
#include "krev_battle_world/battle_world.hpp"
#include "krev_core/error_report.hpp"
#include "krev_replay_insights/battle_report/results_report.hpp"
#include "krev_replays/packet.hpp"
#include "krev_replays/replay_file.hpp"
#include "qh_test_paths/paths.hpp"

namespace {

namespace br = krev_replay_insights::battle_report;
namespace fs = std::filesystem;
namespace gp = dovuzeruro::game_params;

class NoConstants final : public br::GameConstantsSource {
 public:
  std::shared_ptr<const br::JsonValue> constants_for(const krev_core::GameVersion&) const override { return nullptr; }
};

TEST(SampleReplays, ResultsReportHasARowPerPlayer) {
  const fs::path root = qh_test_paths::sample_dir();
  auto builds = dovuzeruro::data::find_game_builds(root);
  ASSERT_TRUE(builds && !builds->empty());
  auto vfs = dovuzeruro::data::build_game_vfs(root, builds->front(), true);
  ASSERT_TRUE(vfs);
  auto provider = gp::GameMetadataProvider::from_vfs(*vfs);
  ASSERT_TRUE(provider);
  const auto constants = dovuzeruro::rpc::GameConstants::from_vfs(*vfs);

  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(root / "replays")) {
    // temp.krevreplay is the live plain stream, not a replay container.
    if (entry.path().extension() == ".krevreplay" && entry.path().filename() != "temp.krevreplay")
      files.push_back(entry.path());
  }
  std::ranges::sort(files);
  ASSERT_FALSE(files.empty());
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    auto replay = krev_replays::ReplayFile::from_file(file);
    ASSERT_TRUE(replay) << krev_core::format_error_chain(replay.error());
    auto world = krev_battle_world::BattleWorld::create(replay->meta, **provider, &constants);
    ASSERT_TRUE(world) << world.error().to_string();
    krev_replays::PacketParser parser((*provider)->entity_specs(), world->version());
    std::span<const std::uint8_t> cursor(replay->packet_data);
    while (true) {
      auto packet = parser.parse_packet(cursor);
      ASSERT_TRUE(packet) << packet.error().debug_string();
      if (!*packet) break;
      world->process_packet(std::move(**packet));
    }
    auto report = br::BattleReport::from_world(*world);
    ASSERT_TRUE(report) << report.error().to_string();

    const auto results = br::battle_results_report(*report, replay->meta.dateTime, **provider, NoConstants{});
    ASSERT_TRUE(results) << results.error().to_string();
    EXPECT_EQ(results->map_name, report->map_name);
    EXPECT_EQ(results->max_duration, report->max_duration);
    EXPECT_TRUE(report->battle_results.has_value());
    EXPECT_FALSE(results->outcome.has_value());  // no common results to state it
    ASSERT_EQ(results->players.size(), report->players.size());
    EXPECT_EQ(std::ranges::count_if(results->players, &br::PlayerResultRow::is_self), 1);
    for (std::size_t i = 0; i < results->players.size(); ++i) {
      const auto& row = results->players[i];
      EXPECT_EQ(row.account_id, report->players[i]->initial_state().db_id);
      EXPECT_EQ(row.relation, report->players[i]->relation());
      EXPECT_TRUE(row.species.has_value()) << row.player_name;
      // The samples' post-battle results hold no per-player entries.
      EXPECT_FALSE(row.server_results.has_value());
    }
  }
}

}  // namespace
