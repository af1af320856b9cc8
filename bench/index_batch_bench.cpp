// "Index all replays" over a folder of copies of the sample replays, each read, parsed, reported and indexed:
// the job as the program runs it (the next replays parsed on worker threads, one per processor the process may
// use, while the rows are written in batches) against the job parsing on its own thread and writing each replay
// with its own three commits.
// Each round indexes the folder once each way into a fresh database, the two taking turns at going first; the
// medians of the rounds and the replays a second they give are printed.
#include "support/index_job.hpp"

#include "krev_core/temp_dir.hpp"
#include "qh_test_paths/paths.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qh_bench::median;

constexpr int kCopies = 50;  // of each sample replay

struct Folder {
  krev_core::TempDir dir{"qh-index-batch-bench"};
  fs::path replays = dir.path() / "replays";
  std::size_t count = 0;
  Folder() {
    fs::create_directories(replays);
    for (int copy = 0; copy < kCopies; ++copy) {
      for (const auto& sample : qh_test_paths::sample_replays()) {
        fs::copy_file(sample, replays / (std::to_string(copy) + "_" + sample.filename().string()));
        ++count;
      }
    }
  }
};

void BM_IndexAllBatchedAgainstOneByOne(benchmark::State& state) {
  static const Folder folder;
  const auto runtime = quillhaven_config::tables::Runtime::multi_thread(1);
  std::vector<double> batched_seconds;
  std::vector<double> plain_seconds;
  bool batched_first = true;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::optional<qh_bench::RoundDatabase> batched_db(std::in_place,
                                                      folder.dir.path() / ("batched_" + std::to_string(round) + ".db"));
    std::optional<qh_bench::RoundDatabase> plain_db(std::in_place,
                                                    folder.dir.path() / ("plain_" + std::to_string(round) + ".db"));
    ++round;
    if (!*batched_db || !*plain_db) {
      state.SkipWithError("no database");
      return;
    }
    state.ResumeTiming();
    const auto timed = [&](const quillhaven_config::db::DbPool& pool, bool batched, std::vector<double>& into) {
      const auto start = std::chrono::steady_clock::now();
      const std::uint64_t indexed = qh_bench::index_all_job(folder.replays, pool, runtime, batched,
                                                            batched ? static_cast<unsigned>(state.range(0)) : 1U);
      into.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      if (indexed != folder.count) state.SkipWithError("a replay was not indexed");
    };
    if (batched_first) {
      timed(batched_db->pool(), true, batched_seconds);
      timed(plain_db->pool(), false, plain_seconds);
    } else {
      timed(plain_db->pool(), false, plain_seconds);
      timed(batched_db->pool(), true, batched_seconds);
    }
    batched_first = !batched_first;
    state.PauseTiming();
    batched_db.reset();
    plain_db.reset();
    state.ResumeTiming();
  }
  const auto replays = static_cast<double>(folder.count);
  const double batched = median(batched_seconds);
  const double plain = median(plain_seconds);
  state.counters["replays"] = replays;
  state.counters["batched_median_ms"] = batched * 1e3;
  state.counters["one_by_one_median_ms"] = plain * 1e3;
  state.counters["replays_per_second"] = batched > 0 ? replays / batched : 0;
  state.counters["one_by_one_replays_per_second"] = plain > 0 ? replays / plain : 0;
  state.counters["speedup"] = batched > 0 ? plain / batched : 0;
}
// Argument: the batched job's parse threads (0: as the program chooses, one per usable processor; 1: none).
BENCHMARK(BM_IndexAllBatchedAgainstOneByOne)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(9)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
