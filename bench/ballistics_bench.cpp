// Shell ballistics: one RK4 step, and one shell's impacts over its full distance range.
#include <benchmark/benchmark.h>

#include "../components/dovuzeruro/tests/ballistics/heavy_shell.hpp"
#include "dovuzeruro/ballistics/ballistics.hpp"

namespace {

using namespace dovuzeruro::ballistics;

ShellBallistics heavy_shell() { return *shell_ballistics(dovuzeruro_test::heavy_shell("bench")); }

void BM_Rk4Step(benchmark::State& state) {
  const double k = heavy_shell().drag_factor;
  BallisticState s{0, 100, 600, 300, 0};
  for (auto _ : state) {
    benchmark::DoNotOptimize(s);
    benchmark::DoNotOptimize(ballistic_rk4_step(k, s));
  }
}
BENCHMARK(BM_Rk4Step);

// Impact and penetration from point blank to the shell's longest reach, every 500 m.
void BM_ImpactOverFullRange(benchmark::State& state) {
  const auto shell = heavy_shell();
  const ArmorPlateHit plates[] = {{25, 20, 0}, {40, 30, 2}, {30, 10, 6}};
  std::size_t solved = 0;
  for (auto _ : state) {
    solved = 0;
    for (float d = 0; d <= 30000; d += 500) {
      const auto impact = impact_at_range(shell, d);
      if (!impact) continue;
      ++solved;
      benchmark::DoNotOptimize(simulate_penetration(shell, *impact, plates, false));
    }
  }
  state.counters["distances"] = static_cast<double>(solved);
}
BENCHMARK(BM_ImpactOverFullRange)->Unit(benchmark::kMillisecond);

// 0 (point blank), 5, 15 and 25 km, and one beyond reach; the shell's longest reach is already known.
void BM_ImpactAtRange(benchmark::State& state) {
  const auto shell = heavy_shell();
  const auto d = static_cast<float>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(impact_at_range(shell, d));
}
BENCHMARK(BM_ImpactAtRange)->Arg(0)->Arg(5000)->Arg(15000)->Arg(25000)->Arg(60000)->Unit(benchmark::kMillisecond);

// The first call for a shell also scans its longest reach.
void BM_ImpactAtRangeNewShell(benchmark::State& state) {
  auto shell = heavy_shell();
  for (auto _ : state) {
    shell.muzzle_speed = shell.muzzle_speed == 853 ? 852 : 853;
    benchmark::DoNotOptimize(impact_at_range(shell, 15000));
  }
}
BENCHMARK(BM_ImpactAtRangeNewShell)->Unit(benchmark::kMillisecond);

void BM_TrajectoryProfile(benchmark::State& state) {
  const auto shell = heavy_shell();
  for (auto _ : state) benchmark::DoNotOptimize(simulate_trajectory(shell, 0.2F, 60));
}
BENCHMARK(BM_TrajectoryProfile)->Unit(benchmark::kMicrosecond);

}  // namespace
