#pragma once
// The directory ingest that "read-directory" runs after a workspace's scan: every readable replay is
// listed with a summary of its header in batches, the ones the index lacks are parsed and indexed, and
// what could not be taken is counted.

#include "krev_core/error_report.hpp"
#include "quillhaven/data/game_data/build_data.hpp"
#include "quillhaven/state/task/background_task_result.hpp"
#include "quillhaven/task/directory_scan/directory_scan.hpp"
#include "quillhaven/task/directory_scan/scan.hpp"
#include "quillhaven/task/replay_parser/open_replay.hpp"
#include "quillhaven/task/replay_parser/replay.hpp"
#include "quillhaven_config/index/sources.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>

namespace quillhaven_config::tables {
class Runtime;
}

namespace quillhaven::task::directory_scan {

// What a directory read takes: the scan of the workspace's folder.
struct ReplaySourceDescription {
  std::shared_ptr<const state::task::DirectoryScanResult> scan;
  // The live replays folder while its watcher runs: the watcher parses and indexes its replays.
  bool watched = false;
};

// Parses an opened replay (its write lock is held) with its build's game data, builds its report and
// writes its index rows for `source`. `constants_mismatch` says the build's constants were made for
// another build.
using IndexOpenedReplay = std::function<std::expected<void, krev_core::ErrorReport>(
    replay_parser::Replay& replay, std::uint32_t build, bool constants_mismatch, state::task::SourceId source,
    const data::game_data::LoadedGameData& game_data)>;
// Writes what was queued; the replays whose rows the database refused since the last call.
using IndexFlush = std::function<std::expected<std::size_t, krev_core::ErrorReport>()>;
using IndexWithFlush = std::pair<IndexOpenedReplay, IndexFlush>;

struct IngestPorts {
  using OpenReplay = std::function<
      std::expected<std::pair<replay_parser::SharedReplay, data::game_data::SharedBuildData>, krev_core::ErrorReport>(
          const data::game_data::GameDataRegistry&, const std::filesystem::path&)>;
  OpenReplay open_replay = [](const data::game_data::GameDataRegistry& registry, const std::filesystem::path& path) {
    return replay_parser::open_replay(registry, path);
  };
  // Empty while the program has no index writer: replays are then listed from their headers only.
  IndexOpenedReplay index;
  // Writes what `index` queued; empty when `index` writes each replay at once. Called before each batch of
  // rows goes to the listing, so the rows it lists are in the database by then.
  IndexFlush flush_index;
  // Makes `index` and `flush_index` for one read from its database, when `index` is empty and the read has
  // a runtime.
  std::function<IndexWithFlush(const quillhaven_config::db::DbPool&,
                               std::shared_ptr<quillhaven_config::tables::Runtime>)>
      bind_index;
  // Empty: availability from the registry (loaded or installed).
  BuildAvailable available;
  // Each replay is listed from its head alone, neither opened nor parsed: its parse and index are another
  // job's.
  bool headers_only = false;
  // A batch goes out at this many rows or after this long since the last event of the group.
  std::size_t batch_rows = 16;
  std::chrono::milliseconds batch_period{500};
};

// Files one replay that could not be opened: a missing build with a readable version and a build
// number counts under that version, anything else as unreadable.
void record_open_failure(state::task::IngestFailures& failures, const krev_core::ErrorReport& error);

// The ingest of the scanned folder for `workspace`. Fails only when the folder cannot be registered as
// an index source; a closed event channel cancels the rest and still gives DirectoryIngested.
state::task::BackgroundTaskOutcome read_replay_directory(const data::game_data::LoadedGameData& game_data,
                                                         const quillhaven_config::db::DbPool& pool,
                                                         state::task::WorkspaceId workspace,
                                                         const state::task::DirectoryScanResult& scan,
                                                         const ListingProgress& progress, const IngestPorts& ports);

// The indexed rows of an index source, for the listing's per-row details; reads no replay file.
using QueryRowSummaries =
    std::function<std::expected<std::vector<std::shared_ptr<const state::listing::ReplayRowSummary>>,
                                quillhaven_config::index::IndexError>(const quillhaven_config::db::DbPool& pool,
                                                                      state::task::SourceId source)>;

// The replay index's summaries of the source's replays, one per indexed file.
[[nodiscard]] std::expected<std::vector<std::shared_ptr<const state::listing::ReplayRowSummary>>,
                            quillhaven_config::index::IndexError>
query_indexed_row_summaries(const quillhaven_config::db::DbPool& pool, state::task::SourceId source);

// The body of "load-row-summaries": one RowSummariesLoaded for the request's generation, or the error.
void load_row_summaries_thread(const quillhaven_config::db::DbPool& pool, state::task::SourceId source,
                               state::task::WorkspaceId workspace, std::uint64_t generation,
                               const QueryRowSummaries& query,
                               const util::ui_channel::UiSender<state::task::BackgroundTaskOutcome>& sender);

// Starts "load-row-summaries" detached; the caller appends the returned task.
state::task::BackgroundTask start_load_row_summaries(quillhaven_config::db::DbPool pool, state::task::SourceId source,
                                                     state::task::WorkspaceId workspace, std::uint64_t generation,
                                                     QueryRowSummaries query = query_indexed_row_summaries);

// The read as the workspace loads run it.
ReadReplayDirectory replay_directory_reader(IngestPorts ports);

}  // namespace quillhaven::task::directory_scan
