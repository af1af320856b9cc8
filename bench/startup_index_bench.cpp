// The start of the program over a replays folder of 2,000 recordings of different battles that the index does
// not hold yet: the live watcher's start-up pass and the default workspace's scan and read of the same folder,
// side by side as the program starts them, until both have ended. Beside it, in the same run, "Index All
// Replays" over the same folder. Argument 1 starts the old way for comparison: the watcher parses on its own
// thread and the read parses and indexes the replays it finds unindexed as well. Each round starts from a fresh
// database; the medians of the rounds are the figures: replays a second for each, and how long the listing
// waited for its first rows.
#include "quillhaven/task/directory_scan/directory_scan.hpp"
#include "quillhaven/task/directory_scan/ingest.hpp"
#include "quillhaven/task/directory_scan/listing.hpp"
#include "quillhaven/task/directory_scan/scan.hpp"
#include "quillhaven/task/indexing/live_watcher.hpp"
#include "support/index_job.hpp"

#include "krev_core/temp_dir.hpp"
#include "quillhaven_config/index/sources.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace quillhaven;
using Clock = std::chrono::steady_clock;
using qh_bench::median;
using qh_bench::NoGui;
namespace directory_scan = quillhaven::task::directory_scan;

const fs::path kFolder{QH_DISTINCT_REPLAYS};

std::size_t replay_count() {
  static const std::size_t count = directory_scan::list_replay_files(kFolder).value_or(std::vector<fs::path>{}).size();
  return count;
}

// The watcher's start-up pass as the program wires it (no output on, nothing shared).
void watcher_start_pass(const quillhaven_config::db::DbPool& pool,
                        const std::shared_ptr<quillhaven_config::tables::Runtime>& runtime, bool old_way) {
  task::indexing::LiveWatcherContext context(qh_bench::sample_registry_with_constants());
  context.parse.player_tracker = quillhaven_viewmodel::player_tracker::new_player_tracker();
  context.parse.has_database = true;
  context.db_pool = pool;
  task::indexing::use_batched_index(context.parse.ports, qh_bench::index_writer_over(pool, runtime),
                                    [] { return false; });
  context.replays_dir = kFolder;
  if (old_way) context.parse_workers = 1;
  context.gui = std::make_shared<NoGui>();
  auto [sender, receiver] = state::tab_state::parser_channel();
  { auto closed = std::move(sender); }  // the receive loop ends as soon as the pass has
  task::indexing::watch_live_replays(receiver, context);
}

struct ReadFigures {
  std::optional<double> first_rows_seconds;
  std::size_t listed = 0;
};

// The default workspace's scan of the live folder, then its read, as the workspace loads run them.
ReadFigures scan_and_read(const quillhaven_config::db::DbPool& pool,
                          const std::shared_ptr<quillhaven_config::tables::Runtime>& runtime, Clock::time_point start,
                          bool old_way) {
  ReadFigures figures;
  const util::ui_channel::GuiHandle gui = std::make_shared<NoGui>();
  auto game_data = std::make_shared<const data::game_data::LoadedGameData>(data::game_data::LoadedGameData{
      qh_bench::sample_registry_with_constants(), nullptr, nullptr, nullptr, {}, nullptr, gui, false});
  auto queue = std::make_shared<util::ui_channel::UiQueue<state::task::ListingEvent>>();
  const directory_scan::ListingProgress progress(queue, gui, std::chrono::milliseconds(250));
  const auto drain = [&] {
    for (auto& message : queue->drain(gui)) {
      const auto* event = std::get_if<state::task::ListingEvent>(&message);
      if (event == nullptr) continue;
      if (const auto* batch = std::get_if<state::task::ListingEvent::Batch>(&event->value)) {
        if (!batch->entries.empty() && !figures.first_rows_seconds)
          figures.first_rows_seconds = std::chrono::duration<double>(Clock::now() - start).count();
        figures.listed += batch->entries.size();
      }
    }
  };
  auto [sender, receiver] = util::ui_channel::ui_channel<state::task::BackgroundTaskOutcome>();
  directory_scan::scan_directory_thread(game_data, kFolder, progress, sender, state::task::WorkspaceId{0},
                                        directory_scan::directory_scan_runner());
  auto scanned = receiver.drain(gui);
  if (scanned.size() != 1 || !std::get<0>(scanned[0])) return figures;
  auto& result = std::get<state::task::BackgroundTaskResult::DirectoryScanned>(std::get<0>(scanned[0])->value);
  auto description = std::make_shared<directory_scan::ReplaySourceDescription>();
  description->scan = std::move(result.result);
  description->watched = !old_way;
  directory_scan::IngestPorts ports;
  ports.bind_index = task::indexing::directory_read_index;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    (void)directory_scan::replay_directory_reader(ports)(game_data, pool, runtime, state::task::WorkspaceId{0},
                                                         description, progress);
    done.store(true);
  });
  // The GUI's side: it takes the rows as they come.
  while (!done.load()) {
    drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  reader.join();
  drain();
  return figures;
}

std::size_t indexed_paths(const quillhaven_config::db::DbPool& pool) {
  auto source = quillhaven_config::index::live_source_id(pool, kFolder, krev_core::Instant::now());
  if (!source) return 0;
  return quillhaven_config::index::replay_paths_of_source(pool, *source)
      .value_or(std::unordered_set<std::string>{})
      .size();
}

void BM_StartupIndexAgainstIndexAll(benchmark::State& state) {
  const krev_core::TempDir dir("qh-startup-index-bench");
  const std::size_t replays = replay_count();
  if (replays == 0) {
    state.SkipWithError("no generated replays; build the bench_distinct_replays target");
    return;
  }
  (void)qh_bench::sample_registry_with_constants();
  const auto runtime = quillhaven_config::tables::Runtime::multi_thread(1);
  std::vector<double> startup_seconds;
  std::vector<double> first_rows_seconds;
  std::vector<double> index_all_seconds;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::optional<qh_bench::RoundDatabase> startup_db(std::in_place,
                                                      dir.path() / ("startup_" + std::to_string(round) + ".db"));
    std::optional<qh_bench::RoundDatabase> job_db(std::in_place, dir.path() / ("job_" + std::to_string(round) + ".db"));
    ++round;
    if (!*startup_db || !*job_db) {
      state.SkipWithError("no database");
      return;
    }
    const auto& startup_pool = startup_db->pool();
    state.ResumeTiming();

    const auto start = Clock::now();
    ReadFigures read;
    const bool old_way = state.range(0) == 1;
    std::thread watcher([&] { watcher_start_pass(startup_pool, runtime, old_way); });
    std::thread listing([&] { read = scan_and_read(startup_pool, runtime, start, old_way); });
    watcher.join();
    listing.join();
    startup_seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    first_rows_seconds.push_back(read.first_rows_seconds.value_or(0.0));
    const std::size_t startup_indexed = indexed_paths(startup_pool);
    if (startup_indexed != replays || read.listed != replays) {
      const std::string error = "start-up indexed " + std::to_string(startup_indexed) + " and listed " +
                                std::to_string(read.listed) + " of " + std::to_string(replays) + " replays";
      state.SkipWithError(error.c_str());
      break;  // the library allows no timing call after an error
    }

    const auto job_start = Clock::now();
    const std::uint64_t indexed = qh_bench::index_all_job(kFolder, job_db->pool(), runtime, true);
    index_all_seconds.push_back(std::chrono::duration<double>(Clock::now() - job_start).count());
    if (indexed != replays) {
      const std::string error =
          "Index All indexed " + std::to_string(indexed) + " of " + std::to_string(replays) + " replays";
      state.SkipWithError(error.c_str());
      break;
    }

    state.PauseTiming();
    startup_db.reset();
    job_db.reset();
    state.ResumeTiming();
  }
  const auto count = static_cast<double>(replays);
  const double startup = median(startup_seconds);
  const double job = median(index_all_seconds);
  state.counters["replays"] = count;
  state.counters["startup_median_ms"] = startup * 1e3;
  state.counters["startup_first_rows_ms"] = median(first_rows_seconds) * 1e3;
  state.counters["index_all_median_ms"] = job * 1e3;
  state.counters["startup_replays_per_second"] = startup > 0 ? count / startup : 0;
  state.counters["index_all_replays_per_second"] = job > 0 ? count / job : 0;
}
BENCHMARK(BM_StartupIndexAgainstIndexAll)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
