// The replay listing over a folder of 10,000 replays: the head scan on 1 and 8 workers, the folder listing,
// and a reconcile of a fully indexed folder (which opens no replay). Each file is a 12-byte head, about 8 KB of
// metadata and a 1 MiB sparse tail standing for the packet stream, so reading it would show in the times.
#include "quillhaven/task/directory_scan/listing.hpp"
#include "quillhaven/task/directory_scan/scan.hpp"
#include "quillhaven/task/indexing/reconcile.hpp"

#include "krev_core/temp_dir.hpp"
#include "quillhaven_config/db/database.hpp"
#include "quillhaven_config/index/sources.hpp"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace quillhaven;

constexpr int kReplays = 10'000;

// The progress senders need a GUI handle to ask for repaints; with no window here, the requests
// are dropped.
class NoGui final : public util::ui_channel::GuiContext {
 public:
  void request_repaint(std::source_location) override {}
  void request_repaint_after(std::chrono::nanoseconds, std::source_location) override {}
};

// The build number is 100 + i % 3, so the files fall into exactly three builds, which BM_ScanHeads
// checks.
std::string metadata(int i) {
  std::string vehicles;
  for (int v = 0; v < 24; ++v) {
    if (v > 0) vehicles += ",";
    vehicles += "{\"name\":\"Player_" + std::to_string(v) + "\",\"shipId\":" + std::to_string(4000 + v) +
                ",\"id\":" + std::to_string(100 + v) + ",\"relation\":" + std::to_string(v == 0 ? 0 : 1 + v % 2) + "}";
  }
  std::string text = "{\"clientVersionFromExe\":\"0,11,4," + std::to_string(100 + i % 3) +
                     "\",\"dateTime\":\"03.04.2026 21:05:09\",\"mapName\":\"spaces/01_sample_strait\","
                     "\"playerName\":\"Player_0\",\"gameType\":\"RandomBattle\",\"vehicles\":[" +
                     vehicles + "],\"padding\":\"";
  // Padding brings the text to 8,192 bytes, with 2 reserved for the closing quote and brace: 1,600
  // bytes so far get 6,590 more, then the last 2. The min keeps the unsigned subtraction from
  // wrapping if the text were already longer.
  text.append(8192 - std::min<std::size_t>(8192, text.size() + 2), 'x');
  return text + "\"}";
}

struct Folder {
  krev_core::TempDir dir{"qh-listing-bench"};
  fs::path replays = dir.path() / "replays";
  std::vector<fs::path> files;

  Folder() {
    fs::create_directories(replays);
    for (int i = 0; i < kReplays; ++i) {
      // The running number keeps the names unique, while i % 9 spreads them over nine date
      // prefixes, so creation order is not name order and the paths are sorted at the end.
      const fs::path path = replays / ("2026040" + std::to_string(i % 9) + "_" + std::to_string(i) + ".krevreplay");
      const std::string meta = metadata(i);
      std::ofstream out(path, std::ios::binary);
      // Three 32-bit words in the host's byte order form the 12-byte head; the last gives the
      // length of the metadata that follows.
      const std::uint32_t head[3] = {0x5256524BU, 1U, static_cast<std::uint32_t>(meta.size())};  // "KRVR"
      out.write(reinterpret_cast<const char*>(head), sizeof head);
      out << meta;
      out.close();
      // Growing the file leaves a hole that reads as zeros. Where the file system supports sparse
      // files, the folder appears to be about 10 GB but stores only about 80 MB of written data.
      if (::truncate(path.c_str(), static_cast<off_t>(1 << 20)) != 0) std::abort();
      files.push_back(path);
    }
    std::sort(files.begin(), files.end());
  }
};

// Built on first use and const afterwards, so the benchmarks see the same files whatever order
// they run in.
const Folder& folder() {
  static const Folder made;
  return made;
}

void BM_ScanHeads(benchmark::State& state) {
  const Folder& f = folder();
  const auto workers = static_cast<std::size_t>(state.range(0));
  const util::ui_channel::GuiHandle gui = std::make_shared<NoGui>();
  for (auto _ : state) {
    // A new queue per iteration keeps progress events from piling up over the run, since nothing
    // here reads them.
    util::ui_channel::UiReceiver<state::task::ListingEvent> sink(
        std::make_shared<util::ui_channel::UiQueue<state::task::ListingEvent>>());
    const task::directory_scan::ListingProgress progress(sink.queue(), gui, std::chrono::milliseconds(250));
    auto result = task::directory_scan::run_directory_scan(f.replays, f.files, nullptr, progress,
                                                           state::task::WorkspaceId{1}, workers);
    if (result->by_build.size() != 3) state.SkipWithError("heads were not grouped");
    benchmark::DoNotOptimize(result.get());
  }
  state.SetItemsProcessed(state.iterations() * kReplays);
}
// Wall time is needed because the work is spread over workers; the calling thread's CPU time would
// not show it.
BENCHMARK(BM_ScanHeads)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ListReplayFiles(benchmark::State& state) {
  const Folder& f = folder();
  for (auto _ : state) {
    auto files = task::directory_scan::list_replay_files(f.replays);
    if (!files || files->size() != kReplays) state.SkipWithError("listing lost files");
    benchmark::DoNotOptimize(files->data());
  }
  state.SetItemsProcessed(state.iterations() * kReplays);
}
BENCHMARK(BM_ListReplayFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every replay already indexed for the live source: the reconcile reads the index once and opens nothing.
void BM_ReconcileIndexedFolder(benchmark::State& state) {
  const Folder& f = folder();
  // The database lies next to the replays directory, not in it, so it adds nothing to the folder
  // being reconciled.
  const fs::path db_path = f.dir.path() / "quillhaven.db";
  auto pool = quillhaven_config::db::open_database_and_migrate(db_path);
  if (!pool) {
    state.SkipWithError("no database");
    return;
  }
  const auto source = quillhaven_config::index::live_source_id(*pool, f.replays, krev_core::Instant::now());
  sqlite3* db = nullptr;
  sqlite3_open(db_path.c_str(), &db);
  std::string sql = "BEGIN;";
  // The inserts are joined into one transaction, which avoids 10,000 separate commits. OR IGNORE
  // matters because this function can be called again on the same database file, where the records
  // already exist.
  for (const auto& path : f.files) {
    sql +=
        "INSERT OR IGNORE INTO replay_record (arena_id, source_id, replay_path, outcome, results_available, "
        "indexed_at) "
        "VALUES (1, " +
        std::to_string(source->value) + ", '" + path.string() + "', 'Win', 1, 0);";
  }
  sql += "COMMIT;";
  sqlite3_exec(db, "PRAGMA foreign_keys = OFF;", nullptr, nullptr, nullptr);
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) state.SkipWithError(sqlite3_errmsg(db));
  sqlite3_close(db);

  data::game_data::GameDataRegistry registry("/nowhere", "en", "");
  registry.set_current(100, std::make_shared<data::game_data::SharedBuild>(
                                data::game_data::BuildData(100, dovuzeruro::data::VirtualPath(nullptr))));
  task::indexing::RefreshContext context(registry, f.replays, *pool);
  std::size_t opened = 0;
  // This replaces the parser: a call is counted and answered with an error, so a replay that was
  // not skipped shows up in the check after the loop.
  context.parse = [&](const task::replay_parser::Replay&,
                      std::string_view) -> std::expected<task::replay_parser::ParsedReplay, krev_core::ErrorReport> {
    ++opened;
    return std::unexpected(krev_core::ErrorReport("not expected"));
  };
  const util::ui_channel::GuiHandle gui = std::make_shared<NoGui>();
  for (auto _ : state) {
    auto [sender, receiver] = util::ui_channel::ui_channel<state::task::BackgroundTaskOutcome>();
    state::task::ProgressReceiver progress(std::make_shared<util::ui_channel::UiQueue<state::task::ProgressPair>>());
    const util::ui_channel::UiProgressSender<state::task::ProgressPair> progress_sender(progress.queue(), gui,
                                                                                        std::chrono::milliseconds(250));
    task::indexing::reconcile_index_thread(context, progress_sender, sender, false);
  }
  if (opened != 0) state.SkipWithError("a replay was opened");
  state.counters["replays_opened"] = static_cast<double>(opened);
  state.SetItemsProcessed(state.iterations() * kReplays);
}
BENCHMARK(BM_ReconcileIndexedFolder)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
