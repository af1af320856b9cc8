/*
 * Keeps the replay index in step with the live folder, from start-up until the event channel
 * closes. `watch_live_replays` first compares the folder with the database and hands the replays
 * found to `run_start_pass`, then handles messages one at a time. New files, landed game data and
 * lapsed upload deadlines lead to `process_finished_replay`, which turns the parse outcome into
 * changes to the sent, blacklisted, skipped, pending and waiting sets. Those sets steer later
 * passes, and some are saved to the database. Queued index rows are flushed after the start pass
 * and at the end of each turn of the loop.
 */
#include "quillhaven/task/indexing/live_watcher.hpp"

#include "krev_core/logging.hpp"
#include "krev_core/utf8.hpp"
#include "qh_platform/processors.hpp"
#include "quillhaven/task/indexing/parse_ahead.hpp"

#include "quillhaven/util/threads/thread.hpp"
#include "quillhaven_config/index/sources.hpp"
#include "quillhaven_config/tables/path_text.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <source_location>
#include <unordered_set>
#include <vector>

namespace quillhaven::task::indexing {

namespace fs = std::filesystem;
namespace index = quillhaven_config::index;

namespace {

// Serves both as the delay of a requested repaint and, in the start pass, as the least time
// between two requests.
constexpr const char* kLogTarget = "quillhaven::task::replays";
constexpr std::chrono::milliseconds kRepaintDelay{500};
// How far each parse thread of the start-up pass may run ahead of the watcher.
constexpr std::size_t kReplaysAheadPerWorker = 2;

bool is_live_replay(const fs::path& path) { return path.filename() == "temp.krevreplay"; }

// Looks up by `path.string()`, the form `mark_sent` stores. The index uses `path_to_text` instead,
// so keys of the two are not interchangeable.
bool sent_contains(const LiveWatcherContext& context, const fs::path& path) {
  return context.sent_replays->with(
      [&](const state::tab_state::SentStore& sent) { return sent.contains(path.string()); });
}

void mark_sent(LiveWatcherContext& context, const fs::path& path) {
  context.sent_replays->with([&](state::tab_state::SentStore& sent) { sent.insert(path.string()); });
}

// Without a database the set lasts only as long as the context. A failed save is logged and the
// set in memory stays in force.
void save_unindexable(const LiveWatcherContext& context) {
  if (!context.db_pool) return;
  if (auto saved = index::save_unindexable(context.unindexable, *context.db_pool); !saved) {
    krev_core::logging::get(kLogTarget)
        ->warn("failed to persist unindexable replay set: {}", saved.error().to_string());
  }
}

// Clamped at zero, so a deadline already past makes the receive return without waiting. A deadline
// of 12 s and 500 ns seen at 10 s and 200 ns gives 2,000,000,300 ns.
std::chrono::nanoseconds until(const krev_core::Instant& deadline, const krev_core::Instant& now) {
  const auto seconds = std::chrono::seconds(deadline.seconds - now.seconds);
  const auto nanos = std::chrono::nanoseconds(deadline.nanos - now.nanos);
  return std::max(std::chrono::nanoseconds(0), std::chrono::duration_cast<std::chrono::nanoseconds>(seconds) + nanos);
}

void flush_index(const LiveWatcherContext& context) {
  if (context.parse.ports.flush_index) context.parse.ports.flush_index();
}

void repaint(const LiveWatcherContext& context) {
  if (context.gui) context.gui->request_repaint_after(kRepaintDelay, std::source_location::current());
}

// A replay skipped for want of its build's data waits for that build; any other outcome ends the wait.
void note_waiting(LiveWatcherContext& context, const fs::path& path, const ReconcileOutcome& outcome) {
  if (outcome.kind != ReconcileOutcome::Kind::Skipped || outcome.missing_build == 0) {
    context.waiting_for_build.erase(path);
  } else if (context.waiting_for_build.size() < LiveWatcherContext::kMaxWaitingForBuild ||
             context.waiting_for_build.contains(path)) {
    // Once the map is full a new path is turned away, while one already waiting can still have its
    // build changed.
    context.waiting_for_build.insert_or_assign(path, outcome.missing_build);
  }
}

// What is known of a replay at listing time. `run_start_pass` uses the same snapshot to choose
// what to parse ahead and to reconcile, so the two steps work from the same facts.
struct StartCandidate {
  fs::path path;
  bool sent = false;
  bool indexed = false;
  bool upload_on = false;
};

// A configured count of 0 means one worker per usable processor. Either way the result is at least
// 1 and at most `kMostParseWorkers`; with 1, the start pass parses on the watcher's own thread.
unsigned start_parse_workers(const LiveWatcherContext& context) {
  if (context.parse_workers != 0) return std::min(context.parse_workers, kMostParseWorkers);
  return std::clamp(qh_platform::usable_processors(), 1U, kMostParseWorkers);
}

// The start-up pass over the folder's replays, in the folder's order. With the index rows made ahead, the
// replays the pass parses are read and parsed on threads of their own while this thread records, shares,
// queues and writes each; the rows go to the database in batches, and the listing is woken as they land.
void run_start_pass(LiveWatcherContext& context, const std::vector<StartCandidate>& candidates,
                    StableUploadSkips& skips, PendingUploads& pending) {
  const auto log = krev_core::logging::get(kLogTarget);
  const unsigned workers = start_parse_workers(context);
  std::optional<ParseAhead<PreparedParse>> ahead;
  if (workers > 1 && makes_rows_ahead(context.parse.ports)) {
    std::vector<std::uint64_t> order;
    for (std::uint64_t i = 0; i < candidates.size(); ++i) {
      const auto& candidate = candidates[i];
      // An indexed replay still needs a parse when uploading is on and it was neither sent nor put
      // among the stable skips. With uploading off, being indexed is enough. This is a forecast of
      // what the loop below will ask for; a wrong guess costs time, not a replay.
      const bool up_to_date =
          candidate.indexed && (!candidate.upload_on || candidate.sent || skips.is_skipped(candidate.path));
      if (!up_to_date) order.push_back(i);
    }
    // Each parsed replay waits whole, with its file's bytes, until this thread comes to it.
    ahead.emplace(
        std::move(order),
        [&context, &candidates](std::uint64_t at) { return prepare_replay_parse(candidates[at].path, context.parse); },
        workers, kReplaysAheadPerWorker * workers);
  }
  bool unindexable_changed = false;
  bool skips_changed = false;
  auto last_repaint = std::chrono::steady_clock::now();
  for (std::uint64_t i = 0; i < candidates.size(); ++i) {
    const auto& [path, sent, indexed, upload_on] = candidates[i];
    // The parse goes in as a callback, so a replay that needs none costs neither reading nor
    // parsing. The second result tells whether `skips` was altered.
    auto [outcome, changed] = reconcile_replay_index_at_start(path, indexed, sent, upload_on, skips, [&] {
      if (!ahead) return parse_and_index_replay(path, sent, context.parse);
      // A parse that threw on its worker throws here, where the replay is blacklisted.
      std::optional<PreparedParse> parsed = ahead->take(i);
      // Without a result from the workers, the replay is prepared here instead. The parse lock is
      // taken after this, so it is not held while waiting for a worker or parsing.
      PreparedParse prepared = parsed ? std::move(*parsed) : prepare_replay_parse(path, context.parse);
      std::lock_guard parse_lock(*context.parse.parse_lock);
      return finish_replay_parse(path, sent, std::move(prepared), context.parse);
    });
    skips_changed = skips_changed || changed;
    note_waiting(context, path, outcome);
    // The sent, pending and blacklist sets are changed on this thread alone, after the parse,
    // which is why the workers need no lock for them.
    if (outcome.kind == ReconcileOutcome::Kind::Sent && !sent) mark_sent(context, path);
    if (outcome.kind == ReconcileOutcome::Kind::DeferredUntil) pending[path] = outcome.deadline;
    if (outcome.kind == ReconcileOutcome::Kind::Blacklisted) {
      // `mark` stands first on purpose: the other way round, `||` would skip it once one replay
      // had been marked, and later ones would not be recorded.
      unindexable_changed = context.unindexable.mark(path) || unindexable_changed;
    }
    // The listing reads the rows of each batch written meanwhile.
    if (std::chrono::steady_clock::now() - last_repaint >= kRepaintDelay) {
      repaint(context);
      last_repaint = std::chrono::steady_clock::now();
    }
  }
  // Ends the look-ahead while the candidates it refers to still exist, and frees what it holds
  // before the last rows are written.
  ahead.reset();
  flush_index(context);
  // Saved once after the pass rather than per replay, and only if something was added.
  if (unindexable_changed) save_unindexable(context);
  if (skips_changed && context.db_pool) {
    if (auto saved = quillhaven_config::tables::save_stable_upload_skips(*context.db_pool, skips); !saved) {
      log->warn("failed to persist stable Hullforge upload skips: {}", saved.error().to_string());
    }
  }
}

}  // namespace

// Handles one file outside the start pass, whether from an event, landed game data or a lapsed
// deadline. `path` must not refer into `pending` or `waiting_for_build`, as both may lose that
// entry here; the loop passes copies for this reason.
void process_finished_replay(const fs::path& path, LiveWatcherContext& context, StableUploadSkips& skips,
                             PendingUploads& pending) {
  const auto log = krev_core::logging::get(kLogTarget);
  // The old deadline is void once the file is looked at again. If it still has to wait, the
  // outcome below sets a new one.
  pending.erase(path);
  if (is_live_replay(path)) return;
  std::error_code type_error;
  const fs::file_status status = fs::status(path, type_error);
  // Turns away folders and devices. `status` follows links, so a link to a file passes, and a path
  // that is missing or cannot be read goes on to the reconcile step.
  if (fs::exists(status) && !fs::is_regular_file(status)) return;
  if (context.unindexable.should_skip(path)) {
    log->debug("Skipping blacklisted replay at {}", path.string());
    return;
  }
  const bool sent = sent_contains(context, path);
  log->debug("Attempting to parse replay at {}", path.string());
  const auto outcome =
      reconcile_replay_index(path, false, false, [&] { return parse_and_index_replay(path, sent, context.parse); });
  note_waiting(context, path, outcome);
  switch (outcome.kind) {
    case ReconcileOutcome::Kind::Sent:
      if (!sent) mark_sent(context, path);
      break;
    case ReconcileOutcome::Kind::DeferredUntil: pending[path] = outcome.deadline; break;
    case ReconcileOutcome::Kind::StableSkip:
      // The insert comes before the database check, so the skip holds for this run even without a
      // database. The set is written out only when the insert reports a change.
      if (outcome.identity && skips.insert(*outcome.identity) && context.db_pool) {
        if (auto saved = quillhaven_config::tables::save_stable_upload_skips(*context.db_pool, skips); !saved) {
          log->warn("failed to persist stable Hullforge upload skip: {}", saved.error().to_string());
        }
      }
      break;
    case ReconcileOutcome::Kind::Blacklisted:
      // Saved only when the path was newly marked, which spares a write for one already on the
      // list.
      if (context.unindexable.mark(path)) save_unindexable(context);
      break;
    default: break;
  }
}

namespace {

// A replay gone from the folder while the program runs leaves the index at once, as the listing drops it.
void forget_removed_replay(const fs::path& path, LiveWatcherContext& context, PendingUploads& pending) {
  pending.erase(path);
  context.waiting_for_build.erase(path);
  if (!context.db_pool || !context.parse.live_source) return;
  // A file put in its place meanwhile keeps the record; its own events index it again.
  std::error_code error;
  // Looks at the name itself without following a link, so a dangling link still counts as present.
  // Any error other than "not found" also ends here: the record is dropped only when the file is
  // known to be gone.
  if (fs::symlink_status(path, error).type() != fs::file_type::not_found) return;
  // Rows of it this thread queued were written at the end of the message that queued them.
  const std::string text[] = {quillhaven_config::tables::path_to_text(path)};
  if (auto removed = remove_replay_records(*context.db_pool, *context.parse.live_source, text); !removed) {
    krev_core::logging::get(kLogTarget)
        ->warn("failed to remove replay {} from the index: {}", krev_core::utf8_lossy(path.native()),
               removed.error().to_string());
  }
}

}  // namespace

void watch_live_replays(state::tab_state::ParserReceiver& events, LiveWatcherContext& context) {
  const auto log = krev_core::logging::get(kLogTarget);
  // Whatever ends this body before its channel closes, the user hears of it.
  struct StopReport {
    LiveWatcherContext& context;
    bool channel_closed = false;
    std::string reason = "it ended unexpectedly";
    ~StopReport() {
      if (!channel_closed && context.report_stopped) context.report_stopped(reason);
    }
  } stop{context};

  PendingUploads pending;
  StableUploadSkips skips;
  log->debug("Attempting to enumerate replays directory to see if there are any new ones to send");
  if (context.parse.game_data.loaded_builds().empty() || !context.replays_dir) {
    log->error("No game data loaded, cannot enumerate replays directory");
    stop.reason = "no game data is loaded";
    return;
  }
  const fs::path folder = *context.replays_dir;
  // Left empty when the source or its paths cannot be read. Every replay then looks unindexed and
  // is parsed again, and the upserts bring the existing rows up to date.
  std::unordered_set<std::string> indexed_paths;
  if (context.db_pool) {
    auto source = index::live_source_id(*context.db_pool, folder, context.now());
    if (!source) {
      log->warn("failed to resolve replay index source: {}", source.error().to_string());
    } else {
      context.parse.live_source = *source;
      indexed_paths =
          index::replay_paths_of_source(*context.db_pool, *source).value_or(std::unordered_set<std::string>{});
      // Runs before the folder is listed for the start pass and also trims `indexed_paths`, so the
      // set matches the records that remain.
      forget_gone_replays(*context.db_pool, *source, folder, indexed_paths);
    }
    context.unindexable = index::load_unindexable(*context.db_pool);
    skips = quillhaven_config::tables::load_stable_upload_skips(*context.db_pool);
  }

  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) {
    log->error("Error reading replays dir from background parsing thread: {}", error.message());
  } else {
    std::vector<StartCandidate> candidates;
    for (; it != fs::directory_iterator(); it.increment(error)) {
      // An error midway ends the listing, and the replays found up to then are still processed.
      if (error) break;
      fs::path path = it->path();
      // A name without any extension passes this test; one with a different extension does not.
      if (path.has_extension() && path.extension() != ".krevreplay") continue;
      // A replay is a regular file (or a link to one): a folder or a device is never read as one.
      std::error_code type_error;
      if (!it->is_regular_file(type_error)) continue;
      if (is_live_replay(path) || context.unindexable.should_skip(path)) continue;
      const bool sent = sent_contains(context, path);
      const bool indexed = indexed_paths.contains(quillhaven_config::tables::path_to_text(path));
      // Without the callback, uploading counts as off. It is asked again for each replay, so a
      // setting changed during the listing applies to the rest.
      const bool upload_on = context.upload_on && context.upload_on();
      // The path is moved in last, after the lookups that need it.
      candidates.push_back({std::move(path), sent, indexed, upload_on});
    }
    // Runs to its end before the first message is read, so the events are handled with the sets it
    // has filled.
    run_start_pass(context, candidates, skips, pending);
  }
  repaint(context);
  log->debug("Beginning background replay receive loop");

  for (;;) {
    bool ended = false;
    std::optional<state::tab_state::ParserMessage> message;
    // With nothing pending the thread sleeps until a message comes. Otherwise it sleeps no longer
    // than the nearest deadline, and a time-out gives no message while `ended` stays false.
    if (pending.empty()) {
      message = events.recv();
      ended = !message;
    } else {
      const auto earliest = std::min_element(pending.begin(), pending.end(),
                                             [](const auto& a, const auto& b) { return a.second < b.second; });
      message = events.recv_for(until(earliest->second, context.now()), ended);
    }
    if (ended) {
      stop.channel_closed = true;
      return;
    }
    if (message) {
      std::visit(
          [&](auto& m) {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, state::tab_state::ParserMessage::ReplayCreated> ||
                          std::is_same_v<M, state::tab_state::ParserMessage::ReplayModified>) {
              process_finished_replay(m.path, context, skips, pending);
            } else if constexpr (std::is_same_v<M, state::tab_state::ParserMessage::ReplayRemoved>) {
              forget_removed_replay(m.path, context, pending);
            } else if constexpr (std::is_same_v<M, state::tab_state::ParserMessage::ExportSettings>) {
              if (context.set_export_settings) context.set_export_settings(m);
            } else if constexpr (std::is_same_v<M, state::tab_state::ParserMessage::DebugMode>) {
              if (context.set_debug_mode) context.set_debug_mode(m.enabled);
            } else if constexpr (std::is_same_v<M, state::tab_state::ParserMessage::BuildDataArrived>) {
              // Collected first because `process_finished_replay` changes `waiting_for_build`,
              // which would break a loop over it. The copies also keep the paths valid when their
              // entries are erased.
              std::vector<fs::path> landed;
              for (const auto& [path, build] : context.waiting_for_build) {
                if (std::find(m.builds.begin(), m.builds.end(), build) != m.builds.end()) landed.push_back(path);
              }
              if (!landed.empty()) log->debug("parsing {} replay(s) whose game data landed", landed.size());
              for (const auto& path : landed) process_finished_replay(path, context, skips, pending);
            } else if constexpr (std::is_same_v<M, state::tab_state::ParserMessage::LiveMatchStarted>) {
              // Leaves only this handler, not the thread; the deadline check and the flush below
              // still run.
              if (!context.scan_live_roster) return;
              try {
                context.scan_live_roster(m);
              } catch (...) {
                log->error("live match stats scan panicked: {}",
                           util::threads::panic_message(std::current_exception()));
                if (context.roster_unavailable) context.roster_unavailable(m);
              }
            }
          },
          message->value);
    }
    // Read after the message was handled, so deadlines that passed during a long parse are dealt
    // with in the same turn.
    const krev_core::Instant now = context.now();
    std::vector<fs::path> lapsed;
    for (const auto& [path, deadline] : pending) {
      // A deadline equal to `now` counts as lapsed. The paths are copied out before processing,
      // which erases from `pending` and may add to it; a new deadline set there is looked at in
      // the next turn.
      if (!(now < deadline)) lapsed.push_back(path);
    }
    for (const auto& path : lapsed) {
      log->debug("raw upload grace lapsed for {}", path.string());
      process_finished_replay(path, context, skips, pending);
    }
    // Runs on every turn, time-outs included. `forget_removed_replay` depends on it: rows left in
    // the queue past their message could be written after the removal and bring the record back.
    flush_index(context);
    repaint(context);
  }
}

}  // namespace quillhaven::task::indexing
