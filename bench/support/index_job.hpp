#pragma once
// What the benchmarks of indexing a replays folder share: the sample build with its constants, a fresh
// migrated database for each round, and "Index All Replays" over a folder as the program wires it.

#include "quillhaven/task/indexing/index_writer.hpp"
#include "quillhaven/task/indexing/reconcile.hpp"
#include "quillhaven/task/replay_parser/registry_session.hpp"

#include "qh_test_paths/paths.hpp"
#include "quillhaven/data/game_data/load_game_files.hpp"
#include "quillhaven_config/db/database.hpp"
#include "quillhaven_config/tables/blocking.hpp"

#include <algorithm>
#include <chrono>
#include <expected>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace qh_bench {

class NoGui final : public quillhaven::util::ui_channel::GuiContext {
 public:
  void request_repaint(std::source_location) override {}
  void request_repaint_after(std::chrono::nanoseconds, std::source_location) override {}
};

// The sample build with the constants the program fetches for it, so that every battle keeps its results.
inline const quillhaven::data::game_data::GameDataRegistry& sample_registry_with_constants() {
  namespace fs = std::filesystem;
  static const quillhaven::data::game_data::GameDataRegistry registry = [] {
    std::shared_ptr<const std::string> constants;
    const auto root = qh_test_paths::sample_dir();
    for (const auto& entry : fs::directory_iterator(root / "bin")) {
      std::ifstream in(root / "repos/constants/data/versions" / (entry.path().filename().string() + ".json"));
      if (in)
        constants =
            std::make_shared<const std::string>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    auto outcome = quillhaven::data::game_data::load_krev_files({root, "en", false, "", constants});
    if (!outcome) throw std::runtime_error("no sample data; build the sample_data target first");
    return *std::get<quillhaven::state::task::BackgroundTaskResult::DataLoaded>(outcome->value).krev_data;
  }();
  return registry;
}

// A migrated database of one round at `path`; its files go with it.
class RoundDatabase {
 public:
  explicit RoundDatabase(std::filesystem::path path)
      : path_(std::move(path)), pool_(quillhaven_config::db::open_database_and_migrate(path_)) {}
  RoundDatabase(const RoundDatabase&) = delete;
  RoundDatabase& operator=(const RoundDatabase&) = delete;
  ~RoundDatabase() {
    if (pool_) pool_->close();
    for (const char* suffix : {"", "-wal", "-shm"}) {
      std::error_code ignored;
      std::filesystem::remove(path_.string() + suffix, ignored);
    }
  }
  explicit operator bool() const { return pool_.has_value(); }
  const quillhaven_config::db::DbPool& pool() const { return *pool_; }

 private:
  std::filesystem::path path_;
  std::expected<quillhaven_config::db::DbPool, quillhaven_config::db::DbError> pool_;
};

inline quillhaven::task::indexing::IndexWriter index_writer_over(
    const quillhaven_config::db::DbPool& pool, const std::shared_ptr<quillhaven_config::tables::Runtime>& runtime) {
  return quillhaven::task::indexing::IndexWriter{
      runtime, pool,
      std::make_shared<quillhaven::task::replay_parser::RegistryReportSession>(sample_registry_with_constants(),
                                                                               nullptr, false)};
}

// "Index All Replays" over `folder` into `pool`, its rows written in batches or, when not `batched`, each
// replay with its own three commits; `parse_workers` as the job takes them (0: as the program chooses). The
// indexed count the job reports.
inline std::uint64_t index_all_job(const std::filesystem::path& folder, const quillhaven_config::db::DbPool& pool,
                                   const std::shared_ptr<quillhaven_config::tables::Runtime>& runtime, bool batched,
                                   unsigned parse_workers = 0) {
  namespace task = quillhaven::task;
  namespace state = quillhaven::state;
  namespace ui_channel = quillhaven::util::ui_channel;
  task::indexing::RefreshContext context(sample_registry_with_constants(), folder, pool);
  context.parse_workers = parse_workers;
  auto writer = index_writer_over(pool, runtime);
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
  const ui_channel::GuiHandle gui = std::make_shared<NoGui>();
  auto [sender, receiver] = ui_channel::ui_channel<state::task::BackgroundTaskOutcome>();
  state::task::ProgressReceiver progress(std::make_shared<ui_channel::UiQueue<state::task::ProgressPair>>());
  {
    const ui_channel::UiProgressSender<state::task::ProgressPair> progress_sender(progress.queue(), gui,
                                                                                  std::chrono::milliseconds(250));
    task::indexing::reconcile_index_thread(context, progress_sender, sender, false);
  }
  auto results = receiver.drain(gui);
  if (results.size() != 1 || !std::get<0>(results[0])) return 0;
  return std::get<state::task::BackgroundTaskResult::ReconcileIndexComplete>(std::get<0>(results[0])->value).indexed;
}

inline double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values.empty() ? 0.0 : values[values.size() / 2];
}

}  // namespace qh_bench
