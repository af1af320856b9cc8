// The results report of every sample replay, read from its file with the sample installation's game data:
// a row per player with its post-battle figures, its build and its consumables.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <span>

#include <nlohmann/json.hpp>

#include "dovuzeruro/data/game_vfs.hpp"
#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/rpc/constants.hpp"
#include "krev_battle_world/battle_world.hpp"
#include "krev_battle_world/report/players.hpp"
#include "krev_core/error_report.hpp"
#include "krev_replay_insights/battle_report/results_report.hpp"
#include "krev_replays/packet.hpp"
#include "krev_replays/replay_file.hpp"
#include "qh_test_paths/paths.hpp"

namespace {

namespace br = krev_replay_insights::battle_report;
namespace fs = std::filesystem;
namespace gp = dovuzeruro::game_params;

// The sample build's versioned constants document, which names the results' positions.
class SampleConstants final : public br::GameConstantsSource {
 public:
  explicit SampleConstants(const fs::path& file) {
    std::ifstream in(file);
    document_ = std::make_shared<const br::JsonValue>(br::JsonValue::parse(in));
  }
  std::shared_ptr<const br::JsonValue> constants_for(const krev_core::GameVersion&) const override {
    return document_;
  }

 private:
  std::shared_ptr<const br::JsonValue> document_;
};

TEST(SampleReplays, ResultsReportHasARowPerPlayerWithBuilds) {
  const fs::path root = qh_test_paths::sample_dir();
  auto builds = dovuzeruro::data::find_game_builds(root);
  ASSERT_TRUE(builds && !builds->empty());
  auto vfs = dovuzeruro::data::build_game_vfs(root, builds->front(), true);
  ASSERT_TRUE(vfs);
  auto provider = gp::GameMetadataProvider::from_vfs(*vfs);
  ASSERT_TRUE(provider);
  const auto constants = dovuzeruro::rpc::GameConstants::from_vfs(*vfs);
  const SampleConstants names(root / "versioned_constants.json");

  const std::vector<fs::path> files = qh_test_paths::sample_replays();
  ASSERT_FALSE(files.empty());
  std::size_t with_length = 0;  // rows of battles whose length is known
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

    const auto results = br::battle_results_report(*report, replay->meta.dateTime, **provider, names);
    ASSERT_TRUE(results) << results.error().to_string();
    EXPECT_EQ(results->map_name, report->map_name);
    EXPECT_EQ(results->max_duration, report->max_duration);
    ASSERT_TRUE(results->outcome.has_value());  // team 0 won
    EXPECT_EQ(results->winner_team, 0U);
    EXPECT_EQ(*results->outcome, report->self_player->initial_state().team_id == 0 ? br::BattleOutcome::Victory
                                                                                    : br::BattleOutcome::Defeat);
    ASSERT_EQ(results->players.size(), report->players.size());
    EXPECT_EQ(std::ranges::count_if(results->players, &br::PlayerResultRow::is_self), 1);

    std::map<std::int64_t, const br::PlayerResultRow*> by_account;
    for (const auto& row : results->players) by_account[row.account_id] = &row;
    std::size_t with_builds = 0;
    for (std::size_t i = 0; i < results->players.size(); ++i) {
      const auto& row = results->players[i];
      SCOPED_TRACE(row.player_name);
      EXPECT_EQ(row.account_id, report->players[i]->initial_state().db_id);
      EXPECT_EQ(row.relation, report->players[i]->relation());
      EXPECT_TRUE(row.species.has_value());
      ASSERT_TRUE(row.server_results.has_value());
      const auto& figures = *row.server_results;
      ASSERT_TRUE(figures.damage.has_value());
      std::uint64_t dealt = 0;
      for (const auto& [other, record] : figures.interactions) {
        dealt += record.damage_dealt;
        // Every record's received side is the other player's dealt side.
        ASSERT_TRUE(by_account.contains(other));
        const auto& back = by_account.at(other)->server_results->interactions;
        if (const auto it = back.find(row.account_id); it != back.end()) {
          EXPECT_EQ(record.damage_received, it->second.damage_dealt);
        }
      }
      EXPECT_EQ(dealt, *figures.damage);
      EXPECT_TRUE(figures.exp.has_value());

      // Where the battle's length is known, every ship lived for a time, also one the replay never gave
      // positions for (the clan battle's latecomer): a survivor the whole battle, a sunk ship up to its death.
      if (report->played_duration) {
        ++with_length;
        ASSERT_TRUE(row.time_lived_secs.has_value());
        const auto whole = static_cast<std::uint64_t>(*report->played_duration);
        if (row.survival == br::ShipSurvival::Survived) {
          EXPECT_EQ(*row.time_lived_secs, whole);
        } else {
          EXPECT_EQ(row.survival, br::ShipSurvival::Destroyed);
          EXPECT_LT(*row.time_lived_secs, whole);
        }
      }

      // A player whose ship the replay saw has a build: its display and its consumable slots.
      if (krev_battle_world::report::battle_summary(*report->players[i]) == nullptr) {
        EXPECT_FALSE(row.captain_skills.has_value());
        continue;
      }
      ++with_builds;
      ASSERT_TRUE(row.captain_skills.has_value());
      EXPECT_EQ(row.captain_skills->abilities.size(), 3U);
      ASSERT_EQ(row.consumables.size(), 3U);
      for (const auto& slot : row.consumables) EXPECT_FALSE(slot.title.empty());
      EXPECT_FALSE(std::holds_alternative<br::NeverConnected>(row.connection));
    }
    EXPECT_GT(with_builds, 0U);
  }
  EXPECT_GE(with_length, 4U);  // the clan battle's four players
}

}  // namespace
