/*
 * Supplies the replay parser tests with one loaded build and with replays bound to it. The
 * registry is loaded on first use together with the constants document found on disk, and the
 * other helpers take their build from it. The build is shared, while each open_sample() call reads
 * its file again and gives a new Replay that a test may cut or edit. FakeSession hands the same
 * build to the report code and records how it was called. A failed setup throws, so a test ends
 * with the reason instead of running on empty data.
 */
#pragma once
// The sample installation's build, loaded once for the whole test binary, and a display-report session over it
// that the tests steer.

#include "quillhaven/data/game_data/load_game_files.hpp"
#include "quillhaven/data/game_data/registry.hpp"
#include "quillhaven/task/replay_parser/display_report.hpp"
#include "quillhaven/task/replay_parser/replay.hpp"

#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace quillhaven::task::replay_parser::testing {

// The constants document the program fetches for the sample build from the constants repository: the
// built-in document is another build's, whose results positions do not fit the sample battles.
inline std::shared_ptr<const std::string> sample_build_constants() {
  // Each entry under bin is tried as a build name: bin/123 leads to versions/123.json. The first
  // document that opens wins, and directory order is unspecified, so only one entry should have a
  // match.
  const auto root = qh_test_paths::sample_dir();
  for (const auto& entry : std::filesystem::directory_iterator(root / "bin")) {
    const auto file = root / "repos" / "constants" / "data" / "versions" / (entry.path().filename().string() + ".json");
    std::ifstream in(file, std::ios::binary);
    if (!in) continue;
    return std::make_shared<const std::string>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  throw std::runtime_error("the sample build has no constants document");
}

inline const data::game_data::GameDataRegistry& sample_registry() {
  // A local static is initialised once, even with several threads. If the load throws, it stays
  // uninitialised and the next call tries again.
  static const data::game_data::GameDataRegistry registry = [] {
    auto outcome =
        data::game_data::load_krev_files({qh_test_paths::sample_dir(), "en", false, "", sample_build_constants()});
    if (!outcome) throw std::runtime_error(outcome.error().to_string());
    return *std::get<state::task::BackgroundTaskResult::DataLoaded>(outcome->value).krev_data;
  }();
  return registry;
}

inline data::game_data::SharedBuildData sample_build() {
  auto builds = sample_registry().loaded_builds();
  if (builds.empty()) throw std::runtime_error("the sample build did not load");
  return builds.front();
}

inline krev_replays::ReplayFile sample_file(std::size_t index) {
  // Throws on an index outside the sample set and on a file that cannot be read.
  return krev_replays::ReplayFile::from_file(qh_test_paths::sample_replays().at(index)).value();
}

// A replay of the sample set opened with the sample build, as the game data session opens one.
inline SharedReplay open_sample(std::size_t index) {
  auto build = sample_build();
  // Held while the metadata and constants are taken from the build. It is declared after build, so
  // it is released before that handle goes away.
  std::shared_lock lock(build->lock);
  return std::make_shared<Replay>(sample_file(index), qh_test_paths::sample_replays().at(index),
                                  build->data.game_metadata, build->data.constants);
}

// Gives the build as plain digits, the form parse() compares with the fourth part of the client
// version.
inline std::string sample_build_text() { return std::to_string(sample_build()->data.build); }

class FakeSession final : public DisplayReportSession {
 public:
  std::optional<data::game_data::SharedBuildData> resolve(const krev_core::GameVersion& version) const override {
    // Counted before the refusal below, so resolves that find nothing count too.
    ++resolves;
    if (watched != nullptr && watched->lock.try_lock_shared()) {
      ++resolves_unlocked;
      watched->lock.unlock_shared();
    }
    if (!resolvable) return std::nullopt;
    auto build = sample_build();
    (void)version;
    return build;
  }
  std::optional<std::filesystem::path> game_data_dir() const override { return data_dir; }
  bool debug_mode() const override { return debug; }
  std::shared_ptr<const ExpectedValuesData> expected_values() const override { return expected; }
  PlayerRow build_player_row(const PlayerRowInput& input) const override {
    ++rows_built;
    seen_self_division = input.self_division;
    return basic_player_row(input);
  }

  std::shared_ptr<const krev_replay_insights::fire_chance::FireChanceAnalysis> fire_chance(
      const krev_battle_world::report::BattleReport& report, const data::game_data::SharedBuildData& build_data,
      std::uint32_t build, const std::optional<std::filesystem::path>& cache_folder) const override {
    // Only notes the folder; the analysis itself is the base class's.
    seen_cache_folder = cache_folder;
    return DisplayReportSession::fire_chance(report, build_data, build, cache_folder);
  }

  bool resolvable = true;
  std::optional<std::filesystem::path> data_dir;
  mutable std::optional<std::filesystem::path> seen_cache_folder;
  bool debug = false;
  std::shared_ptr<const ExpectedValuesData> expected;
  mutable std::atomic<int> resolves{0};
  // Resolves made while nobody held `watched`'s lock.
  const Replay* watched = nullptr;
  mutable std::atomic<int> resolves_unlocked{0};
  mutable std::atomic<int> rows_built{0};
  mutable std::optional<std::uint32_t> seen_self_division;
};

}  // namespace quillhaven::task::replay_parser::testing
