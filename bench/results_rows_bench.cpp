// The results table of a 24-player battle: building its rows once when a replay opens, and sorting them on a
// header click.
#include "quillhaven/task/report_rows/row_model.hpp"
#include "quillhaven/ui/inspector/results_rows/sorting.hpp"

#include "support/player_rows_fixture.hpp"

#include <benchmark/benchmark.h>

#include <map>

namespace {

using namespace quillhaven;

using qh_bench::Battle;

void BM_BuildPlayerRows24(benchmark::State& state) {
  const Battle battle;
  for (auto _ : state) benchmark::DoNotOptimize(battle.rows());
}
BENCHMARK(BM_BuildPlayerRows24)->Unit(benchmark::kMicrosecond);

void BM_SortPlayerRows24(benchmark::State& state) {
  const Battle battle;
  task::replay_parser::BattleDisplayReport report = battle.display_report();
  const auto column = static_cast<ui::inspector::results_rows::ReplaySortColumn>(state.range(0));
  bool descending = false;
  for (auto _ : state) {
    // Each pass reverses the previous order, so every pass moves rows.
    descending = !descending;
    ui::inspector::results_rows::sort_player_rows(report, descending, column);
    benchmark::DoNotOptimize(report.player_rows.data());
  }
}
BENCHMARK(BM_SortPlayerRows24)
    ->Arg(static_cast<int>(ui::inspector::results_rows::ReplaySortColumn::ActualDamage))
    ->Arg(static_cast<int>(ui::inspector::results_rows::ReplaySortColumn::Name))
    ->Arg(static_cast<int>(ui::inspector::results_rows::ReplaySortColumn::DistanceTraveled))
    ->Unit(benchmark::kMicrosecond);

}  // namespace
