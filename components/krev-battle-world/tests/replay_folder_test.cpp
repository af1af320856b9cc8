// Whole replays through the battle world: every sample replay, and every replay of a folder that
// QH_TEST_REPLAY_DIR names (with the game installation of QH_TEST_GAME_DIR, the sample installation by
// default), must go through without a crash and leave the world's invariants intact.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dovuzeruro/data/game_vfs.hpp"
#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/rpc/constants.hpp"
#include "krev_battle_world/battle_world.hpp"
#include "krev_battle_world/components.hpp"
#include "krev_battle_world/resources.hpp"
#include "krev_replays/packet.hpp"
#include "krev_replays/replay_file.hpp"
#include "qh_test_paths/paths.hpp"

namespace krev_battle_world {
namespace {

namespace fs = std::filesystem;

// One build's game data, loaded once per build number.
struct Build {
  std::shared_ptr<dovuzeruro::game_params::GameMetadataProvider> provider;
  dovuzeruro::rpc::GameConstants constants;
};

// Replays of the same build share one loaded copy. The object must outlive the worlds made from
// it, as run_replay hands them its provider and constants.
class Builds {
 public:
  explicit Builds(fs::path game_folder) : game_folder_(std::move(game_folder)) {}

  // Null (with a test failure naming why) when the build cannot be loaded.
  const Build* get(std::uint32_t build) {
    // The entry is made before loading. If loading fails it stays null, and later calls for that
    // build return null at once without trying again.
    auto [it, fresh] = builds_.try_emplace(build);
    if (fresh) {
      auto vfs = dovuzeruro::data::build_game_vfs(game_folder_, build, false);
      if (!vfs) {
        ADD_FAILURE() << "build " << build << ": " << vfs.error().to_string();
        return nullptr;
      }
      auto provider = dovuzeruro::game_params::GameMetadataProvider::from_vfs(*vfs);
      if (!provider) {
        ADD_FAILURE() << "build " << build << ": " << provider.error().to_string();
        return nullptr;
      }
      // Held through a pointer, so an address given out earlier stays valid when more builds are
      // added.
      it->second = std::make_unique<Build>(Build{*provider, dovuzeruro::rpc::GameConstants::from_vfs(*vfs)});
    }
    return it->second.get();
  }

 private:
  fs::path game_folder_;
  std::map<std::uint32_t, std::unique_ptr<Build>> builds_;
};

// What must hold of any battle world after a whole replay.
void expect_invariants(const ComponentWorld& w, const std::string& name) {
  for (const auto& [id, intervals] : w.res<EntityPresence>().intervals) {
    for (std::size_t k = 0; k < intervals.size(); ++k) {
      const PresenceInterval& interval = intervals[k];
      // Only the last interval of an entity may still be open, since a new one starts only after
      // the one before it has closed.
      if (k + 1 < intervals.size()) {
        EXPECT_TRUE(interval.end.has_value()) << name << ": open interval before the last";
      }
      if (interval.end) {
        // Equal ends are allowed: an entity seen once and then silent leaves an interval such as
        // {5, 5}.
        EXPECT_LE(interval.start, *interval.end) << name << ": interval ends before it starts";
      }
    }
  }
  EXPECT_LE(w.res<CapturePointList>().size(), kMaxCapturePoints) << name;
  EXPECT_LE(w.res<TeamScores>().size(), kMaxTeams) << name;
  EXPECT_LE(w.res<WeatherZoneList>().size(), kMaxWeatherZones) << name;
  EXPECT_LE(w.res<SelfPlayerStats>().ribbon_slots.size(), kMaxRibbonSlots) << name;
  // The store pointer can be null, in which case there is nothing to check.
  if (const auto* smoke = w.store<SmokeScreenState>()) {
    for (const SmokeScreenState& s : smoke->values()) EXPECT_LE(s.points.size(), kMaxSmokePoints) << name;
  }
  if (const auto* aim = w.store<Aim>()) {
    for (const Aim& a : aim->values()) EXPECT_LE(a.gun_yaws.size(), kMaxGuns) << name;
  }
  for (const auto& [id, entity] : w.res<GameEntityIndex>()) {
    // This has to be an ASSERT: it leaves the function before the next line reads a component of a
    // dead entity.
    ASSERT_TRUE(w.is_alive(entity)) << name << ": the index names a despawned entity";
    // Checks the way back as well: the entity an id leads to must carry that same id.
    EXPECT_EQ(w.get<GameId>(entity)->id, id) << name;
  }
}

// Parses one replay, runs it through a world and checks the invariants; returns the packets applied.
std::size_t run_replay(const fs::path& path, Builds& builds) {
  const std::string name = path.filename().string();
  auto replay = krev_replays::ReplayFile::from_file(path);
  if (!replay) {
    ADD_FAILURE() << replay.error().to_string();
    return 0;
  }
  auto version = krev_core::GameVersion::from_client_exe(replay->meta.clientVersionFromExe);
  if (!version) {
    ADD_FAILURE() << name << ": the client version does not parse";
    return 0;
  }
  const Build* build = builds.get(version->build);
  if (build == nullptr) return 0;
  auto battle = BattleWorld::create(replay->meta, *build->provider, &build->constants);
  if (!battle) {
    ADD_FAILURE() << name << ": " << battle.error().to_string();
    return 0;
  }
  // Both options are switched on before the stream is read, so their recording code runs on whole
  // replays too.
  battle->options.record_shot_kills = true;
  battle->options.record_salvos = true;
  auto applied = battle->process_stream(build->provider->entity_specs(), replay->packet_data);
  // A failing packet is reported with its number but does not end the run. The view and the
  // invariants are still checked on the world as far as it got.
  if (!applied) ADD_FAILURE() << name << ": packet " << applied.error().applied << ": " << applied.error().error.to_string();
  (void)battle->view();
  expect_invariants(battle->world(), name);
  // After a failure this is the number of packets applied before it.
  return applied ? *applied : applied.error().applied;
}

std::vector<fs::path> replays_in(const fs::path& folder) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(folder)) {
    // The live recording is a plain stream, not a container.
    if (entry.path().extension() == ".krevreplay" && entry.path().filename() != "temp.krevreplay") {
      out.push_back(entry.path());
    }
  }
  // Directory order is unspecified; sorting makes the replays run in the same order each time.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(ReplayFolder, EverySampleReplayGoesThroughTheWorld) {
  Builds builds(qh_test_paths::sample_dir());
  const auto replays = replays_in(qh_test_paths::sample_dir() / "replays");
  // Pins the number of sample replays, because a loop over an empty folder would pass without
  // testing anything.
  ASSERT_EQ(replays.size(), 4U);
  // The minimum catches a replay that opens but yields hardly any packets.
  for (const fs::path& path : replays) EXPECT_GT(run_replay(path, builds), 100U) << path;
}

TEST(ReplayFolder, EveryReplayOfTheNamedFolderGoesThroughTheWorld) {
  const char* folder = std::getenv("QH_TEST_REPLAY_DIR");
  // Unset and empty are treated alike, so the test is skipped unless a folder is really named.
  if (folder == nullptr || *folder == '\0') GTEST_SKIP() << "set QH_TEST_REPLAY_DIR to a folder of replays";
  const char* game = std::getenv("QH_TEST_GAME_DIR");
  Builds builds(game != nullptr && *game != '\0' ? fs::path(game) : qh_test_paths::sample_dir());
  for (const fs::path& path : replays_in(folder)) {
    // Adds the full path to failures raised deeper in the run, where messages carry the file name
    // at most.
    SCOPED_TRACE(path.string());
    // The packet count is ignored here, since a named folder may hold very short replays; failures
    // are recorded inside run_replay.
    run_replay(path, builds);
  }
}

}  // namespace
}  // namespace krev_battle_world
