/*
 * Times parsing one client version string that has spaces around its numbers, and formatting an
 * error chain with 3 or 40 added contexts; the chain is built before the timed loop, so only its
 * formatting is measured.
 */
#include "krev_core/error_report.hpp"
#include "krev_core/game_version.hpp"

#include <benchmark/benchmark.h>

namespace {

void BM_ParseClientVersion(benchmark::State& state) {
  for (auto _ : state) {
    auto version = krev_core::GameVersion::from_client_exe(" 14, 3, 0, 8123456 ");
    benchmark::DoNotOptimize(version);
  }
}
BENCHMARK(BM_ParseClientVersion);

void BM_FormatErrorChain(benchmark::State& state) {
  krev_core::ErrorReport report("connection reset by peer");
  for (int i = 0; i < state.range(0); ++i) report.context("layer " + std::to_string(i));
  for (auto _ : state) {
    auto line = krev_core::format_error_chain(report);
    benchmark::DoNotOptimize(line);
  }
}
BENCHMARK(BM_FormatErrorChain)->Arg(3)->Arg(40);

}  // namespace
