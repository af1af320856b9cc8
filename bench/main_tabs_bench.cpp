// The nested docks' fingerprints are taken twice a frame while their tab is shown; the frame budget leaves
// them about 2 microseconds for both docks.
#include "quillhaven/app/main_tabs/nested_docks.hpp"
#include "quillhaven/app/main_tabs/siphash.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace quillhaven::app::main_tabs;

void BM_NestedDockFingerprints(benchmark::State& state) {
  StatsDock stats = default_stats_dock();
  auto& charts = stats.surfaces[0].tree.nodes[2].leaf.tabs;
  for (std::uint64_t id = 1; id < static_cast<std::uint64_t>(state.range(0)); ++id) charts.push_back(StatsSubTab::charts(id));
  const PlayerTrackerDock tracker = default_player_tracker_dock();
  for (auto _ : state) {
    benchmark::DoNotOptimize(dock_layout_fingerprint(stats));
    benchmark::DoNotOptimize(dock_layout_fingerprint(tracker));
  }
}
BENCHMARK(BM_NestedDockFingerprints)->Arg(1)->Arg(16);

void BM_SipHash13(benchmark::State& state) {
  const std::string bytes(static_cast<std::size_t>(state.range(0)), 'q');
  for (auto _ : state) benchmark::DoNotOptimize(siphash13(bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_SipHash13)->Arg(64)->Arg(4096);

}  // namespace
