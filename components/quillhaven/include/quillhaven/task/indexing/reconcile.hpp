#pragma once
// Bringing the index of the live replays folder into line with its files ("reconcile-index"), and the
// per-replay reconcile step that the job and the live watcher share.

#include "quillhaven/state/task/background_task.hpp"
#include "quillhaven/task/indexing/background_parse.hpp"
#include "quillhaven/task/indexing/replay_index.hpp"
#include "quillhaven/util/ui_channel/ui_channel.hpp"
#include "quillhaven_config/db/pool.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <utility>

namespace quillhaven::task::indexing {

struct ReconcileOutcome {
  // NotIndexed: parsed, but its index rows could not be written; neither counted nor blacklisted.
  enum class Kind : std::uint8_t {
    Sent,
    DeferredUntil,
    StableSkip,
    NotShared,
    NotSent,
    UpToDate,
    Skipped,
    Blacklisted,
    NotIndexed
  };
  ReconcileOutcome(Kind k = Kind::UpToDate, krev_core::Instant until = {},  // NOLINT: implicit by design
                   std::optional<ReplayFileIdentity> file = std::nullopt)
      : kind(k), deadline(until), identity(std::move(file)) {}
  Kind kind;
  krev_core::Instant deadline;
  std::optional<ReplayFileIdentity> identity;
  std::uint32_t missing_build = 0;  // Skipped for want of this build's game data; 0 otherwise
  bool operator==(const ReconcileOutcome&) const = default;
};

// The files whose upload was refused for good.
using StableUploadSkips = quillhaven_config::tables::StableUploadSkips;

// The job form: `job` runs unless the replay is indexed and indexed replays are skipped.
ReconcileOutcome reconcile_replay_index(const std::filesystem::path& path, bool already_indexed, bool skip_indexed,
                                        const std::function<ParseAndIndexOutcome()>& job);

// The start-up form of the live watcher; the second value tells whether `skips` changed.
std::pair<ReconcileOutcome, bool> reconcile_replay_index_at_start(const std::filesystem::path& path, bool indexed,
                                                                  bool sent, bool upload_on, StableUploadSkips& skips,
                                                                  const std::function<ParseAndIndexOutcome()>& job);

// What the reconcile job takes from the working state.
struct RefreshContext {
  RefreshContext(data::game_data::GameDataRegistry registry, std::optional<std::filesystem::path> folder,
                 quillhaven_config::db::DbPool pool)
      : game_data(std::move(registry)), replays_dir(std::move(folder)), db_pool(std::move(pool)) {}
  data::game_data::GameDataRegistry game_data;
  std::optional<std::filesystem::path> replays_dir;  // of the current build's data
  quillhaven_config::db::DbPool db_pool;
  ParseReplay parse = default_parse();
  // Builds the report and writes the index rows, replacing derived values when `overwrite`.
  std::function<std::expected<void, krev_core::ErrorReport>(replay_parser::Replay&, state::task::SourceId source,
                                                            bool constants_mismatch, bool overwrite)>
      index;
  // Writes what `index` queued; empty when `index` writes each replay at once. The job calls it before it
  // reports, so what it counts as indexed is in the database by then.
  std::function<std::expected<void, krev_core::ErrorReport>()> flush_index;
  // How many replays `index` took whose rows are not in the database (refused, dropped or still queued);
  // empty when `index` writes each replay at once.
  std::function<std::size_t()> index_lost;
  // When both are set they take the place of `index`: the parse threads make each replay's rows with
  // `index_rows` and the job queues them with `queue_index_rows`.
  std::function<std::expected<indexing::ReplayIndexRows, krev_core::ErrorReport>(
      const replay_parser::Replay&, state::task::SourceId source, bool constants_mismatch)>
      index_rows;
  std::function<std::expected<void, krev_core::ErrorReport>(indexing::ReplayIndexRows, bool constants_mismatch,
                                                            bool overwrite)>
      queue_index_rows;
  // Threads that read and parse the next replays while the job writes; 0: one per processor the process may
  // use, at most kMostParseWorkers; 1: each replay parsed on the job's thread as it comes.
  unsigned parse_workers = 0;
};

inline constexpr unsigned kMostParseWorkers = 4;
// The parse threads `context` asks for.
unsigned parse_worker_count(const RefreshContext& context);

// Parses one replay with its build's game data and writes its index rows: Sent, Skipped, Failed, or
// IndexWriteFailed when the rows could not be written.
ParseAndIndexOutcome reindex_replay_file(const std::filesystem::path& path, const RefreshContext& context,
                                         state::task::SourceId source, bool force);

// The body of "reconcile-index": progress pairs before each file and at the end, then one result.
void reconcile_index_thread(const RefreshContext& context,
                            const util::ui_channel::UiProgressSender<state::task::ProgressPair>& progress,
                            const util::ui_channel::UiSender<state::task::BackgroundTaskOutcome>& result, bool force);

state::task::BackgroundTask start_reconcile_index(RefreshContext context, bool force, util::ui_channel::GuiHandle gui);

}  // namespace quillhaven::task::indexing
