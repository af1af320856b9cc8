// The game data session's look-ups. A cached_build hit (the worst kind: a recent build, which is moved to
// the back) against an unordered_map look-up under a shared lock, in interleaved rounds: at most 2 times.
// Then 10,000 replays of three builds resolved from four threads, which must load each build once.
#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <shared_mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "krev_core/temp_dir.hpp"
#include "quillhaven/data/game_data/registry.hpp"
#include "support/interleaved.hpp"

namespace {

namespace fs = std::filesystem;
using quillhaven::data::game_data::BuildData;
using quillhaven::data::game_data::GameDataRegistry;
using quillhaven::data::game_data::SharedBuild;
using quillhaven::data::game_data::SharedBuildData;

SharedBuildData handle(std::uint32_t build) {
  return std::make_shared<SharedBuild>(BuildData(build, dovuzeruro::data::VirtualPath(nullptr)));
}

void BM_CachedBuildHitAgainstSharedMapLookup(benchmark::State& state) {
  const GameDataRegistry registry("/none", "en", "");
  registry.set_current(1, handle(1));
  registry.insert_build(2, handle(2));
  registry.insert_build(3, handle(3));

  std::shared_mutex lock;
  std::unordered_map<std::uint32_t, SharedBuildData> map{{1, handle(1)}, {2, handle(2)}, {3, handle(3)}};
  const auto looked_up = [&](std::uint32_t build) -> std::optional<SharedBuildData> {
    std::shared_lock shared(lock);
    const auto found = map.find(build);
    if (found == map.end()) return std::nullopt;
    return found->second;
  };

  std::uint32_t next = 2;
  qh_bench::interleaved(
      state, 10000,
      [&] {
        // Alternating between the two recent builds reorders the list at every hit.
        next = next == 2 ? 3 : 2;
        benchmark::DoNotOptimize(registry.cached_build(next));
      },
      [&] {
        next = next == 2 ? 3 : 2;
        benchmark::DoNotOptimize(looked_up(next));
      });
}
BENCHMARK(BM_CachedBuildHitAgainstSharedMapLookup)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The installed build is current; the two others load on their first replay. A stand-in loader takes the
// place of a game data load, so the figure is the session's own cost per replay.
void BM_TenThousandReplaysOfThreeBuilds(benchmark::State& state) {
  constexpr int kReplays = 10000;
  constexpr int kThreads = 4;
  const krev_core::TempDir game("qh-bench-session");
  for (const char* build : {"101", "102", "103"}) fs::create_directories(game.path() / "bin" / build);
  std::int64_t replays = 0;
  for (auto _ : state) {
    state.PauseTiming();
    GameDataRegistry registry(game.path(), "en", (game.path() / "no-cache").string());
    std::atomic<int> loads{0};
    registry.load_live =
        [&](const fs::path&, std::uint32_t build, std::string_view, std::shared_ptr<const std::string>,
            std::optional<krev_core::GameVersion>) -> std::expected<BuildData, krev_core::ErrorReport> {
      ++loads;
      return BuildData(build, dovuzeruro::data::VirtualPath(nullptr));
    };
    registry.set_current(101, *registry.resolve_build(101));
    state.ResumeTiming();

    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&registry, t] {
        for (int i = t; i < kReplays; i += kThreads) {
          const krev_core::GameVersion version{14, 3, 0, static_cast<std::uint32_t>(101 + i % 3)};
          benchmark::DoNotOptimize(registry.resolve(version));
        }
      });
    }
    threads.clear();
    replays += kReplays;
    state.counters["loads_per_build"] = static_cast<double>(loads.load()) / 3.0;
    if (loads.load() != 3) state.SkipWithError("a build was loaded more than once");
  }
  state.SetItemsProcessed(replays);
}
BENCHMARK(BM_TenThousandReplaysOfThreeBuilds)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
