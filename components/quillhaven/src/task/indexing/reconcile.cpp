/*
 * Brings the replay index in line with the replays folder: it lists the files, leaves out those
 * already indexed or known to be unindexable, and parses and stores the rest. The work on a file
 * has two halves: preparing reads and parses it, possibly on a parse worker, and writing hands the
 * result to the functions of the RefreshContext on the reconciling thread, in folder order. A
 * wrapper around both turns their outcome, or an exception, into the verdict that decides whether
 * the file is counted, left for a later run or marked unindexable. Progress and the final counts
 * travel to the caller through channels.
 */
#include "quillhaven/task/indexing/reconcile.hpp"
#include "quillhaven/task/indexing/parse_ahead.hpp"

#include "krev_core/logging.hpp"
#include "qh_platform/processors.hpp"
#include "quillhaven/state/task/result_guard.hpp"
#include "quillhaven/task/directory_scan/listing.hpp"
#include "quillhaven/util/threads/thread.hpp"
#include "quillhaven_config/index/sources.hpp"
#include "quillhaven_config/index/unindexable.hpp"
#include "quillhaven_config/tables/path_text.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <vector>

namespace quillhaven::task::indexing {

namespace fs = std::filesystem;
namespace index = quillhaven_config::index;

namespace {
constexpr const char* kLogTarget = "quillhaven::task::replays";
constexpr std::chrono::milliseconds kRepaintDelay{250};
// How far each parse thread may run ahead of the job: parsed replays are large, their index rows are not.
constexpr std::size_t kReplaysAheadPerWorker = 2;
constexpr std::size_t kRowsAheadPerWorker = 16;
}  // namespace

// Runs the job unless the replay is both indexed and allowed to be skipped, then translates what
// the job reports. An exception from the job and a plain Failed both end as Blacklisted, so a
// replay that breaks the parser does not take the calling thread down.
ReconcileOutcome reconcile_replay_index(const fs::path& path, bool already_indexed, bool skip_indexed,
                                        const std::function<ParseAndIndexOutcome()>& job) {
  using K = ReconcileOutcome::Kind;
  if (already_indexed && skip_indexed) return {K::UpToDate};
  const auto log = krev_core::logging::get(kLogTarget);
  ParseAndIndexOutcome outcome;
  try {
    outcome = job();
  } catch (...) {
    log->warn("panic while parsing replay {} (blacklisted)", path.string());
    return {K::Blacklisted};
  }
  switch (outcome.kind) {
    case ParseAndIndexOutcome::Kind::Sent: return {K::Sent};
    case ParseAndIndexOutcome::Kind::DeferredUntil: return {K::DeferredUntil, outcome.deadline, std::nullopt};
    // The empty braces hold the place of the deadline, so that the identity lands in the field
    // after it.
    case ParseAndIndexOutcome::Kind::StableSkip: return {K::StableSkip, {}, outcome.identity};
    case ParseAndIndexOutcome::Kind::NotShared: return {K::NotShared};
    case ParseAndIndexOutcome::Kind::NotSent: return {K::NotSent};
    case ParseAndIndexOutcome::Kind::Skipped: {
      ReconcileOutcome skipped{K::Skipped};
      skipped.missing_build = outcome.missing_build;
      return skipped;
    }
    // The replay itself was readable here, so a failed write must not blacklist it; it stays open
    // for the next run.
    case ParseAndIndexOutcome::Kind::IndexWriteFailed: return {K::NotIndexed};
    case ParseAndIndexOutcome::Kind::Failed: break;
  }
  log->warn("failed to parse replay {} (blacklisted)", path.string());
  return {K::Blacklisted};
}

// Decides from index and upload state together. A replay that is indexed but not sent, with
// uploads on and no stable skip, still runs the job; with uploads off the same replay is up to
// date. One that is not indexed runs the job whatever the other flags say. The returned bool tells
// whether the skip set changed.
std::pair<ReconcileOutcome, bool> reconcile_replay_index_at_start(const fs::path& path, bool indexed, bool sent,
                                                                  bool upload_on, StableUploadSkips& skips,
                                                                  const std::function<ParseAndIndexOutcome()>& job) {
  const bool stable = skips.is_skipped(path);
  if (indexed && (!upload_on || sent || stable)) return {ReconcileOutcome{ReconcileOutcome::Kind::UpToDate}, false};
  // Both flags are false because the up-to-date decision has just been made; passing the real ones
  // would stop an indexed but unsent replay.
  ReconcileOutcome outcome = reconcile_replay_index(path, false, false, job);
  bool changed = false;
  if (outcome.kind == ReconcileOutcome::Kind::StableSkip && outcome.identity) changed = skips.insert(*outcome.identity);
  return {std::move(outcome), changed};
}

namespace {

// A replay read and parsed, ready for its index rows (or with them made already); or why it goes no further.
struct PreparedReplay {
  // One of early, replay and rows is set when prepare_replay_file returns. write_prepared_replay
  // tests early, then rows, and otherwise dereferences the replay without a check, so a new path
  // has to keep this rule.
  std::optional<ParseAndIndexOutcome> early;
  std::unique_ptr<replay_parser::Replay> replay;
  std::optional<indexing::ReplayIndexRows> rows;
  // Copied from the build while its lock is held, so the writing half need not go back to the
  // build.
  bool mismatch = false;
};

// Both functions are required: rows made ahead can only be stored through the queue, and
// write_prepared_replay calls it without testing it again.
bool rows_ahead(const RefreshContext& context) { return context.index_rows && context.queue_index_rows; }

void log_index_failure(const krev_core::ErrorReport& error) {
  krev_core::logging::get(kLogTarget)->warn("failed to index replay: {}", error.to_string());
}

PreparedReplay stopped(ParseAndIndexOutcome::Kind kind) {
  PreparedReplay prepared;
  prepared.early = ParseAndIndexOutcome{kind};
  return prepared;
}

// Reads and parses one file without writing to the index, which lets it run on a worker. The kind
// of an early stop decides the file's future in the reconcile run: Failed leads to the blacklist,
// while Skipped and IndexWriteFailed leave the file to be tried again.
PreparedReplay prepare_replay_file(const fs::path& path, const RefreshContext& context, state::task::SourceId source) {
  using Kind = ParseAndIndexOutcome::Kind;
  const auto log = krev_core::logging::get(kLogTarget);
  auto file = krev_replays::ReplayFile::from_file(path);
  if (!file) {
    log->error("failed to parse replay {}: {}", path.string(), file.error().to_string());
    return stopped(Kind::Failed);
  }
  const auto version = krev_core::GameVersion::from_client_exe(file->meta.clientVersionFromExe);
  // An unreadable version is a property of the file and counts as Failed; missing data for a
  // readable version, below, is only Skipped, as that data may be there on a later run.
  if (!version) return stopped(Kind::Failed);
  const auto build = context.game_data.resolve(*version);
  if (!build) {
    log->warn("Skipping replay {}: no data for build {}", path.string(),
              version->build == 0 ? std::string("unknown") : std::to_string(version->build));
    return stopped(Kind::Skipped);
  }
  std::shared_ptr<const dovuzeruro::game_params::GameMetadataProvider> metadata;
  std::shared_ptr<const dovuzeruro::rpc::GameConstants> constants;
  std::uint32_t build_number = 0;
  bool mismatch = false;
  {
    // All four values are read under one lock, so they describe the same state of the build; the
    // parse then runs without it.
    std::shared_lock lock((*build)->lock);
    metadata = (*build)->data.game_metadata;
    constants = (*build)->data.constants;
    build_number = (*build)->data.build;
    mismatch = (*build)->data.constants_mismatch;
  }
  if (!metadata) return stopped(Kind::Skipped);
  auto replay =
      std::make_unique<replay_parser::Replay>(std::move(*file), path, std::move(metadata), std::move(constants));
  auto parsed = context.parse(*replay, std::to_string(build_number));
  if (!parsed) {
    // This parse error alone is held apart from the others: the replay is skipped without a log
    // line and is not blacklisted.
    if (is_battle_results_length_mismatch(parsed.error())) return stopped(Kind::Skipped);
    log->error("error indexing replay {}: {}", path.string(), parsed.error().to_string());
    return stopped(Kind::Failed);
  }
  replay->store_parse(std::move(*parsed));
  PreparedReplay prepared;
  prepared.mismatch = mismatch;
  if (rows_ahead(context)) {
    // The report and the rows are made here, on the parse thread; the replay goes when they are.
    auto rows = context.index_rows(*replay, source, mismatch);
    if (!rows) {
      log_index_failure(rows.error());
      return stopped(Kind::IndexWriteFailed);
    }
    prepared.rows = std::move(*rows);
    return prepared;
  }
  prepared.replay = std::move(replay);
  return prepared;
}

// Runs the second half for a prepared replay, which it consumes. An early stop passes straight
// through, without a write.
ParseAndIndexOutcome write_prepared_replay(PreparedReplay prepared, const RefreshContext& context,
                                           state::task::SourceId source, bool force) {
  using Kind = ParseAndIndexOutcome::Kind;
  if (prepared.early) return *prepared.early;
  if (prepared.rows) {
    if (auto queued = context.queue_index_rows(std::move(*prepared.rows), prepared.mismatch, force); !queued) {
      log_index_failure(queued.error());
      return {Kind::IndexWriteFailed};
    }
    // For queued rows Sent means that the queue took them, not that they are stored. A batch that
    // fails later is taken off the count at the end of reconcile_index_thread.
    return {Kind::Sent};
  }
  if (!context.index) return {Kind::IndexWriteFailed};
  if (auto written = context.index(*prepared.replay, source, prepared.mismatch, force); !written) {
    log_index_failure(written.error());
    return {Kind::IndexWriteFailed};
  }
  return {Kind::Sent};
}

}  // namespace

// Runs both halves in a row on the calling thread. Exceptions from the parse reach the caller, and
// queued rows are not flushed here.
ParseAndIndexOutcome reindex_replay_file(const fs::path& path, const RefreshContext& context,
                                         state::task::SourceId source, bool force) {
  return write_prepared_replay(prepare_replay_file(path, context, source), context, source, force);
}

// Zero means choose by processor count, kept between 1 and the maximum. An explicit number is only
// capped from above. A result of 1 makes reconcile_index_thread parse on its own thread.
unsigned parse_worker_count(const RefreshContext& context) {
  if (context.parse_workers != 0) return std::min(context.parse_workers, kMostParseWorkers);
  return std::clamp(qh_platform::usable_processors(), 1U, kMostParseWorkers);
}

// Only trouble before the folder is listed, such as no game data or no source, ends the task with
// an error. After that a bad replay costs just itself, and the task completes with the counts.
void reconcile_index_thread(const RefreshContext& context,
                            const util::ui_channel::UiProgressSender<state::task::ProgressPair>& progress,
                            const util::ui_channel::UiSender<state::task::BackgroundTaskOutcome>& result, bool force) {
  state::task::ResultGuard guard(result, "indexing replays");
  const auto log = krev_core::logging::get(kLogTarget);
  if (context.game_data.loaded_builds().empty() || !context.replays_dir) {
    guard.send(std::unexpected(krev_core::ErrorReport("no game data loaded, cannot enumerate replays directory")));
    return;
  }
  const fs::path& folder = *context.replays_dir;
  const auto source = index::live_source_id(context.db_pool, folder, krev_core::Instant::now());
  if (!source) {
    guard.send(std::unexpected(
        krev_core::ErrorReport("failed to resolve replay index source: " + source.error().to_string())));
    return;
  }
  // A failed query counts as an empty index: files are then parsed again instead of the run being
  // given up.
  auto indexed_paths =
      index::replay_paths_of_source(context.db_pool, *source).value_or(std::unordered_set<std::string>{});
  // Indexing the whole folder again, asked for by the user, takes leave of whatever is not there.
  forget_gone_replays(context.db_pool, *source, folder, indexed_paths, force);
  index::Unindexable unindexable = index::load_unindexable(context.db_pool);
  // A folder that cannot be listed gives an empty list, and the run completes with zero of zero.
  const std::vector<fs::path> files = directory_scan::list_replay_files(folder).value_or(std::vector<fs::path>{});
  const std::uint64_t total = files.size();
  std::uint64_t indexed = 0;
  const std::uint64_t lost_before = context.index_lost ? context.index_lost() : 0;
  bool unindexable_changed = false;
  // Reading and parsing is most of a replay's cost and shares nothing with the writes: with more than one
  // worker the next replays are parsed on threads of their own while this thread writes each in the folder's
  // order, as before. Rows made ahead are small, so the workers may run further ahead than with whole
  // replays, and go on while a batch is written.
  const unsigned workers = parse_worker_count(context);
  std::optional<ParseAhead<PreparedReplay>> ahead;
  if (workers > 1) {
    // Positions in files that the workers are to parse, picked by the same tests as in the loop
    // below. With five files of which number 1 is indexed, the order is 0, 2, 3, 4.
    std::vector<std::uint64_t> order;
    for (std::uint64_t i = 0; i < total; ++i) {
      if (!unindexable.should_skip(files[i]) && (force || !indexed_paths.contains(quillhaven_config::tables::path_to_text(files[i]))))
        order.push_back(i);
    }
    // With 4 workers the window is 64 entries when rows are made ahead and 8 when whole replays
    // are kept.
    const std::size_t window = (rows_ahead(context) ? kRowsAheadPerWorker : kReplaysAheadPerWorker) * workers;
    // The lambda refers to files and source by reference. Both are declared before ahead, so ahead
    // is destroyed first; moving its declaration above them would break that.
    ahead.emplace(
        std::move(order),
        [&context, &files, &source](std::uint64_t at) { return prepare_replay_file(files[at], context, *source); },
        workers, window);
  }
  for (std::uint64_t i = 0; i < total; ++i) {
    const fs::path& path = files[i];
    (void)progress.send({i, total});
    // Tested before force comes into play, so even a forced run leaves files marked unindexable
    // alone.
    if (unindexable.should_skip(path)) continue;
    const bool already_indexed = !force && indexed_paths.contains(quillhaven_config::tables::path_to_text(path));
    const auto outcome = reconcile_replay_index(path, already_indexed, true, [&] {
      // A parse that threw on its worker throws here, where a panic is caught and the replay blacklisted.
      std::optional<PreparedReplay> parsed = ahead ? ahead->take(i) : std::nullopt;
      // Without workers, or when nothing was parsed ahead for this position, the file is parsed
      // here.
      PreparedReplay prepared = parsed ? std::move(*parsed) : prepare_replay_file(path, context, *source);
      return write_prepared_replay(std::move(prepared), context, *source, force);
    });
    switch (outcome.kind) {
      case ReconcileOutcome::Kind::UpToDate:
      case ReconcileOutcome::Kind::Skipped:
      case ReconcileOutcome::Kind::NotIndexed: break;
      case ReconcileOutcome::Kind::Blacklisted:
        // The call to mark has to stand first: with the flag on the left, a second blacklisted
        // file would short-circuit the expression and never be marked.
        unindexable_changed = unindexable.mark(path) || unindexable_changed;
        break;
      // The job above ends in Sent, Skipped, Failed or IndexWriteFailed, so it is Sent that gets
      // here.
      default: ++indexed;
    }
  }
  // The flush comes before the loss count is read, since the last batch can fail too.
  if (context.flush_index) {
    if (auto flushed = context.flush_index(); !flushed) log->warn("{}", flushed.error().to_string());
  }
  // A batch that could not be written is indexed at the next run: its replays have no record yet.
  const std::uint64_t lost = (context.index_lost ? context.index_lost() : 0) - lost_before;
  // The loss counter runs on across runs, hence the difference: 3 before and 5 after means 2 lost,
  // and 40 counted replays become 38. The min keeps the unsigned count from wrapping below zero.
  indexed -= std::min(indexed, lost);
  (void)progress.send({total, total});
  // Written only if a file was newly marked. If saving fails, the marks of this run are lost and
  // those files are parsed again next time.
  if (unindexable_changed) {
    if (auto saved = index::save_unindexable(unindexable, context.db_pool); !saved) {
      log->warn("failed to persist unindexable replay set: {}", saved.error().to_string());
    }
  }
  guard.send(
      state::task::BackgroundTaskResult{state::task::BackgroundTaskResult::ReconcileIndexComplete{indexed, total}});
}

state::task::BackgroundTask start_reconcile_index(RefreshContext context, bool force, util::ui_channel::GuiHandle gui) {
  auto [sender, receiver] = util::ui_channel::ui_channel<state::task::BackgroundTaskOutcome>();
  state::task::ProgressReceiver progress(std::make_shared<util::ui_channel::UiQueue<state::task::ProgressPair>>());
  // Takes the queue from progress while it is still here; progress itself is moved into the
  // returned task below, and both ends then share that queue.
  util::ui_channel::UiProgressSender<state::task::ProgressPair> progress_sender(progress.queue(), std::move(gui),
                                                                                kRepaintDelay);
  util::threads::spawn_named_thread(
      "reconcile-index",
      [context = std::move(context), progress_sender = std::move(progress_sender), sender = std::move(sender),
       force]() { reconcile_index_thread(context, progress_sender, sender, force); });
  return state::task::BackgroundTask{state::task::BackgroundTaskKind{state::task::BackgroundTaskKind::ReconcilingIndex{
                                         std::nullopt, std::move(progress)}},
                                     std::move(receiver)};
}

}  // namespace quillhaven::task::indexing
