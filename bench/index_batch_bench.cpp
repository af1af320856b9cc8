// "Index all replays" over a folder of copies of the sample replays, each read, parsed, reported and indexed:
// the job as the program runs it (the next replays parsed on worker threads, one per processor the process may
// use, while the rows are written in batches) against the job parsing on its own thread and writing each replay
// with its own three commits.
// Each round indexes the folder once each way into a fresh database, the two taking turns at going first; the
// medians of the rounds and the replays a second they give are printed.
#include "quillhaven/task/indexing/index_writer.hpp"
#include "quillhaven/task/indexing/reconcile.hpp"
#include "quillhaven/task/replay_parser/registry_session.hpp"

#include "krev_core/temp_dir.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven/data/game_data/load_game_files.hpp"
#include "quillhaven_config/db/database.hpp"
#include "quillhaven_config/tables/blocking.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace quillhaven;

constexpr int kCopies = 50;  // of each sample replay

class NoGui final : public util::ui_channel::GuiContext {
 public:
  void request_repaint(std::source_location) override {}
  void request_repaint_after(std::chrono::nanoseconds, std::source_location) override {}
};

// The sample build with the constants the program fetches for it, so that every battle keeps its results.
const data::game_data::GameDataRegistry& sample_registry() {
  static const data::game_data::GameDataRegistry registry = [] {
    std::shared_ptr<const std::string> constants;
    const auto root = qh_test_paths::sample_dir();
    for (const auto& entry : fs::directory_iterator(root / "bin")) {
      std::ifstream in(root / "repos/constants/data/versions" / (entry.path().filename().string() + ".json"));
      if (in)
        constants =
            std::make_shared<const std::string>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    auto outcome = data::game_data::load_krev_files({root, "en", false, "", constants});
    if (!outcome) throw std::runtime_error("no sample data; build the sample_data target first");
    return *std::get<state::task::BackgroundTaskResult::DataLoaded>(outcome->value).krev_data;
  }();
  return registry;
}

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

// One run of the job over the folder into a fresh database; the indexed count it reports.
std::uint64_t index_folder(const Folder& folder, const quillhaven_config::db::DbPool& pool,
                           const std::shared_ptr<quillhaven_config::tables::Runtime>& runtime, bool batched,
                           unsigned parse_workers = 0) {
  task::indexing::RefreshContext context(sample_registry(), folder.replays, pool);
  context.parse_workers = parse_workers;
  task::indexing::IndexWriter writer{
      runtime, pool, std::make_shared<task::replay_parser::RegistryReportSession>(sample_registry(), nullptr, false)};
  if (batched) {
    auto index = task::indexing::batched_index(std::move(writer));
    context.index = std::move(index.write);
    context.flush_index = std::move(index.flush);
    context.index_lost = std::move(index.lost);
    context.index_rows = std::move(index.rows);
    context.queue_index_rows = std::move(index.queue);
  } else {
    context.index = [writer](task::replay_parser::Replay& replay, state::task::SourceId source, bool mismatch,
                             bool overwrite) { return writer.write(replay, source, mismatch, overwrite); };
  }
  const util::ui_channel::GuiHandle gui = std::make_shared<NoGui>();
  auto [sender, receiver] = util::ui_channel::ui_channel<state::task::BackgroundTaskOutcome>();
  state::task::ProgressReceiver progress(std::make_shared<util::ui_channel::UiQueue<state::task::ProgressPair>>());
  {
    const util::ui_channel::UiProgressSender<state::task::ProgressPair> progress_sender(progress.queue(), gui,
                                                                                        std::chrono::milliseconds(250));
    task::indexing::reconcile_index_thread(context, progress_sender, sender, false);
  }
  auto results = receiver.drain(gui);
  if (results.size() != 1 || !std::get<0>(results[0])) return 0;
  return std::get<state::task::BackgroundTaskResult::ReconcileIndexComplete>(std::get<0>(results[0])->value).indexed;
}

double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values.empty() ? 0.0 : values[values.size() / 2];
}

void BM_IndexAllBatchedAgainstOneByOne(benchmark::State& state) {
  static const Folder folder;
  const auto runtime = quillhaven_config::tables::Runtime::multi_thread(1);
  std::vector<double> batched_seconds;
  std::vector<double> plain_seconds;
  bool batched_first = true;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path batched_db = folder.dir.path() / ("batched_" + std::to_string(round) + ".db");
    const fs::path plain_db = folder.dir.path() / ("plain_" + std::to_string(round) + ".db");
    ++round;
    auto batched_pool = quillhaven_config::db::open_database_and_migrate(batched_db);
    auto plain_pool = quillhaven_config::db::open_database_and_migrate(plain_db);
    if (!batched_pool || !plain_pool) {
      state.SkipWithError("no database");
      return;
    }
    state.ResumeTiming();
    const auto timed = [&](const quillhaven_config::db::DbPool& pool, bool batched, std::vector<double>& into) {
      const auto start = std::chrono::steady_clock::now();
      const std::uint64_t indexed =
          index_folder(folder, pool, runtime, batched, batched ? static_cast<unsigned>(state.range(0)) : 1U);
      into.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      if (indexed != folder.count) state.SkipWithError("a replay was not indexed");
    };
    if (batched_first) {
      timed(*batched_pool, true, batched_seconds);
      timed(*plain_pool, false, plain_seconds);
    } else {
      timed(*plain_pool, false, plain_seconds);
      timed(*batched_pool, true, batched_seconds);
    }
    batched_first = !batched_first;
    state.PauseTiming();
    batched_pool->close();
    plain_pool->close();
    for (const auto& db : {batched_db, plain_db}) {
      for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(db.string() + suffix);
    }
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
